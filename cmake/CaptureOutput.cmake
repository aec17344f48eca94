# cmake -DPROGRAM=EXE -DOPTION=--help-man -DLOCALE=C.UTF-8 -DOUT=FILE -P CaptureOutput.cmake
# Writes what the program prints for OPTION into OUT, in the language of LOCALE; a program
# that fails leaves no file behind, so the build stops instead of installing half a page.
set(ENV{LC_ALL} ${LOCALE})
set(ENV{LANG} ${LOCALE})
unset(ENV{LANGUAGE})
set(ENV{QT_QPA_PLATFORM} offscreen)
get_filename_component(dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
execute_process(COMMAND "${PROGRAM}" ${OPTION} OUTPUT_FILE "${OUT}.new" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUT}.new")
  message(FATAL_ERROR "${PROGRAM} ${OPTION} failed (${rc})")
endif()
file(RENAME "${OUT}.new" "${OUT}")
