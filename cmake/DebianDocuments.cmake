# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staged tree of the Debian
# package: Debian wants the manual page and the change logs gzipped with no
# time stamp, CHANGELOG.md as the upstream change log beside a Debian one,
# and the licence as the package's copyright file.
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/pagelet)

file(RENAME ${doc}/LICENSE ${doc}/copyright)
file(RENAME ${doc}/CHANGELOG.md ${doc}/changelog)
# The Debian change log holds the one revision being packed. Its date is
# SOURCE_DATE_EPOCH when set (string(TIMESTAMP) reads it), for a package
# that builds the same twice.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(version ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
file(WRITE ${doc}/changelog.Debian
  "pagelet (${version}) unstable; urgency=medium\n\n"
  "  * Package of the upstream release ${CPACK_PACKAGE_VERSION}; its changes are\n"
  "    in changelog.gz.\n\n"
  " -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
# The package is made outside Debian's archive, so its first revision answers
# no request for packaging (an ITP bug) there.
file(WRITE ${root}/share/lintian/overrides/pagelet
  "# Made outside Debian's archive: no ITP bug to close.\n"
  "pagelet: initial-upload-closes-no-bugs\n")
foreach(file ${root}/share/man/man1/pagelet.1 ${doc}/changelog ${doc}/changelog.Debian)
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endforeach()
