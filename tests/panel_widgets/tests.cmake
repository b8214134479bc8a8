# Front-panel widgets. Painting, buttons, the meter, the rocker switch and the HTML
# view run headless; the combo box and the dialog need components that are showing
# on a desktop, so their tests run inside a JUCE application on a private Xvfb.
tachyframe_add_test(panel_widgets_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BuildersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ButtonsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChangedTextRepainterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HtmlTextEditTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RockerSwitchTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VuMeterTest.cpp)

add_executable(panel_widgets_gui_tests
  ${CMAKE_CURRENT_LIST_DIR}/ComboBoxTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DialogWindowTest.cpp)
target_link_libraries(panel_widgets_gui_tests PRIVATE tachyframe_core tachyframe_gui_test_main GTest::gtest)
add_test(NAME panel_widgets_gui
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../support/run_gui_tests.sh $<TARGET_FILE:panel_widgets_gui_tests>)
set_tests_properties(panel_widgets_gui PROPERTIES
  LABELS gui
  TIMEOUT 300
  ENVIRONMENT "HOME=${PROJECT_BINARY_DIR}/test-home")
