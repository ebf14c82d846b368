# SPDX-License-Identifier: MIT
# Debian builds its packages with the flags that dpkg-buildflags gives: -O2,
# fortified C library calls, the stack protector, read-only relocations and
# immediate binding. The package is built with them; other builds keep their
# own optimisation. Neither changes floating-point semantics.
option(QUENDOLIN_DEBIAN_BUILDFLAGS "Build with the flags of Debian's package builds (dpkg-buildflags)" OFF)
if(QUENDOLIN_DEBIAN_BUILDFLAGS)
    if(QUENDOLIN_SANITIZE)
        message(FATAL_ERROR "QUENDOLIN_DEBIAN_BUILDFLAGS is for the package, not for a sanitizer build")
    endif()
    find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
    # hardening=+all adds immediate binding to the default hardening.
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${kind}
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE flags
            OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(debian_${kind} UNIX_COMMAND "${flags}")
    endforeach()
    # Compile options come after the build type's flags, so Debian's -O2 is the one that counts.
    add_compile_options(${debian_CPPFLAGS} ${debian_CXXFLAGS})
    add_link_options(${debian_LDFLAGS})
endif()
