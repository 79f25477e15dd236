# The Debian package: `cpack -G DEB` in the build folder (scripts/package configures,
# builds and checks it). It holds what `cmake --install` puts under /usr; the shared
# libraries the programs link decide the dependencies (dpkg-shlibdeps, from dpkg-dev).
# Qt's plugins are loaded, not linked, so the ones the window needs are named here: the
# SVG image format for the icons and the platform plugins.

set(CPACK_PACKAGE_NAME sondavo)
set(CPACK_PACKAGE_VENDOR "Quorvel Software")
set(CPACK_PACKAGE_CONTACT "Quorvel Software <sondavo@quorvel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio cutter, exact to the sample")
set(CPACK_PACKAGE_DESCRIPTION
    "Sondavo opens one audio file, plays it, marks where a part begins and ends,\n"
    "previews it and saves that part as a new file, exact to the sample. It reads\n"
    "MP3, WMA, OGG Vorbis, Opus, WAV, FLAC, M4A/AAC, AIFF and more, and writes MP3,\n"
    "WMA, OGG Vorbis, WAV, FLAC, Opus and M4A with each format's encoder options and\n"
    "the source's tags. sondavo-cli does the same from the command line.")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-qpa-plugins")

include(CPack)
