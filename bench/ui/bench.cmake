# Building the shipped layout against parsing its XML alone.
add_executable(ui_bench ${CMAKE_CURRENT_LIST_DIR}/LayoutBuildBench.cpp)
tachyframe_warnings(ui_bench)
target_link_libraries(ui_bench PRIVATE tachyframe_core benchmark::benchmark)
