target_sources(tachyframe_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/JamSync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LtcFrameWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LtcFrontEnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MtcFollower.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MtcInputParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MtcMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MtcScheduler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MtcTimeline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Timecode.cpp)
