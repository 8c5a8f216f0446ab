# The Debian package (`cpack -G DEB` in the build folder, or `make package` there): both
# programs, the Python module and what packaging/ installs, under /usr. Its runtime library
# dependencies are read from the programs and the module by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velcor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Velcor developers")
set(CPACK_PACKAGE_CONTACT "Velcor support <support@velcor.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "animated GIF to sprite strip converter")
# CPack indents the lines and marks the empty one as Debian wants.
set(CPACK_PACKAGE_DESCRIPTION
    "Velcor decodes every frame of an animated GIF and copies the frames side
by side into one horizontal 24-bit sprite strip for games, saved as a .dib
file (the Windows bitmap format).

The package holds the desktop program velcor, which plays the animation
while the strip fills, and the command-line tool velcor-cli, which makes
the same strip at once for scripts and build pipelines.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velcor.example.org")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(depends)
if(NOT VELCOR_QT_FREE)
    # Qt finds the display through a platform plugin that no library links to, so the
    # library dependencies do not bring it; without it the window cannot open.
    list(APPEND depends "qt6-qpa-plugins")
endif()
if(VELCOR_PYTHON)
    # The module is built for one Python version (its file name says which) and hands out
    # numpy arrays; velcor.dask needs Dask only when it is used.
    set(CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}

The Python module velcor gives the same conversion and every frame as a
numpy array to Python 3 programs; velcor.dask spreads conversions over a
Dask cluster.")
    list(GET VELCOR_PYTHON_VERSION 0 major)
    list(GET VELCOR_PYTHON_VERSION 1 minor)
    math(EXPR next_minor "${minor} + 1")
    list(APPEND depends "python3 (>= ${major}.${minor}~)" "python3 (<< ${major}.${next_minor})"
         "python3-numpy")
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-distributed")
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst
                                           ${PROJECT_SOURCE_DIR}/packaging/prerm)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
include(CPack)
