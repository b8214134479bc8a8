# Every command's command line, live's included.
add_library(tachyframe_cli_options STATIC tools/cli/CommandLine.cpp)
target_include_directories(tachyframe_cli_options PUBLIC tools/cli)
target_link_libraries(tachyframe_cli_options PUBLIC tachyframe_engine)
tachyframe_warnings(tachyframe_cli_options)

# The command-line companion. Its commands live in a library so the tests can
# run them in-process as well as through the executable.
add_library(tachyframe_cli_commands STATIC
  tools/cli/CliCommands.cpp
  tools/cli/CliSupport.cpp
  tools/cli/DecodeCommand.cpp
  tools/cli/CheckCommand.cpp
  tools/cli/GenerateCommand.cpp
  tools/cli/JamCommand.cpp
  tools/cli/LtcCheck.cpp
  tools/cli/LtcCheckContinuity.cpp
  tools/cli/LtcCheckOutput.cpp
  tools/cli/LtcCheckSpeed.cpp
  tools/cli/LtcPlot.cpp)
target_include_directories(tachyframe_cli_commands PUBLIC tools/cli)
target_link_libraries(tachyframe_cli_commands PUBLIC tachyframe_cli_options tachyframe_engine tachyframe_net_out)
tachyframe_warnings(tachyframe_cli_commands)

# The font and PNG libraries are opened by the first command that draws
# (tools/cli/PictureLibraries.cpp); their headers only are needed here.
pkg_check_modules(PICTURE_LIBRARIES REQUIRED freetype2 libpng16)
add_executable(tachyframe-cli tools/cli/main.cpp tools/cli/PictureLibraries.cpp)
target_include_directories(tachyframe-cli PRIVATE ${PICTURE_LIBRARIES_INCLUDE_DIRS})
target_link_libraries(tachyframe-cli PRIVATE tachyframe_cli_commands ${CMAKE_DL_LIBS})
# What no command reaches is left out: less to map and relocate for `live`, which runs
# for months. LLVM's linker also leaves out a shared library that only discarded code
# refers to (GNU ld keeps it, e.g. libjpeg, which only JUCE's unused image loader calls),
# and places the functions `live` runs together (scripts/cli-symbol-order.sh), so that
# few of the program's pages stay resident.
target_link_options(tachyframe-cli PRIVATE LINKER:--gc-sections LINKER:--as-needed)
find_program(TACHYFRAME_LLD ld.lld)
if(TACHYFRAME_LLD)
  set(live_order ${PROJECT_SOURCE_DIR}/tools/cli/live-symbol-order.txt)
  target_link_options(tachyframe-cli PRIVATE -fuse-ld=lld
    LINKER:--symbol-ordering-file=${live_order} LINKER:--no-warn-symbol-ordering)
  set_property(TARGET tachyframe-cli APPEND PROPERTY LINK_DEPENDS ${live_order})
endif()
tachyframe_warnings(tachyframe-cli)

# `tachyframe-cli live`: the app's LTC -> MTC conversion without a window. It runs the
# engine and the MIDI sending layer on a JUCE audio device, and nothing above them.
add_library(tachyframe_cli_live STATIC
  tools/cli/LiveCommand.cpp tools/cli/LiveJack.cpp tools/cli/LiveOptions.cpp tools/cli/LiveSettings.cpp
  tools/cli/LiveStatus.cpp)
target_include_directories(tachyframe_cli_live PUBLIC tools/cli)
target_link_libraries(tachyframe_cli_live PUBLIC tachyframe_cli_options tachyframe_engine tachyframe_midi_out tachyframe_net_out PkgConfig::JACK asound)
tachyframe_warnings(tachyframe_cli_live)
target_link_libraries(tachyframe-cli PRIVATE tachyframe_cli_live)

# tachyframe_link_closure(<target> <out var>): every target <target> links, directly
# or through others, as far as the build knows at the time of the call.
function(tachyframe_link_closure target out)
  set(seen)
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(NOT TARGET ${current} OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(direct ${current} LINK_LIBRARIES)
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    foreach(item IN LISTS direct interface)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(item AND NOT item MATCHES "-NOTFOUND$" AND TARGET ${item})
        list(APPEND pending ${item})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_ITEM seen ${target})
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The command line tool links no window code: checked over the whole configured
# build once every target is known (a later link added to a layer counts too), and
# on the built binary by the test cli_links_no_window_code.
function(tachyframe_check_cli_closure)
  tachyframe_link_closure(tachyframe-cli closure)
  foreach(layer tachyframe_shell tachyframe_editor tachyframe_ui tachyframe_widgets)
    if(layer IN_LIST closure)
      message(FATAL_ERROR "tachyframe-cli links ${layer} (through: ${closure}); it must link no window code")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tachyframe_check_cli_closure)
