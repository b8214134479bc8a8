# The program's own code in layered static libraries, each depending only on the
# layers below it:
#
#   tachyframe_xml       source/xml           the guard every XML text passes before
#                                             JUCE's reader (JUCE core only)
#   tachyframe_widgets   source/widgets       the widget library (JUCE only)
#   tachyframe_ui        source/ui            the layout-driven UI engine, its builders
#                                             and the embedded resources
#   tachyframe_crashlog  source/shell/CrashLogWriter.*, which the processor installs
#   tachyframe_engine    source/engine        the headless timecode engine: scheduler,
#                                             timeline, messages, jam sync, frame writer,
#                                             front end, timecode; and in source/ the
#                                             processor and its settings file repair
#   tachyframe_editor    source/PluginEditor  the front panel controller
#   tachyframe_midi_out  source/midi_out      where MIDI Time Code leaves: the device host,
#                                             the outputs, the timed sender, the JACK MTC
#                                             port (no window code)
#   tachyframe_net_out   source/net_out       network timecode: Art-Net timecode and OSC,
#                                             their packets, targets and sender thread
#   tachyframe_shell     source/shell         application, window, holder, settings page
#
# A layer's include root (build/layers/<target>) holds links to exactly the folders
# or headers it exposes, so "ui/PluginUI.h" is found only by the ui layer and those
# above it, and an include against the direction fails to compile. Files in the same
# folder still find each other directly. tachyframe_core links them all for the app,
# the CLI, the tests and the benchmarks.

# tachyframe_expose(<target> <name> <path> [<name> <path>...]): <name> (a folder or a
# header, as includes spell it) becomes a link to <path> in the target's include root.
function(tachyframe_expose target)
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name path)
    get_filename_component(parent ${root}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${path} ${root}/${name} SYMBOLIC)
  endwhile()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

function(tachyframe_add_layer target)
  add_library(${target} STATIC ${ARGN})
  tachyframe_warnings(${target})
endfunction()

tachyframe_add_layer(tachyframe_xml source/xml/XmlGuard.cpp)
tachyframe_expose(tachyframe_xml xml ${PROJECT_SOURCE_DIR}/source/xml)
target_link_libraries(tachyframe_xml PUBLIC tachyframe_juce)

tachyframe_add_layer(tachyframe_widgets)
tachyframe_expose(tachyframe_widgets widgets ${PROJECT_SOURCE_DIR}/source/widgets)
target_link_libraries(tachyframe_widgets PUBLIC tachyframe_juce)

tachyframe_add_layer(tachyframe_ui)
tachyframe_expose(tachyframe_ui ui ${PROJECT_SOURCE_DIR}/source/ui)
target_link_libraries(tachyframe_ui PUBLIC tachyframe_widgets tachyframe_xml)

tachyframe_add_layer(tachyframe_crashlog)
tachyframe_expose(tachyframe_crashlog shell/CrashLogWriter.h ${PROJECT_SOURCE_DIR}/source/shell/CrashLogWriter.h)
target_link_libraries(tachyframe_crashlog PUBLIC tachyframe_juce)

# The engine's headers are those of source/engine and the ones at the top of source/,
# the editor's excepted, each by its own name.
tachyframe_add_layer(tachyframe_engine source/PluginProcessor.cpp source/SettingsFileRepair.cpp)
file(GLOB engine_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/source/*.h ${PROJECT_SOURCE_DIR}/source/engine/*.h)
list(REMOVE_ITEM engine_headers ${PROJECT_SOURCE_DIR}/source/PluginEditor.h)
set(engine_exposed)
foreach(header IN LISTS engine_headers)
  get_filename_component(name ${header} NAME)
  list(APPEND engine_exposed ${name} ${header})
endforeach()
tachyframe_expose(tachyframe_engine ${engine_exposed})
target_link_libraries(tachyframe_engine PUBLIC tachyframe_crashlog tachyframe_xml tachyframe_juce PkgConfig::LTC)

tachyframe_add_layer(tachyframe_editor source/PluginEditor.cpp)
tachyframe_expose(tachyframe_editor PluginEditor.h ${PROJECT_SOURCE_DIR}/source/PluginEditor.h)
target_link_libraries(tachyframe_editor PUBLIC tachyframe_ui tachyframe_engine)
# The processor makes its editor through a factory the app registers, so the engine
# links nothing above it.

# MIDI Time Code's way out of a live host, the app's and the headless one's: the
# engine and JACK, no window code.
tachyframe_add_layer(tachyframe_midi_out)
tachyframe_expose(tachyframe_midi_out midi_out ${PROJECT_SOURCE_DIR}/source/midi_out)
target_link_libraries(tachyframe_midi_out PUBLIC tachyframe_engine PkgConfig::JACK)

# Network timecode, on the MIDI Time Code's clock (no window code).
tachyframe_add_layer(tachyframe_net_out)
tachyframe_expose(tachyframe_net_out net_out ${PROJECT_SOURCE_DIR}/source/net_out)
target_link_libraries(tachyframe_net_out PUBLIC tachyframe_midi_out tachyframe_engine)

tachyframe_add_layer(tachyframe_shell)
tachyframe_expose(tachyframe_shell shell ${PROJECT_SOURCE_DIR}/source/shell)
target_link_libraries(tachyframe_shell PUBLIC tachyframe_editor tachyframe_net_out tachyframe_midi_out tachyframe_engine)

# The layers, top first; settings meant for all of the program's own code (warnings,
# say) go on each of these, since tachyframe_core itself compiles nothing.
set(tachyframe_core_layers
  tachyframe_shell tachyframe_net_out tachyframe_midi_out tachyframe_editor tachyframe_engine tachyframe_crashlog tachyframe_ui tachyframe_widgets
  tachyframe_xml)
add_library(tachyframe_core INTERFACE)
target_link_libraries(tachyframe_core INTERFACE ${tachyframe_core_layers})

# Each subsystem folder lists its own sources (and resources) in one or more .cmake files.
file(GLOB core_subsystems CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/source/*/*.cmake)
list(SORT core_subsystems)
foreach(subsystem IN LISTS core_subsystems)
  include(${subsystem})
endforeach()
