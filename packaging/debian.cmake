# SPDX-License-Identifier: MIT
# The Debian package: `cpack -G DEB` in the build folder makes
# quendolin_<version>_<architecture>.deb from the install rules.
include(GNUInstallDirs)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/quendolin)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${doc_dir} RENAME copyright)

set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The manual page names the files where the package puts them.
set(package_datadir ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR})
set(packaging_dir ${CMAKE_CURRENT_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/quendolin.1.in ${packaging_dir}/en/quendolin.1 @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/quendolin.de.1.in ${packaging_dir}/de/quendolin.1 @ONLY)
# Debian wants these compressed with gzip -9n: no name, no time stamp, so that
# the package is the same whenever it is built. Pairs of a source and the path
# it is installed at, without the .gz. A native package, whose version has no
# Debian revision, calls its changelog changelog.gz.
set(gzipped_docs
    ${QUENDOLIN_CHANGELOG} ${doc_dir}/changelog
    ${packaging_dir}/en/quendolin.1 ${CMAKE_INSTALL_MANDIR}/man1/quendolin.1
    ${packaging_dir}/de/quendolin.1 ${CMAKE_INSTALL_MANDIR}/de/man1/quendolin.1)
set(gzipped_outputs)
while(gzipped_docs)
    list(POP_FRONT gzipped_docs source destination)
    set(copy ${packaging_dir}/gzipped/${destination})
    add_custom_command(
        OUTPUT ${copy}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
        COMMAND gzip -9nf ${copy}
        DEPENDS ${source}
        VERBATIM
    )
    cmake_path(GET destination PARENT_PATH destination_dir)
    install(FILES ${copy}.gz DESTINATION ${destination_dir})
    list(APPEND gzipped_outputs ${copy}.gz)
endwhile()
add_custom_target(quendolin_docs ALL DEPENDS ${gzipped_outputs})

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
# The project's address, in the reserved .example domain like the desktop id.
set(QUENDOLIN_MAINTAINER "The Quendolin developers <maintainers@quendolin.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUENDOLIN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps works out the dependencies from the libraries the program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own dialogs (the save dialog) find their German texts there, and on a
# Wayland desktop the program runs natively with Qt's Wayland platform
# instead of through Xwayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
