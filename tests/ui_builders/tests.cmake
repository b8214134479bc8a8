# The builders of the layout types (source/ui/builders), each run on single layout
# Parameters through the context the builder core hands over. They paint into images
# and call mouse handlers directly, without a display.
tachyframe_add_test(ui_builders_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/PanelBuildersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LibraryBuildersTest.cpp)
