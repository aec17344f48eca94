# Where `cmake --install` and the DEB package put the programs and their files, as Linux
# expects them: programs in bin, the manual and the upgrade notes in the program's data
# directory, icons in the hicolor theme, desktop entries and the AppStream metainfo.
include(GNUInstallDirs)

set(GLINT_APP_ID org.glintboard.Glintboard)
set(GLINT_DESKTOP_IDS ${GLINT_APP_ID} ${GLINT_APP_ID}.Outdoor ${GLINT_APP_ID}.Address)
# The manual and the notes are opened from the program's menus, so they are program data
# (share/glintboard, where it looks for its data files) rather than share/doc, which a
# system may leave out.
set(GLINT_DOC_SUBDIR ${CMAKE_INSTALL_DATAROOTDIR}/glintboard)

foreach(program glintboard glintctl glintsim glintboard-outdoor glintboard-address glintboard-service)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/manual DESTINATION ${GLINT_DOC_SUBDIR})
install(FILES "${PROJECT_SOURCE_DIR}/docs/版本升级说明.txt" DESTINATION ${GLINT_DOC_SUBDIR})
foreach(id ${GLINT_DESKTOP_IDS})
  install(FILES ${PROJECT_SOURCE_DIR}/data/${id}.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/${id}.svg
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
endforeach()
# The sign service and the daily clock setting, as systemd units; the package enables none.
install(FILES ${PROJECT_SOURCE_DIR}/data/systemd/glintboard-service.service
              ${PROJECT_SOURCE_DIR}/data/systemd/glintboard-clock.service
              ${PROJECT_SOURCE_DIR}/data/systemd/glintboard-clock.timer
        DESTINATION lib/systemd/system)
install(FILES ${PROJECT_SOURCE_DIR}/data/${GLINT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
# The project files' type (*.kvl), so a double click opens them in the program.
install(FILES ${PROJECT_SOURCE_DIR}/data/${GLINT_APP_ID}.mime.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/mime/packages
        RENAME ${GLINT_APP_ID}.xml)
# Manual pages and shell completion, generated from the programs' own command tables.
include(${CMAKE_CURRENT_LIST_DIR}/CommandLineDocs.cmake)

# The package's own documents, where Debian looks for them: the copyright file as it stands,
# the changelog compressed without a time stamp (-n), so two builds give the same bytes.
find_program(GLINT_GZIP gzip REQUIRED)
set(GLINT_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/package/changelog.gz)
add_custom_command(OUTPUT ${GLINT_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/package
  COMMAND ${GLINT_GZIP} -9nc ${PROJECT_SOURCE_DIR}/data/package/changelog > ${GLINT_CHANGELOG_GZ}
  DEPENDS ${PROJECT_SOURCE_DIR}/data/package/changelog
  COMMENT "Compressing the package changelog")
add_custom_target(glint_package_changelog ALL DEPENDS ${GLINT_CHANGELOG_GZ})
install(FILES ${PROJECT_SOURCE_DIR}/data/package/copyright ${GLINT_CHANGELOG_GZ}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/glintboard)
install(FILES ${PROJECT_SOURCE_DIR}/data/package/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME glintboard)

# The build tree mirrors the installed documentation (bin/../share/glintboard), so a
# program run from the build finds its manual the way an installed one does.
add_custom_target(glint_build_tree_docs ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/${GLINT_DOC_SUBDIR}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/docs/manual ${PROJECT_BINARY_DIR}/${GLINT_DOC_SUBDIR}/manual
  COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT_SOURCE_DIR}/docs/版本升级说明.txt" ${PROJECT_BINARY_DIR}/${GLINT_DOC_SUBDIR}/
  COMMENT "Documentation for the build tree"
  VERBATIM)

# cpack -G DEB
set(CPACK_PACKAGE_NAME glintboard)
set(CPACK_PACKAGE_VENDOR "Glintboard")
# Who answers for the package; a distribution that repackages sets its own.
set(GLINT_PACKAGE_MAINTAINER "Glintboard maintainers <maintainers@glintboard.org>"
    CACHE STRING "Maintainer field of the DEB package (name <address>)")
set(CPACK_PACKAGE_CONTACT "${GLINT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GLINT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "program LED message displays over a serial line")
# Lines of at most 80 columns in the control file (one leading space is added).
set(CPACK_PACKAGE_DESCRIPTION
  "Glintboard composes the programs of LED message displays driven by KV1200
and KV1300 controller cards on an RS232 or RS485 line, previews them and
sends them to the cards. It comes with the outdoor and address
configurators, glintctl for scripts and glintsim, virtual controller cards
on a pseudo-terminal, the cards' 16-dot font library, and
glintboard-service, an HTTP/JSON interface and web page over the same
operations (its systemd unit is installed, not enabled).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from the programs themselves; the fonts and translations the
# program uses at run time are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-unifont, fonts-wqy-zenhei")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, libreoffice-writer-nogui | libreoffice-writer")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ser2net")
set(CPACK_STRIP_FILES ON)
include(CPack)
