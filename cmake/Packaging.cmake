# `cpack` in the build folder builds a Debian package of what `cmake --install` installs. Its dependencies
# are the Debian packages of the shared libraries the two programs link (dpkg-shlibdeps finds them).
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "pegrix")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Pegrix")
set(CPACK_PACKAGE_CONTACT "Pegrix maintainers <pegrix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Measures, logs and limits sound levels at live events")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Measures, logs and limits sound levels at live events\n Pegrix 2023 reads the A- and C-weighted microphone signals of a USB sound card, computes the\n levels event noise limits are stated in every 100 ms, shows them on large traffic-light panels,\n keeps the measuring day on disk minute by minute and streams it to viewer instances.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, not linked: the SVG icon engine for the window icon.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
include(CPack)
