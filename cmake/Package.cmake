# The Debian package: `cpack -G DEB` in the build folder lays out what
# cmake --install installs below /usr. The libraries' own dependencies are
# found by dpkg-shlibdeps; the others are programs and data the program uses
# at run time.
set(CPACK_PACKAGE_NAME orvella)
set(CPACK_PACKAGE_VENDOR "The Orvella developers")
set(CPACK_PACKAGE_CONTACT "The Orvella developers <orvella@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MIDI jukebox for files, folders and archives")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvella shows one narrow window with five buttons above a file list.
Drop a MIDI or WAV file on it and it plays; drop a folder and its MIDI
files fill the list; drop an archive (LZH, ZIP, CAB, ARJ, RAR, TAR and
its compressed forms) and it is unpacked, its MIDI, Recomposer, text and
nested LZH files are listed and the first MIDI file plays. The user
interface is Japanese.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${ORVELLA_AUTHOR_URL}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# arj unpacks ARJ archives; libuchardet breaks the text decoder's ties (it is
# opened when needed, so dpkg-shlibdeps does not find it); a Japanese face and
# a General MIDI SoundFont are what the window and the synthesizer need.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "arj, libuchardet0, fonts-ipafont-gothic | fonts-vlgothic | fonts-noto-cjk, fluid-soundfont-gm | timgm6mb-soundfont | sf2-soundfont-gm")
# Qt's own texts in Japanese, and the Wayland platform for sessions without
# XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
