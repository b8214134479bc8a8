target_sources(tachyframe_crashlog PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CrashLogWriter.cpp)
target_sources(tachyframe_shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FreewheelSetting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeneratorSetting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostSettingsPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MidiInputSetting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetworkSetting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Kel_StandaloneFilterApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Kel_StandalonePluginHolder.cpp)
