# The program's own code: timecode engine, front panel, UI engine, widgets and
# host shell, in one static library shared by the app, the CLI and the tests.
set(TACHYFRAME_CORE_SOURCES
  source/PluginProcessor.cpp
  source/PluginEditor.cpp
  source/MtcMessages.cpp
  source/shell/CrashLogWriter.cpp)

add_library(tachyframe_core STATIC ${TACHYFRAME_CORE_SOURCES})
target_include_directories(tachyframe_core PUBLIC source)
target_link_libraries(tachyframe_core PUBLIC tachyframe_juce PkgConfig::LTC)
target_compile_options(tachyframe_core PRIVATE -Wall -Wextra)
