# Network timecode: packets, target lists, the sender thread on a clock of its own.
tachyframe_add_test(net_out_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ArtNetTimecodeTest.cpp)
