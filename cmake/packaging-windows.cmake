# Installing and packaging the Windows door:
#
#   cpack --config build-windows/CPackConfig.cmake
#                       build-windows/packages/korvane-3.50-win64.zip
#
# (korvane-3.50-win32.zip from the 32-bit build.) The .zip unpacks to one
# folder, korvane-3.50-win64\, that holds korvane.exe (stripped), the default
# template KORV.IDX beside it (where the door looks for it when the current
# directory has none), the README, the licence, the changelog and the sysop's
# documents in docs\.
install(TARGETS korvane RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/korv.ans DESTINATION . RENAME KORV.IDX)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
              ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/docs/sysop-guide.md ${PROJECT_SOURCE_DIR}/docs/troubleshooting.md
              ${PROJECT_SOURCE_DIR}/docs/templates.md ${PROJECT_SOURCE_DIR}/docs/screenshot.png
        DESTINATION docs)
set(CPACK_STRIP_FILES ON)

set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "the Korvane authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Caller statistics door for WWIV-family BBSes")
set(CPACK_SYSTEM_NAME ${KORVANE_WINDOWS_KIND})
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
include(CPack)
