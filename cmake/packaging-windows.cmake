# Installing and packaging the Windows door:
#
#   cpack --config build-windows/CPackConfig.cmake
#                       build-windows/packages/korvane-3.50-win64.zip
#
# The .zip unpacks to one folder, korvane-3.50-win64\, that holds korvane.exe,
# the default template KORV.IDX beside it (where the door looks for it when
# the current directory has none), the README and the documentation in docs\.
install(TARGETS korvane RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/korv.ans DESTINATION . RENAME KORV.IDX)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION docs)

set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "Korvane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Caller statistics door for WWIV-family BBSes")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
include(CPack)
