# Simulated sessions: hours of tape, damage and device trouble through the processor,
# judged by properties a receiving DAW and a reader of the output would check. Its own
# binary: it counts the audio thread's allocations and locks, and uses both cores.
tachyframe_add_test(sim_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SessionPlan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SessionRunner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Oracle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimulatorTest.cpp
  LIBS tachyframe_call_counter)

# Follow MTC: a simulated MIDI Time Code master (jitter, loss, locates, reverse, stops)
# through the processor, its LTC output decoded and judged against the master's line.
tachyframe_add_test(follow_mtc_sim_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MtcFollowSimTest.cpp
  LIBS tachyframe_call_counter)
