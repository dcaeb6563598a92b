# Installing and packaging the door.
#
#   cmake --install build [--prefix P] [--strip]
#         P/bin/korvane                        the door
#         P/bin/korvane-template               the template checker and preview
#         P/share/korvane/KORV.IDX             the default template
#         P/share/man/man1/korvane.1.gz        the manual pages (and
#                        korvane-template.1.gz) written by scdoc, which
#                        every build but Windows' and DOS's needs
#         P/share/doc/korvane/                 the sysop's documents, the licence
#         P/share/doc/korvane/examples/        drop files to try the door with
#   cpack --config build/CPackConfig.cmake -G DEB    (or -G TGZ)
#         build/packages/korvane_3.50_amd64.deb      the same tree under /usr
#         build/packages/korvane-3.50-Linux.tar.gz   the same tree in a folder
#
# An ARM build (cmake/aarch64-linux-gnu.cmake, cmake/arm-linux-gnueabihf.cmake)
# makes korvane_3.50_arm64.deb and korvane-3.50-Linux-arm64.tar.gz (armhf
# alike).
#
# The directories are GNUInstallDirs' (prefix, DESTDIR and the *DIR variables
# behave as packagers expect); the door finds its data directory from its own
# (platform/linux). The Windows build makes a .zip instead:
# cmake/packaging-windows.cmake.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/packaging-windows.cmake)
  return()
endif()

set(korvane_datadir ${CMAKE_INSTALL_DATADIR}/korvane)
set(debian ${CMAKE_CURRENT_LIST_DIR}/debian)

