# Third-party packages, all from Debian.
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LTC REQUIRED IMPORTED_TARGET ltc)
# The MIDI Time Code port on JACK is a libjack client of its own (JUCE's JACK
# device has audio ports only).
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
find_package(Threads REQUIRED)
