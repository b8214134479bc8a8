# Host shell tests. The window tests open real windows: they run inside a
# JUCEApplication on a private Xvfb display (label gui). The
# end-to-end script starts its own Xvfb and JACK dummy server.
set(shell_test_dir ${CMAKE_CURRENT_LIST_DIR})

tachyframe_add_test(shell_crashlog_tests
  SOURCES ${shell_test_dir}/CrashLogTests.cpp)

# JACK servers starting at the same moment can trip over each other's shared-memory
# registry, so the tests that start one never run in parallel.
tachyframe_add_test(shell_holder_tests
  SOURCES ${shell_test_dir}/HolderTests.cpp ${shell_test_dir}/HolderJackMtcTests.cpp ${shell_test_dir}/SettingsFileTests.cpp
  RESOURCE_LOCK jack)

# The MIDI Time Code port: its scheduling, the device clock tracking and the wait for a
# hung cycle without a server, and the port itself on a private JACK server. The second binary replaces the
# allocator to count allocations.
tachyframe_add_test(shell_mtc_queue_tests
  SOURCES ${shell_test_dir}/MtcEventQueueTest.cpp ${shell_test_dir}/DeviceClockTrackerTests.cpp
          ${shell_test_dir}/MtcOutputsTest.cpp)

tachyframe_add_test(shell_jack_mtc_tests
  SOURCES ${shell_test_dir}/JackMtcPortTest.cpp
  LIBS tachyframe_call_counter
  RESOURCE_LOCK jack)

tachyframe_add_gui_test(shell_window_tests
  SOURCES ${shell_test_dir}/WindowTests.cpp)

tachyframe_add_gui_test(shell_freewheel_tests
  SOURCES ${shell_test_dir}/FreewheelSettingTests.cpp)

# Runs as the application itself, so it has a main of its own.
tachyframe_add_gui_test(shell_app_tests
  SOURCES ${shell_test_dir}/AppTests.cpp
  MAIN none)

add_test(NAME shell_end_to_end
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/e2e-shell.sh $<TARGET_FILE:Tachyframe>)
set_tests_properties(shell_end_to_end PROPERTIES
  LABELS "gui;e2e"
  TIMEOUT 300
  RESOURCE_LOCK jack
  ENVIRONMENT "E2E_ARTIFACTS=${PROJECT_BINARY_DIR}/e2e-shell")

# The sink's allocation count replaces malloc, which ThreadSanitizer's runtime owns:
# under it the binary goes without those tests (the other builds run them).
if(TACHYFRAME_SANITIZE MATCHES "thread")
  tachyframe_add_test(shell_midi_sender_tests SOURCES ${shell_test_dir}/TimedMidiSenderTests.cpp)
  target_compile_definitions(shell_midi_sender_tests PRIVATE TACHYFRAME_NO_CALL_COUNTER=1)
else()
  tachyframe_add_test(shell_midi_sender_tests
    SOURCES ${shell_test_dir}/TimedMidiSenderTests.cpp
    LIBS tachyframe_call_counter)
endif()

# The holder's audio callback, allocations counted: on a device the test drives and on
# a private JACK server.
tachyframe_add_test(shell_holder_realtime_tests
  SOURCES ${shell_test_dir}/HolderRealtimeTests.cpp
  LIBS tachyframe_call_counter
  RESOURCE_LOCK jack)
