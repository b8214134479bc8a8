# Cost of the network timecode sender per packet, against a plain send() in the same run.
add_executable(net_sender_bench ${CMAKE_CURRENT_LIST_DIR}/NetSenderBench.cpp)
tachyframe_warnings(net_sender_bench)
target_link_libraries(net_sender_bench PRIVATE tachyframe_net_out tachyframe_loopback_udp benchmark::benchmark)