install(TARGETS korvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Other programs installed beside the door go here, into the same
# ${CMAKE_INSTALL_BINDIR}; each needs a manual page in
# ${CMAKE_INSTALL_MANDIR}/man1 too, or lintian warns, and a line in
# tools/package_test.sh that checks it is installed.

install(FILES ${PROJECT_SOURCE_DIR}/examples/korv.ans DESTINATION ${korvane_datadir}
        RENAME KORV.IDX)

# The sysop's documents only: the developers' pages stay in the source tree.
install(FILES ${PROJECT_SOURCE_DIR}/docs/sysop-guide.md ${PROJECT_SOURCE_DIR}/docs/troubleshooting.md
              ${PROJECT_SOURCE_DIR}/docs/templates.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Drop files to try the door with, in its own terminal: a DOOR.SYS, a local
# caller's DOOR32.SYS beside it, and a CHAIN.TXT whose relative data
# directory holds its user list.
set(examples ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/examples/bbs/synchronet/DOOR.SYS
              ${PROJECT_SOURCE_DIR}/examples/door/DOOR32.SYS DESTINATION ${examples})
install(FILES ${PROJECT_SOURCE_DIR}/examples/bbs/chain.txt DESTINATION ${examples} RENAME CHAIN.TXT)
install(FILES ${PROJECT_BINARY_DIR}/examples/bbs/data/user.lst DESTINATION ${examples}/data
        RENAME USER.LST)
# The licence twice: in Debian's machine-readable form (which holds the whole
# MIT text) where Debian wants it, and as the LICENSE a .tar.gz user looks for.
install(FILES ${debian}/copyright ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# What lintian is told, and why, about the one thing it flags on purpose.
install(FILES ${debian}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME korvane)

# Debian keeps manual pages and changelogs compressed, without a time stamp
# in the gzip header so that the same sources give the same package.
find_program(KORVANE_SCDOC scdoc)
find_program(KORVANE_GZIP gzip REQUIRED)
set(manuals korvane korvane-template)
set(changelog_gz ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${changelog_gz}
  COMMAND ${KORVANE_GZIP} -9 -n -c ${debian}/changelog > ${changelog_gz}
  DEPENDS ${debian}/changelog
  VERBATIM)
set(packaged_files ${changelog_gz})
if(KORVANE_SCDOC)
  foreach(page ${manuals})
    set(manual ${PROJECT_BINARY_DIR}/${page}.1)
    add_custom_command(
      OUTPUT ${manual} ${manual}.gz
      COMMAND ${KORVANE_SCDOC} < ${PROJECT_SOURCE_DIR}/docs/${page}.1.scd > ${manual}
      COMMAND ${KORVANE_GZIP} -9 -n -c ${manual} > ${manual}.gz
      DEPENDS ${PROJECT_SOURCE_DIR}/docs/${page}.1.scd
      COMMENT "Writing the manual page ${page}(1)"
      VERBATIM)
    list(APPEND packaged_files ${manual}.gz)
    install(FILES ${manual}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
else()
  message(FATAL_ERROR "scdoc writes the manual pages, which every package holds: "
                      "bash scripts/setup.sh --door installs it")
endif()
add_custom_target(packaged_files ALL DEPENDS ${packaged_files})
# The changelog in Debian's form, beside CHANGELOG.md.
install(FILES ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The template checker for sysops, beside the door: its preview runs the door
# it finds in its own directory.
install(TARGETS korvane-template RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ansilove)  # the preview draws its PNG with it

set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "the Korvane authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "caller statistics door for WWIV-family BBSes")
# The extended description, under the summary.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Korvane is a door for bulletin-board systems: the board starts it for a
caller who is online, with its drop file (DOOR.SYS, DOOR32.SYS or CHAIN.TXT),
and it shows the caller one screen of their own account (user number,
security level, mail, ratios, logons, last call, address, phone numbers,
speed, the board's name, the time and whether the sysop is watching) drawn
over the sysop's template KORV.IDX.
.
It runs as a standard-I/O door on a pty, a pipe or a socket, as WWIV 5,
Synchronet and Mystic start it, and writes ANSI text in code page 437.")
set(KORVANE_MAINTAINER "Korvane authors <korvane@example.org>"
    CACHE STRING "The package's maintainer, as \"Name <address>\"")
set(CPACK_PACKAGE_CONTACT ${KORVANE_MAINTAINER})
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The Debian architecture of the programs: a cross build's toolchain file
# names it; a native build's is the machine's.
if(NOT KORVANE_DEB_ARCHITECTURE)
  find_program(KORVANE_DPKG dpkg)
  if(KORVANE_DPKG)
    execute_process(COMMAND ${KORVANE_DPKG} --print-architecture
                    OUTPUT_VARIABLE KORVANE_DEB_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
  else()
    set(KORVANE_DEB_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KORVANE_DEB_ARCHITECTURE})
if(CMAKE_CROSSCOMPILING)
  set(CPACK_SYSTEM_NAME Linux-${KORVANE_DEB_ARCHITECTURE})
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The door and its template checker are linked statically: they depend on no
# package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_options.cmake)
include(CPack)

if(KORVANE_TESTS)
  # Each way of installing, checked and run on the sample BBS from another
  # directory; the .deb also passes lintian, which a sanitized door (linked
  # to the sanitizers' shared runtimes, with no dependencies declared) cannot.
  set(kinds install tgz)
  if(NOT KORVANE_SANITIZE AND NOT KORVANE_FUZZ)
    list(APPEND kinds deb)
  endif()
  foreach(kind ${kinds})
    # A cross build's programs run under its emulator (qemu), given last.
    add_test(NAME installed_door_runs_${kind}
             COMMAND bash ${PROJECT_SOURCE_DIR}/tools/package_test.sh ${kind} ${PROJECT_BINARY_DIR}
                     ${PROJECT_BINARY_DIR}/examples/bbs ${PROJECT_SOURCE_DIR}
                     ${KORVANE_DEB_ARCHITECTURE} ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(installed_door_runs_${kind} PROPERTIES LABELS e2e TIMEOUT 120)
  endforeach()
  foreach(page ${manuals})
    add_test(NAME manual_page_lints_clean_${page}
             COMMAND bash ${PROJECT_SOURCE_DIR}/tools/lint_manual.sh ${PROJECT_BINARY_DIR}/${page}.1)
    set_tests_properties(manual_page_lints_clean_${page} PROPERTIES LABELS unit)
  endforeach()
  # One static program, that runs whatever the machine's C library (a
  # sanitized door needs the sanitizers' shared runtimes): no program
  # interpreter and no dynamic section, whatever processor it is for.
  if(NOT KORVANE_SANITIZE AND NOT KORVANE_FUZZ)
    foreach(program korvane korvane-template)
      add_test(NAME ${program}_is_one_static_program
               COMMAND bash -c "readelf -lW \"$1\" | grep -q ' LOAD ' &&
                                ! readelf -lW \"$1\" | grep -qE ' (INTERP|DYNAMIC) '" readelf
                       $<TARGET_FILE:${program}>)
      set_tests_properties(${program}_is_one_static_program PROPERTIES LABELS unit)
    endforeach()
  endif()
endif()
