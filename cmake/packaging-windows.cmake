# Installing and packaging the Windows door:
#
#   cpack --config build-windows/CPackConfig.cmake
#                       build-windows/packages/korvane-3.50-win64.zip
#
# (korvane-3.50-win32.zip from the 32-bit build.) The .zip unpacks to one
# folder, korvane-3.50-win64\, that holds korvane.exe and korvane-template.exe
# (stripped; the checker without its preview), the default template KORV.IDX
# beside them (where the door looks for it when the current directory has
# none), the sysop's README.txt (with Windows's CR LF), the licence, the
# changelog, the sysop's documents in docs\ and drop files to try the door
# with in examples\ (the CHAIN.TXT and its user list only when
# KORVANE_LINUX_BUILD names the Linux build that makes the list).
install(TARGETS korvane korvane-template RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/korv.ans DESTINATION . RENAME KORV.IDX)
configure_file(${PROJECT_SOURCE_DIR}/docs/README.txt ${PROJECT_BINARY_DIR}/README.txt @ONLY
               NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_SOURCE_DIR}/LICENSE
              ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/docs/sysop-guide.md ${PROJECT_SOURCE_DIR}/docs/troubleshooting.md
              ${PROJECT_SOURCE_DIR}/docs/templates.md ${PROJECT_SOURCE_DIR}/docs/screenshot.png
        DESTINATION docs)
install(FILES ${PROJECT_SOURCE_DIR}/examples/bbs/synchronet/DOOR.SYS
              ${PROJECT_SOURCE_DIR}/examples/door/DOOR32.SYS DESTINATION examples)
if(KORVANE_LINUX_BUILD)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/bbs/chain.txt DESTINATION examples RENAME CHAIN.TXT)
  install(FILES ${KORVANE_LINUX_BUILD}/examples/bbs/data/user.lst DESTINATION examples/data
          RENAME USER.LST)
endif()
set(CPACK_STRIP_FILES ON)

set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "the Korvane authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Caller statistics door for WWIV-family BBSes")
set(CPACK_SYSTEM_NAME ${KORVANE_WINDOWS_KIND})
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
include(CPack)
