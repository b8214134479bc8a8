add_library(tachyframe_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/../support/LtcSignal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/ProcessorHarness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/MtcReceiver.cpp)
target_include_directories(tachyframe_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../support)
target_link_libraries(tachyframe_test_support PUBLIC tachyframe_core)

tachyframe_add_test(engine_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DecodeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MtcTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GeneratorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TimecodeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConcurrencyTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BadAudioTest.cpp
  LIBS tachyframe_test_support)

# Its own binary: it replaces the allocator and pthread_mutex_lock to count calls.
# It drives the holder's audio callback with the shell tests' manual device.
tachyframe_add_test(realtime_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RealtimeSafetyTest.cpp ${CMAKE_CURRENT_LIST_DIR}/../shell/ShellTestSupport.cpp
  LIBS tachyframe_test_support ${CMAKE_DL_LIBS})
