# Widget library: text entry, knobs and sliders, slide menu, table list,
# keyboard and the small display widgets.
tachyframe_add_test(library_widgets_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TextEntryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KnobsAndSlidersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SlideMenuTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TableListTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KeyboardTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DisplayWidgetsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LayoutConstructionTest.cpp)
