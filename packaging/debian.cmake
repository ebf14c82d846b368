# SPDX-License-Identifier: MIT
# The Debian package: `cpack -G DEB` in the build folder makes
# quendolin_<version>_<architecture>.deb from the install rules.
include(GNUInstallDirs)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quendolin RENAME copyright)

set(CPACK_PACKAGE_NAME quendolin)
set(CPACK_PACKAGE_VENDOR "The Quendolin developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "draws and explores the Mandelbrot set")
# Debian wants the long description in lines of under 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Quendolin draws the Mandelbrot set by the escape-time method, exact to the"
    "last bit of 80-bit extended arithmetic, and lets you explore it: zoom by"
    "dragging a rectangle, set size, depth, escape limit and region, pick one of"
    "twelve colour schemes, go back to the previous picture and save the picture"
    "as BMP. The program speaks German and comes with a German help file.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Quendolin developers <maintainers@users.noreply.c-seed-8e2ad480.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps works out the dependencies from the libraries the program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
