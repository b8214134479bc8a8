# Helper of the end-to-end scripts: reads the display labels off a screenshot.
add_executable(display_reader ${CMAKE_CURRENT_LIST_DIR}/DisplayReader.cpp)
target_link_libraries(display_reader PRIVATE tachyframe_core)
