# Helper of the end-to-end scripts: reads the display labels off a screenshot.
add_executable(display_reader ${CMAKE_CURRENT_LIST_DIR}/DisplayReader.cpp)
target_link_libraries(display_reader PRIVATE tachyframe_core)
tachyframe_warnings(display_reader)

# Helper of every end-to-end run: a JACK client that blocks its process callback past
# the period at given times, so the server loses cycles of the clients it feeds.
add_executable(xrun_injector ${CMAKE_CURRENT_LIST_DIR}/XrunInjector.cpp)
target_link_libraries(xrun_injector PRIVATE PkgConfig::JACK)
tachyframe_warnings(xrun_injector)

# The front panel as a user drives it, on a private Xvfb display and JACK server.
add_test(NAME panel_end_to_end
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/e2e-panel.sh
          $<TARGET_FILE:Tachyframe> $<TARGET_FILE:tachyframe-cli> $<TARGET_FILE:display_reader>
          $<TARGET_FILE:xrun_injector>)
set_tests_properties(panel_end_to_end PROPERTIES
  LABELS "gui;e2e"
  TIMEOUT 300
  RUN_SERIAL TRUE
  RESOURCE_LOCK jack
  ENVIRONMENT "E2E_ARTIFACTS=${PROJECT_BINARY_DIR}/e2e-panel")

# What the JACK recorders share (frame clock, rates, statistics): plain libjack, none
# of the product's code.
add_library(e2e_recorder_support STATIC ${CMAKE_CURRENT_LIST_DIR}/RecorderSupport.cpp)
target_link_libraries(e2e_recorder_support PUBLIC PkgConfig::JACK)
tachyframe_warnings(e2e_recorder_support)

# Helper of the MTC timing run: records LTC audio and MTC from JACK on the server's
# frame clock and checks the MTC's timing against the LTC. Plain libjack and libltc.
add_executable(mtc_timing_recorder ${CMAKE_CURRENT_LIST_DIR}/MtcTimingRecorder.cpp)
target_link_libraries(mtc_timing_recorder PRIVATE e2e_recorder_support PkgConfig::LTC)
tachyframe_warnings(mtc_timing_recorder)

# Helper of the MTC timing run: LTC with dropouts and a frame with a wrong time in it.
add_executable(worn_ltc_writer ${CMAKE_CURRENT_LIST_DIR}/WornLtcWriter.cpp)
target_link_libraries(worn_ltc_writer PRIVATE PkgConfig::LTC)
tachyframe_warnings(worn_ltc_writer)

# MIDI Time Code on the app's JACK MIDI port, timed against the LTC it was made from,
# at JACK periods 256 and 1024 (no window is needed, but the app wants a display).
add_test(NAME mtc_end_to_end
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/e2e-mtc.sh
          $<TARGET_FILE:Tachyframe> $<TARGET_FILE:tachyframe-cli> $<TARGET_FILE:mtc_timing_recorder>
          $<TARGET_FILE:worn_ltc_writer> $<TARGET_FILE:xrun_injector>)
set_tests_properties(mtc_end_to_end PROPERTIES
  LABELS "e2e"
  TIMEOUT 600
  RUN_SERIAL TRUE
  RESOURCE_LOCK jack
  ENVIRONMENT "E2E_ARTIFACTS=${PROJECT_BINARY_DIR}/e2e-mtc")

# tachyframe-cli live with no display: MTC timing on its JACK port at periods 256 and
# 1024, a second instance refused, SIGTERM and a server that goes away; and the app
# refused while live runs (that run on Xvfb).
add_test(NAME live_end_to_end
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/e2e-live.sh
          $<TARGET_FILE:tachyframe-cli> $<TARGET_FILE:mtc_timing_recorder> $<TARGET_FILE:xrun_injector>
          $<TARGET_FILE:Tachyframe>)
