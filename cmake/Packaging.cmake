# Installs the documentation and makes the packages:
#   Linux build:   a Debian package of Quorvander and quorvander-merge-wordlists
#                  with their manual pages, copyright, changelog and the
#                  example script quorvander-slurm
#                  (cpack -G DEB, or the "package" target);
#   Windows build: a zip of Quorvander.exe and quorvander-merge-wordlists.exe
#                  with README.txt and LICENSE.txt (cpack -G ZIP).
# The files that the packages hold besides the programs are made in
# build/packaging by the target package_docs, part of every build.
# Include it once, after the install() rules of the programs.

include(GNUInstallDirs)

set(QUORVANDER_DOCS ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${QUORVANDER_DOCS})

# The Maintainer of the Debian package: the identity the project's commits
# are made under, the same on every machine that builds the package. A
# build tree made when the default was a placeholder takes it up too.
set(project_contact "Seed a59552e1 maintainers <maintainers@users.noreply.c-seed-a59552e1.example>")
if(NOT DEFINED CACHE{QUORVANDER_PACKAGE_CONTACT} OR
   QUORVANDER_PACKAGE_CONTACT STREQUAL "Quorvander developers <quorvander@example.org>")
  set(QUORVANDER_PACKAGE_CONTACT "${project_contact}" CACHE STRING
      "Maintainer field of the Debian package and signer of its changelog" FORCE)
endif()

set(CPACK_PACKAGE_NAME quorvander)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvander developers")
set(CPACK_PACKAGE_CONTACT "${QUORVANDER_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sorted word list of a corpus of text files")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvander reads every file named in a file list, splits the text into words\n"
    "of 1 to 31 ASCII letters, keeps each distinct word once and writes them, in\n"
    "ascending byte order with CR LF line ends, to one word list. A statistics\n"
    "record of every run is appended to Quorvander.LOG.\n"
    "\n"
    "quorvander-merge-wordlists merges the word lists of the parts of a corpus\n"
    "into the word list of the whole corpus.")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # A copy of a text file with CR LF line ends, for Windows users' editors.
  function(quorvander_crlf_copy source destination)
    file(READ ${source} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${destination} "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  endfunction()
  quorvander_crlf_copy(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${QUORVANDER_DOCS}/README.txt)
  quorvander_crlf_copy(${PROJECT_SOURCE_DIR}/LICENSE ${QUORVANDER_DOCS}/LICENSE.txt)
  add_custom_target(package_docs)

  # The zip holds the programs and the texts side by side, at its top level;
  # the bin/ copies of the programs' own install rule stay out of it.
  install(PROGRAMS $<TARGET_FILE:Quorvander> $<TARGET_FILE:quorvander-merge-wordlists>
          DESTINATION . COMPONENT WindowsZip)
  install(FILES ${QUORVANDER_DOCS}/README.txt ${QUORVANDER_DOCS}/LICENSE.txt
          DESTINATION . COMPONENT WindowsZip)
  # For the Linux cluster that the shards of a Windows user's corpus may go to.
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/quorvander-slurm
          DESTINATION examples COMPONENT WindowsZip)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};WindowsZip;/")
  set(CPACK_SYSTEM_NAME win64)
else()
  # Debian ships manual pages and changelogs compressed with gzip -9n: no
  # name and no time stamp inside, so the same text gives the same bytes.
  find_program(GZIP_EXECUTABLE gzip REQUIRED)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${QUORVANDER_DOCS}/changelog @ONLY)
  set(compressed ${QUORVANDER_DOCS}/changelog.gz)
  add_custom_command(OUTPUT ${QUORVANDER_DOCS}/changelog.gz
                     COMMAND ${GZIP_EXECUTABLE} -9nkf ${QUORVANDER_DOCS}/changelog
                     DEPENDS ${QUORVANDER_DOCS}/changelog VERBATIM)
  foreach(page Quorvander.1 quorvander-merge-wordlists.1)
    add_custom_command(OUTPUT ${QUORVANDER_DOCS}/${page}.gz
                       COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${page} ${QUORVANDER_DOCS}/${page}
                       COMMAND ${GZIP_EXECUTABLE} -9nkf ${QUORVANDER_DOCS}/${page}
                       DEPENDS ${PROJECT_SOURCE_DIR}/${page} VERBATIM)
    list(APPEND compressed ${QUORVANDER_DOCS}/${page}.gz)
    install(FILES ${QUORVANDER_DOCS}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  add_custom_target(package_docs ALL DEPENDS ${compressed})
  set(doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvander)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${QUORVANDER_DOCS}/changelog.gz
          DESTINATION ${doc})
  # The Slurm job array of shards and its merge, to copy onto a cluster's login node.
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/quorvander-slurm DESTINATION ${doc}/examples)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends on the C and C++ runtime libraries, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
