target_sources(tachyframe_midi_out PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DeviceClockTracker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JackMtcPort.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MtcOutputs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SenderThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TimedMidiSender.cpp)
