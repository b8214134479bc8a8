# Test support shared by the tests and the benchmarks: included by both
# cmake/Tests.cmake and cmake/Benchmarks.cmake, so a build with either alone has it.
include_guard(GLOBAL)

# Everything the test binaries and the benchmarks share, compiled once: the source and
# build folders as the tests see them, LTC signals made with libltc and what worn tape
# does to them, the processor driven block by block, an MTC receiver that reassembles
# quarter frames, a model of a DAW chasing MTC, and the shell tests' helpers (child
# processes, a private JACK server, a processor with a byte blob as its state, an audio
# device the test drives). Only TestPaths.cpp carries the folders' absolute paths, so
# the other sources compile the same in a clone in any folder (and a compiler cache
# serves them).
add_library(tachyframe_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TestPaths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LtcSignal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TapeEdits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProcessorHarness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MtcReceiver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MtcChase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShellTestSupport.cpp)
target_include_directories(tachyframe_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tachyframe_test_support PUBLIC tachyframe_core)
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/TestPaths.cpp TARGET_DIRECTORY tachyframe_test_support
  APPEND PROPERTY COMPILE_DEFINITIONS
    TACHYFRAME_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TACHYFRAME_BINARY_DIR="${PROJECT_BINARY_DIR}")
tachyframe_warnings(tachyframe_test_support)

# Loopback UDP and the OSC timecode message read from its bytes, for the network
# timecode's tests, benchmark and end-to-end recorder. It links nothing of the program,
# so the recorder that judges the program shares no code with it.
add_library(tachyframe_loopback_udp STATIC ${CMAKE_CURRENT_LIST_DIR}/LoopbackUdp.cpp)
target_include_directories(tachyframe_loopback_udp PUBLIC ${CMAKE_CURRENT_LIST_DIR})
tachyframe_warnings(tachyframe_loopback_udp)

if(TACHYFRAME_BUILD_TESTS)
  # The GoogleTest mains: a plain one with JUCE initialised, and the GUI test support,
  # whose main runs the tests inside a JUCE application (for tests that show windows).
  # Each main stays out of tachyframe_test_support: the benchmarks link that without
  # GoogleTest, and a GUI test linking two libraries that both define main would get
  # whichever the linker meets first.
  add_library(tachyframe_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/TestMain.cpp)
  target_link_libraries(tachyframe_test_main PUBLIC tachyframe_test_support GTest::gtest)
  tachyframe_warnings(tachyframe_test_main)
  add_library(tachyframe_gui_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/GuiTestMain.cpp)
  target_link_libraries(tachyframe_gui_test_support PUBLIC tachyframe_test_support GTest::gtest)
  tachyframe_warnings(tachyframe_gui_test_support)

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
