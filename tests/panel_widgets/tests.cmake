# Front-panel widgets, painted into images and driven without a window.
tachyframe_add_test(panel_widgets_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ButtonsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RockerSwitchTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VuMeterTest.cpp)
