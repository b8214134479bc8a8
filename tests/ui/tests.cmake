# UI engine: value rules, embedded resources, builder, registry and drop shadow.
# These tests paint into images only and need no display; their main keeps JUCE
# away from any X server that happens to run.
tachyframe_add_test(ui_tests
  MAIN none
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/HeadlessTestMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LayoutValuesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EmbeddedResourcesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BuilderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RegistryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StandardControlsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DropShadowTest.cpp)
