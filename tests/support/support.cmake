# Test support shared by the tests and the benchmarks: included by both
# cmake/Tests.cmake and cmake/Benchmarks.cmake, so a build with either alone has it.
include_guard(GLOBAL)

# The source and build folders as the tests see them, compiled into one small
# library so that no test source carries an absolute path (and a compiler cache
# serves a clone in any folder).
add_library(tachyframe_test_paths STATIC ${CMAKE_CURRENT_LIST_DIR}/TestPaths.cpp)
target_include_directories(tachyframe_test_paths PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tachyframe_test_paths PUBLIC tachyframe_juce)
target_compile_definitions(tachyframe_test_paths PRIVATE
  TACHYFRAME_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  TACHYFRAME_BINARY_DIR="${PROJECT_BINARY_DIR}")
tachyframe_warnings(tachyframe_test_paths)

# LTC signals made with libltc and what worn tape does to them, the processor driven
# block by block, an MTC receiver that reassembles quarter frames, and a model of a
# DAW chasing MTC.
add_library(tachyframe_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/LtcSignal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TapeEdits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProcessorHarness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MtcReceiver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MtcChase.cpp)
target_include_directories(tachyframe_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tachyframe_test_support PUBLIC tachyframe_core)
tachyframe_warnings(tachyframe_test_support)

if(TACHYFRAME_BUILD_TESTS)
  # The GoogleTest mains, compiled once: a plain one with JUCE initialised, and one that
  # runs the tests inside a JUCE application (for tests that show windows).
  add_library(tachyframe_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/TestMain.cpp)
  target_link_libraries(tachyframe_test_main PUBLIC tachyframe_juce GTest::gtest)
  tachyframe_warnings(tachyframe_test_main)
  add_library(tachyframe_gui_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/GuiTestMain.cpp)
  target_link_libraries(tachyframe_gui_test_main PUBLIC tachyframe_juce GTest::gtest)
  tachyframe_warnings(tachyframe_gui_test_main)

  # Counts the heap allocations and mutex locks of the calling thread by replacing
  # malloc & co. and pthread_mutex_lock. Object files, so the replacements always
  # land in the test binary that links them.
  add_library(tachyframe_call_counter OBJECT ${CMAKE_CURRENT_LIST_DIR}/CallCounter.cpp)
  target_include_directories(tachyframe_call_counter PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(tachyframe_call_counter PUBLIC ${CMAKE_DL_LIBS})
  tachyframe_warnings(tachyframe_call_counter)

  # Runs a GUI test program on a private Xvfb display (see tachyframe_add_gui_test).
  set(TACHYFRAME_GUI_TEST_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run_gui_tests.sh)
endif()
