tachyframe_add_test(engine_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DecodeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MtcTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MtcInputTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MtcSchedulerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FrameMarksTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GeneratorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TimecodeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConcurrencyTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BadAudioTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SessionFaultsTest.cpp)

# Worn and edited tape through the processor, judged by a model of a DAW chasing MTC.
# Its own binary: it runs a few minutes of audio and is the one to run alone while
# working on the MTC output.
tachyframe_add_test(worn_tape_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/WornTapeTest.cpp)

# Its own binary: it replaces the allocator and pthread_mutex_lock to count calls.
# It drives the holder's audio callback with the shell tests' manual device.
tachyframe_add_test(realtime_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RealtimeSafetyTest.cpp
  LIBS tachyframe_call_counter)

# Jammed code: worn input regenerated, both decoded and compared frame by frame.
tachyframe_add_test(jam_sync_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/JamSyncTest.cpp)

# Damaged code read by the processor and by plain libltc, as a printed table.
tachyframe_add_test(reader_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReaderTableTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FrontEndTest.cpp)