set_tests_properties(live_end_to_end PROPERTIES
  LABELS "e2e"
  TIMEOUT 400
  RUN_SERIAL TRUE
  RESOURCE_LOCK jack
  ENVIRONMENT "E2E_ARTIFACTS=${PROJECT_BINARY_DIR}/e2e-live")

# Helper of the jam sync run: plays LTC into the app and records its regenerated LTC,
# both on the server's frame clock, and times the one against the other.
add_executable(jam_recorder ${CMAKE_CURRENT_LIST_DIR}/JamRecorder.cpp)
target_link_libraries(jam_recorder PRIVATE e2e_recorder_support PkgConfig::LTC)
tachyframe_warnings(jam_recorder)

# Jam sync on JACK: regenerated LTC timed against the LTC played in, at JACK periods
# 256 and 1024, through dropouts and a splice. The GENERATE latch is clicked on the panel.
add_test(NAME jam_end_to_end
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/e2e-jam.sh
          $<TARGET_FILE:Tachyframe> $<TARGET_FILE:tachyframe-cli> $<TARGET_FILE:jam_recorder>
          $<TARGET_FILE:worn_ltc_writer> $<TARGET_FILE:display_reader> $<TARGET_FILE:xrun_injector>)
set_tests_properties(jam_end_to_end PROPERTIES
  LABELS "e2e"
  TIMEOUT 300
  RUN_SERIAL TRUE
  RESOURCE_LOCK jack
  ENVIRONMENT "E2E_ARTIFACTS=${PROJECT_BINARY_DIR}/e2e-jam")

# Helper of the network timecode run: records LTC from JACK on the server's frame clock
# and stamps the Art-Net and OSC packets arriving on the loopback on the same clock.
add_executable(net_timing_recorder ${CMAKE_CURRENT_LIST_DIR}/NetTimingRecorder.cpp)
target_link_libraries(net_timing_recorder PRIVATE e2e_recorder_support tachyframe_loopback_udp PkgConfig::JACK PkgConfig::LTC Threads::Threads)
tachyframe_warnings(net_timing_recorder)

# Network timecode from tachyframe-cli live: Art-Net packets timed against the LTC
# played in, to one target and to 16 unicast targets, OSC beside them, the MIDI Time
# Code timed as ever alongside, and a capture read back by tshark's dissectors; the
# generator's packets with nothing played in, timed against its output.
add_test(NAME net_end_to_end
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/e2e-net.sh
          $<TARGET_FILE:tachyframe-cli> $<TARGET_FILE:net_timing_recorder> $<TARGET_FILE:mtc_timing_recorder>)
set_tests_properties(net_end_to_end PROPERTIES
  LABELS "e2e"
  TIMEOUT 300
  RUN_SERIAL TRUE
  RESOURCE_LOCK jack
  ENVIRONMENT "E2E_ARTIFACTS=${PROJECT_BINARY_DIR}/e2e-net")

# Helper of the Follow MTC run: a JACK MIDI Time Code master with jitter, and the judge
# of the LTC that follows it, recorded on the server's frame clock.
add_executable(mtc_follow_check ${CMAKE_CURRENT_LIST_DIR}/MtcFollowCheck.cpp)
target_link_libraries(mtc_follow_check PRIVATE e2e_recorder_support PkgConfig::JACK PkgConfig::LTC)
tachyframe_warnings(mtc_follow_check)

# tachyframe-cli live --follow-mtc on a JACK dummy server: LTC that follows MIDI Time Code
# into its mtc_in port, from our own jittered master and from Ardour, at 25 and 29.97
# drop frame, timed against the master.
add_test(NAME follow_mtc_end_to_end
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/e2e-follow-mtc.sh
          $<TARGET_FILE:tachyframe-cli> $<TARGET_FILE:mtc_follow_check>)
set_tests_properties(follow_mtc_end_to_end PROPERTIES
  LABELS "e2e"
  TIMEOUT 400
  RUN_SERIAL TRUE
  RESOURCE_LOCK jack
  ENVIRONMENT "E2E_ARTIFACTS=${PROJECT_BINARY_DIR}/e2e-follow-mtc")
