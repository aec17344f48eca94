# Manual pages (section 1, Simplified and Traditional Chinese) and bash and zsh completion
# for the five programs, each printed by the program itself from its own command table
# (--help-man, --help-bash, --help-zsh), so they always match its --help. They are made in
# the build tree under share/, the way they are installed.
set(GLINT_GENERATED_SHARE ${PROJECT_BINARY_DIR}/share)
set(GLINT_CAPTURE ${CMAKE_CURRENT_LIST_DIR}/CaptureOutput.cmake)
set(glint_cli_docs)
foreach(program glintboard glintctl glintsim glintboard-outdoor glintboard-address glintboard-service)
  if(NOT TARGET ${program})
    continue()
  endif()
  set(page ${GLINT_GENERATED_SHARE}/man/man1/${program}.1)
  set(page_tw ${GLINT_GENERATED_SHARE}/man/zh_TW/man1/${program}.1)
  set(bash ${GLINT_GENERATED_SHARE}/bash-completion/completions/${program})
  set(zsh ${GLINT_GENERATED_SHARE}/zsh/site-functions/_${program})
  add_custom_command(OUTPUT ${page} ${page_tw} ${bash} ${zsh}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DOPTION=--help-man -DLOCALE=C.UTF-8 -DOUT=${page} -P ${GLINT_CAPTURE}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DOPTION=--help-man -DLOCALE=zh_TW.UTF-8 -DOUT=${page_tw} -P ${GLINT_CAPTURE}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DOPTION=--help-bash -DLOCALE=C.UTF-8 -DOUT=${bash} -P ${GLINT_CAPTURE}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DOPTION=--help-zsh -DLOCALE=C.UTF-8 -DOUT=${zsh} -P ${GLINT_CAPTURE}
    DEPENDS ${program} ${GLINT_CAPTURE}
    COMMENT "Manual pages and completion of ${program}"
    VERBATIM)
  # Installed compressed, as Debian policy asks (-n: no time stamp, the same bytes each build).
  add_custom_command(OUTPUT ${page}.gz ${page_tw}.gz
    COMMAND sh -c "gzip -9nc \"$1\" > \"$1.gz\" && gzip -9nc \"$2\" > \"$2.gz\"" sh ${page} ${page_tw}
    DEPENDS ${page} ${page_tw}
    VERBATIM)
  list(APPEND glint_cli_docs ${page} ${page_tw} ${page}.gz ${page_tw}.gz ${bash} ${zsh})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${page_tw}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_TW/man1)
  install(FILES ${bash} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
  # zsh looks in share/zsh/vendor-completions for the system's packages (prefix /usr, the
  # DEB) and in site-functions under any other prefix (/usr/local); decided when installing.
  install(CODE "
    if(CMAKE_INSTALL_PREFIX MATCHES \"/usr/?$\" AND NOT CMAKE_INSTALL_PREFIX MATCHES \"/local/?$\")
      set(glint_zsh_dir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions\")
    else()
      set(glint_zsh_dir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/zsh/site-functions\")
    endif()
    file(INSTALL DESTINATION \"\${glint_zsh_dir}\" TYPE FILE FILES \"${zsh}\")
  ")
endforeach()
add_custom_target(glint_cli_docs ALL DEPENDS ${glint_cli_docs})
