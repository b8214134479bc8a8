add_executable(tachyframe_bench ${CMAKE_CURRENT_LIST_DIR}/ProcessorBench.cpp)
tachyframe_warnings(tachyframe_bench)
target_link_libraries(tachyframe_bench PRIVATE tachyframe_cli_commands tachyframe_test_support benchmark::benchmark)

# Prints the quarter-frame rate and irregular gaps per minute for typical set-ups.
add_executable(mtc_stream_report ${CMAKE_CURRENT_LIST_DIR}/MtcStreamReport.cpp)
tachyframe_warnings(mtc_stream_report)
target_link_libraries(mtc_stream_report PRIVATE tachyframe_test_support)

# Prints how close to their ideal times MIDI messages leave, timed and sent at callback time.
add_executable(midi_send_report ${CMAKE_CURRENT_LIST_DIR}/MidiSendReport.cpp)
tachyframe_warnings(midi_send_report)
target_link_libraries(midi_send_report PRIVATE tachyframe_core)

# Speed and peak memory of `tachyframe-cli check` on a 10-minute and a one-hour recording.
add_executable(check_report ${CMAKE_CURRENT_LIST_DIR}/CheckReport.cpp)
tachyframe_warnings(check_report)
target_link_libraries(check_report PRIVATE tachyframe_test_support)
target_compile_definitions(check_report PRIVATE TACHYFRAME_CLI_PATH="$<TARGET_FILE:tachyframe-cli>")
add_dependencies(check_report tachyframe-cli)

# Plain libltc over a WAV file, as a whole process: the baseline `tachyframe-cli decode`
# is timed against in paired runs. Also writes the hour-long file it is timed on.
add_executable(ltc_file_decode ${CMAKE_CURRENT_LIST_DIR}/LtcFileDecode.cpp)
tachyframe_warnings(ltc_file_decode)
target_link_libraries(ltc_file_decode PRIVATE tachyframe_test_support)

# Cost of the reader's front end per block, against plain libltc in the same run.
add_executable(front_end_bench ${CMAKE_CURRENT_LIST_DIR}/FrontEndBench.cpp)
tachyframe_warnings(front_end_bench)
target_link_libraries(front_end_bench PRIVATE tachyframe_test_support benchmark::benchmark)
