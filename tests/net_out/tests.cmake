# Network timecode: packets, target lists, the sender on a clock of its own. It links
# the call counter (malloc and pthread_mutex_lock replaced) for the real-time check.
tachyframe_add_test(net_out_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ArtNetTimecodeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetTimecodeSenderTest.cpp
  LIBS tachyframe_call_counter tachyframe_loopback_udp)

# The sender's thread against an audio thread (no call counter: ThreadSanitizer runs it).
tachyframe_add_test(net_out_thread_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/SenderThreadTest.cpp LIBS tachyframe_loopback_udp)
