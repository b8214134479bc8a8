target_sources(tachyframe_widgets PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ChangedTextRepainter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KelDropShadower.cpp)
