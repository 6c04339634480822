# What is installed besides the program, and how cpack packs it: a Debian
# package on Linux (cpack -G DEB), a zip for a Windows build.

if(WIN32)
  # Texts a Windows user opens by a double click: CR LF for Notepad, and the
  # manual page as HTML, made from docs/pagelet.1 by mandoc at build time.
  find_program(PAGELET_MANDOC mandoc REQUIRED)
  set(windows_docs ${CMAKE_BINARY_DIR}/windows-docs)
  set(windows_doc_files "")
  # README.txt is the Windows and DOS part of README.md (WindowsReadme.cmake).
  foreach(triple README.md:README.txt:WindowsReadme CHANGELOG.md:CHANGELOG.txt:CrLf LICENSE:LICENSE.txt:CrLf)
    string(REPLACE ":" ";" triple ${triple})
    list(GET triple 0 from)
    list(GET triple 1 to)
    list(GET triple 2 script)
    add_custom_command(OUTPUT ${windows_docs}/${to}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${windows_docs}
      COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/${from} -DOUT=${windows_docs}/${to}
              -P ${CMAKE_CURRENT_LIST_DIR}/${script}.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${from} ${CMAKE_CURRENT_LIST_DIR}/${script}.cmake
      COMMENT "Writing ${to} with CR LF line ends")
    list(APPEND windows_doc_files ${windows_docs}/${to})
  endforeach()
  add_custom_command(OUTPUT ${windows_docs}/pagelet.html
    COMMAND ${CMAKE_COMMAND} -E make_directory ${windows_docs}
    COMMAND ${PAGELET_MANDOC} -T html -W warning ${PROJECT_SOURCE_DIR}/docs/pagelet.1
            > ${windows_docs}/pagelet.html
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/pagelet.1
    COMMENT "Writing the manual page as pagelet.html")
  list(APPEND windows_doc_files ${windows_docs}/pagelet.html)
  add_custom_target(windows_documents ALL DEPENDS ${windows_doc_files})
  install(FILES ${windows_doc_files} DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES docs/pagelet.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md CHANGELOG.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Examples, not live units: the drive mapping and the user are the sysop's to fill in.
  install(FILES contrib/systemd/pagelet.path contrib/systemd/pagelet.service contrib/systemd/pagelet.timer
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/systemd)
endif()

set(CPACK_PACKAGE_NAME pagelet)
# The Debian package's version: the project's, then the package's revision.
set(PAGELET_DEB_RELEASE 1)
set(PAGELET_DEB_VERSION ${PROJECT_VERSION}-${PAGELET_DEB_RELEASE})
set(CPACK_PACKAGE_VENDOR "The Pagelet developers")
set(PAGELET_MAINTAINER "The Pagelet developers <pagelet@example.org>"
    CACHE STRING "The packages' maintainer, as Name <address>")
set(CPACK_PACKAGE_CONTACT "${PAGELET_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "announce faxes received by BGFax in FrontDoor's files")
# Lines of at most 79 characters: dpkg indents each by one, and Debian's bound is 80.
set(CPACK_PACKAGE_DESCRIPTION
    "Pagelet runs from the FidoNet mailer FrontDoor's batch file after a fax
call, or from a systemd path unit on a Linux host that runs FrontDoor in a
DOS emulator. It reads the newest line of BGFax's receive log FAXIN.LOG and
announces the fax in FrontDoor's inbound call history, its log file, its
last-call record and a netmail cover message to the sysop with the fax
attached.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME pagelet-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME pagelet-${PROJECT_VERSION}-win32)
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION comm)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # A cross build's package is for the target (cmake/*-linux-*.cmake names its
  # Debian architecture), not for the machine that builds it; dpkg-shlibdeps
  # then finds the target's C library where libc6:ARCH puts it.
  if(PAGELET_DEB_ARCHITECTURE)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${PAGELET_DEB_ARCHITECTURE})
  endif()
  # The package's own revision of the upstream version: Debian then reads
  # CHANGELOG.md as the upstream change log and wants a Debian one beside it.
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${PAGELET_DEB_RELEASE})
  # Debian's layout for the documents: gzipped manual page and change logs,
  # the licence as the copyright file.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianDocuments.cmake)
endif()

include(CPack)
