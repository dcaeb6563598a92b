# Read by CPack for each package it makes: the .deb installs under /usr; the
# .tar.gz unpacks to a folder of its own, to be put wherever the sysop likes.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
