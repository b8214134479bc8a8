# Third-party packages, all from Debian.
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LTC REQUIRED IMPORTED_TARGET ltc)
find_package(Threads REQUIRED)
