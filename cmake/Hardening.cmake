# Release builds get the hardening a distribution expects of its programs: fortified libc
# calls, strong stack protector, position-independent executables, and a read-only GOT
# resolved at start (full RELRO). The fuzz build leaves them out: the sanitizers bring
# their own checks and object to fortified calls.
option(GLINT_HARDENING "Harden release builds (fortify, stack protector, PIE, full RELRO)" ON)

if(GLINT_HARDENING AND NOT GLINT_BUILD_FUZZ)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  set(glint_release "$<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>,$<CONFIG:MinSizeRel>>")
  # -U first: a compiler that defines its own level (Ubuntu's, or CPPFLAGS from
  # dpkg-buildflags) would otherwise warn about the redefinition.
  add_compile_options("$<${glint_release}:-U_FORTIFY_SOURCE>" "$<${glint_release}:-D_FORTIFY_SOURCE=2>"
                      "$<${glint_release}:-fstack-protector-strong>")
  add_link_options("$<${glint_release}:LINKER:-z,relro,-z,now>")
  unset(glint_release)
endif()
