# Front-panel widgets. Painting, buttons, the meter, the rocker switch and the HTML
# view run headless; the combo box and the dialog need components that are showing
# on a desktop, so their tests run inside a JUCE application on a private Xvfb.
tachyframe_add_test(panel_widgets_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ButtonsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChangedTextRepainterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HtmlTextEditTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RockerSwitchTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VuMeterTest.cpp)

tachyframe_add_gui_test(panel_widgets_gui_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ComboBoxTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DialogWindowTest.cpp)
