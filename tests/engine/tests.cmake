tachyframe_add_test(engine_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DecodeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MtcTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MtcSchedulerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GeneratorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TimecodeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConcurrencyTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BadAudioTest.cpp
  LIBS tachyframe_test_support)

# Its own binary: it replaces the allocator and pthread_mutex_lock to count calls.
# It drives the holder's audio callback with the shell tests' manual device.
tachyframe_add_test(realtime_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RealtimeSafetyTest.cpp ${CMAKE_CURRENT_LIST_DIR}/../shell/ShellTestSupport.cpp
  LIBS tachyframe_test_support tachyframe_call_counter)
