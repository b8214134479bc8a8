# Installation (cmake --install) and the Debian package (cpack, or the `package`
# target). Only the two programs and their desktop files are installed: test and
# benchmark executables have no install rules.
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(TACHYFRAME_APP_ID com.brindlewave.Tachyframe)
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)

set(installed_programs Tachyframe tachyframe-cli)
install(TARGETS ${installed_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Resolve every symbol at start-up so the relocations can be made read-only
# (full RELRO), as Debian builds its programs.
foreach(program IN LISTS installed_programs)
  target_link_options(${program} PRIVATE LINKER:-z,relro LINKER:-z,now)
endforeach()
# A stripped install (cmake --install --strip, and the package) also drops the
# compiler's .comment notes, as Debian's dh_strip does.
if(CMAKE_OBJCOPY)
  install(CODE "set(tachyframe_objcopy \"${CMAKE_OBJCOPY}\")
set(tachyframe_programs \"${installed_programs}\")
set(tachyframe_bindir \"${CMAKE_INSTALL_BINDIR}\")")
  install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program IN LISTS tachyframe_programs)
        execute_process(
          COMMAND "${tachyframe_objcopy}" --remove-section=.comment --remove-section=.note
                  "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${tachyframe_bindir}/${program}"
          COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()
  ]])
endif()

install(FILES ${packaging_dir}/${TACHYFRAME_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging_dir}/${TACHYFRAME_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Made from resources/reel_1024x1024.png by scripts/make_icons.py.
install(DIRECTORY ${packaging_dir}/icons/hicolor
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# Man pages and the changelog are installed compressed the Debian way: gzip -9n,
# so the archive holds no name or time stamp and the result is reproducible.
find_program(TACHYFRAME_GZIP gzip REQUIRED)
set(compressed_files)
foreach(source tachyframe-cli.1 Tachyframe.1 changelog)
  set(output ${packaging_out}/${source}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}
    COMMAND ${CMAKE_COMMAND} -E copy ${packaging_dir}/${source} ${packaging_out}/${source}
    COMMAND ${TACHYFRAME_GZIP} -9nf ${packaging_out}/${source}
    DEPENDS ${packaging_dir}/${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
  list(APPEND compressed_files ${output})
endforeach()
add_custom_target(tachyframe_compressed_docs ALL DEPENDS ${compressed_files})

install(FILES ${packaging_out}/tachyframe-cli.1.gz ${packaging_out}/Tachyframe.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Named after the package, as Debian expects (CMAKE_INSTALL_DOCDIR would use the
# project name, Tachyframe).
install(FILES ${packaging_dir}/copyright ${packaging_out}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tachyframe)
# A systemd user unit for `tachyframe-cli live`, to copy into ~/.config/systemd/user.
install(FILES ${packaging_dir}/tachyframe-live.service
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tachyframe/examples)

#==============================================================================
# Debian package: tachyframe_<version>_<arch>.deb in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tachyframe)
set(CPACK_PACKAGE_VENDOR Brindlewave)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Brindlewave <tachyframe@brindlewave.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "LTC timecode reader and generator with MIDI Time Code output")
set(CPACK_PACKAGE_DESCRIPTION
  "Tachyframe keeps tape machines and MIDI gear in sync. It decodes SMPTE
linear timecode (LTC) arriving on audio inputs 1 and 2, shows it with the
detected frame rate and level, and sends it on as MIDI Time Code (quarter
frames or full-frame messages). It also generates LTC at 24, 25, 30 or 30
drop-frame from a typed start offset, to stripe a tape track. It runs on
JACK when a server runs, else on ALSA.

The package also holds tachyframe-cli, which decodes LTC recordings and
writes LTC files offline, and converts LTC to MIDI Time Code live without a
window (tachyframe-cli live), with an example systemd user unit.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.brindlewave.com/tachyframe)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the programs link are found by dpkg-shlibdeps (libltc11, libasound2,
# libfreetype6, libjack-jackd2-0 | libjack-0.125 for the MTC port, libc6, ...); CPack
# appends them to the list below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps cannot see what JUCE loads at run time, so it is listed here:
# - dlopen("libX11.so.6"), ("libXext.so.6"): the window system; no window without them;
# - dlopen("libXcursor.so.1"), ("libXinerama.so.1"), ("libXrandr.so.2"),
#   ("libXrender.so.1"): mouse cursors and the screen layout;
# - dlopen("libXss.so.1"): the app keeps the screen saver off while it runs;
# - JUCE finds fonts by reading /etc/fonts/fonts.conf itself (not through
#   libfontconfig): fontconfig-config, which also brings in a font.
# scripts/package-check.sh checks that every library the running app has mapped
# comes from the package's dependencies.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1, libxss1, fontconfig-config")

include(CPack)
