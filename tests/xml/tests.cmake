# The XML guard every text passes before JUCE's XML reader.
tachyframe_add_test(xml_guard_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/XmlGuardTest.cpp)
