# The program's own code: timecode engine, front panel, UI engine, widgets and
# host shell, in one static library shared by the app, the CLI and the tests.
add_library(tachyframe_core STATIC
  source/PluginProcessor.cpp
  source/PluginEditor.cpp
  source/MtcMessages.cpp
  source/MtcTimeline.cpp)
target_include_directories(tachyframe_core PUBLIC source)
target_link_libraries(tachyframe_core PUBLIC tachyframe_juce PkgConfig::LTC)
tachyframe_warnings(tachyframe_core)

# Each subsystem folder lists its own sources (and resources) in one or more .cmake files.
file(GLOB core_subsystems CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/source/*/*.cmake)
list(SORT core_subsystems)
foreach(subsystem IN LISTS core_subsystems)
  include(${subsystem})
endforeach()
