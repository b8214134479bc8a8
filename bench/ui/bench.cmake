# Building the shipped layout against parsing its XML alone.
add_executable(ui_bench ${CMAKE_CURRENT_LIST_DIR}/LayoutBuildBench.cpp)
tachyframe_warnings(ui_bench)
target_link_libraries(ui_bench PRIVATE tachyframe_core benchmark::benchmark)

# One frame of running timecode painted as the window does it, and drop shadows.
add_executable(panel_paint_bench ${CMAKE_CURRENT_LIST_DIR}/PanelPaintBench.cpp)
target_link_libraries(panel_paint_bench PRIVATE tachyframe_core benchmark::benchmark)
