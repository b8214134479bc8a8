target_sources(tachyframe_net_out PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ArtNetTimecode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetTimecodeSender.cpp)
