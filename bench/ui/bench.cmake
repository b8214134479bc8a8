# The UI engine and the panel: building the shipped layout against parsing its XML
# alone, one frame of running timecode painted as the window does it, drop shadows.
add_executable(ui_bench
  ${CMAKE_CURRENT_LIST_DIR}/LayoutBuildBench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PanelPaintBench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UiBenchMain.cpp)
tachyframe_warnings(ui_bench)
target_link_libraries(ui_bench PRIVATE tachyframe_core tachyframe_test_support benchmark::benchmark)
