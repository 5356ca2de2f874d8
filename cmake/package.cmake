# The Debian package, built with `cpack -G DEB` in a build folder configured
# with CMAKE_INSTALL_PREFIX=/usr (scripts/package does both).
set(ASC_MAINTAINER "asc-converters maintainers <asc-converters@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME asc-converters)
set(CPACK_PACKAGE_VENDOR asc-converters)
set(CPACK_PACKAGE_CONTACT "${ASC_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "convert SYLK and DIF spreadsheet files into ASC table text")
set(CPACK_PACKAGE_DESCRIPTION
    "Two small command-line converters: syk2asc reads a SYLK file BASE.syk and
dif2asc a DIF file BASE.dif, and each writes the sheet as ASC table text to
BASE.ASC: a title line, a label line and up to 50 comma-separated data lines
of at most 51 columns, each ended by CR LF, then the end byte 0x1A. They print
nothing and tell the outcome by their exit status.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies (libc6: the C++ runtime is linked in) with their least versions,
# from the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The licence, where Debian keeps a package's: its copyright file.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/asc-converters
        RENAME copyright)

include(CPack)
