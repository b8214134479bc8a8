target_sources(tachyframe_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ChangedTextRepainter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelDropShadower.cpp)
