# Installing and packaging the door.
#
#   cmake --install build --prefix P      P/bin/korvane, P/bin/KORV.IDX,
#                                         P/bin/korvane-template,
#                                         P/share/doc/korvane/...
#   cpack --config build/CPackConfig.cmake -G DEB    (or -G TGZ)
#                                         build/packages/korvane_3.50_amd64.deb,
#                                         build/packages/korvane-3.50-Linux.tar.gz
#
# The Windows build makes a .zip instead: cmake/packaging-windows.cmake.
#
# The default template goes beside the program, where the door looks for
# KORV.IDX when the current directory has none.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/packaging-windows.cmake)
  return()
endif()

install(TARGETS korvane RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/examples/korv.ans DESTINATION bin RENAME KORV.IDX)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/korvane)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION share/doc/korvane/docs)

# The template checker for sysops, beside the door: its preview runs the door
# it finds in its own directory.
install(TARGETS korvane-template RUNTIME DESTINATION bin)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ansilove)  # the preview draws its PNG with it

set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "Korvane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Caller statistics door for WWIV-family BBSes")
set(CPACK_PACKAGE_CONTACT "Korvane developers")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()
# The .deb installs under /opt/korvane; the .tar.gz unpacks to a directory
# of its own, to be put wherever the sysop likes.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_options.cmake)
include(CPack)

if(KORVANE_TESTS)
  # Installs into a temporary prefix and runs the installed door on the
  # sample BBS from another directory.
  add_test(NAME installed_door_runs
           COMMAND bash ${PROJECT_SOURCE_DIR}/tools/install_test.sh ${PROJECT_BINARY_DIR}
                   ${PROJECT_BINARY_DIR}/examples/bbs ${PROJECT_SOURCE_DIR}/examples/korv.ans)
  set_tests_properties(installed_door_runs PROPERTIES LABELS e2e TIMEOUT 60)
endif()
