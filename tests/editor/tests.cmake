tachyframe_add_test(editor_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/EditorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditorConcurrencyTest.cpp)
