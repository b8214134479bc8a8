# Widget library: text entry, knobs and sliders, slide menu, table list, keyboard
# and the small display widgets. Most tests paint into images and call mouse
# handlers directly, without a display; the keyboard maps positions to keys only
# for components showing on a desktop, so its mouse tests run inside a JUCE
# application on a private Xvfb.
tachyframe_add_test(library_widgets_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TextEntryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KnobsAndSlidersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SlideMenuTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TableListTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyboardTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DisplayWidgetsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GalleryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AllTypesLayoutTest.cpp)

tachyframe_add_gui_test(library_widgets_gui_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/KeyboardMouseTest.cpp)
# The keyboard built from a layout Parameter, on the layout builders' fixture.
target_include_directories(library_widgets_gui_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui_builders)

# The all-types layout in a window on a private Xvfb, photographed as a user sees it
# (docs/all-types-layout.png is a copy).
add_executable(all_types_window ${CMAKE_CURRENT_LIST_DIR}/AllTypesWindow.cpp)
target_include_directories(all_types_window PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(all_types_window PRIVATE tachyframe_core tachyframe_test_support)
tachyframe_warnings(all_types_window)
add_test(NAME all_types_window_screenshot
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/screenshot-all-types.sh
          $<TARGET_FILE:all_types_window> ${PROJECT_BINARY_DIR}/all-types/all-types-layout.png)
set_tests_properties(all_types_window_screenshot PROPERTIES LABELS gui TIMEOUT 120)
