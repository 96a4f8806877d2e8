# Installs the manual page and makes the packages:
#   Linux build:   a Debian package of Quorvander with its manual page
#                  (cpack -G DEB, or the "package" target);
#   Windows build: a zip of Quorvander.exe with the README as README.txt
#                  (cpack -G ZIP).
# Include it once, after the install() rule of the program.

include(GNUInstallDirs)

set(QUORVANDER_PACKAGE_CONTACT "Quorvander developers <quorvander@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME quorvander)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvander developers")
set(CPACK_PACKAGE_CONTACT "${QUORVANDER_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sorted word list of a corpus of text files")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvander reads every file named in a file list, splits the text into words\n"
    "of 1 to 31 ASCII letters, keeps each distinct word once and writes them, in\n"
    "ascending byte order with CR LF line ends, to one word list. A statistics\n"
    "record of every run is appended to Quorvander.LOG.")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES OFF)

if(WIN32)
  # The zip holds the program and the README side by side, at its top level;
  # the bin/ copy of the program's own install rule stays out of it.
  install(PROGRAMS $<TARGET_FILE:Quorvander> DESTINATION . COMPONENT WindowsZip)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . RENAME README.txt
          COMPONENT WindowsZip)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};WindowsZip;/")
  set(CPACK_SYSTEM_NAME win64)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/Quorvander.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends on the C and C++ runtime libraries, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
