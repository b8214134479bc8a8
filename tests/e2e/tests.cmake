# Helper of the end-to-end scripts: reads the display labels off a screenshot.
add_executable(display_reader ${CMAKE_CURRENT_LIST_DIR}/DisplayReader.cpp)
target_link_libraries(display_reader PRIVATE tachyframe_core)

# The front panel as a user drives it, on a private Xvfb display and JACK server.
add_test(NAME panel_end_to_end
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/e2e-panel.sh
          $<TARGET_FILE:Tachyframe> $<TARGET_FILE:tachyframe-cli> $<TARGET_FILE:display_reader>)
set_tests_properties(panel_end_to_end PROPERTIES
  LABELS "gui;e2e"
  TIMEOUT 300
  RUN_SERIAL TRUE
  RESOURCE_LOCK jack
  ENVIRONMENT "E2E_ARTIFACTS=${PROJECT_BINARY_DIR}/e2e-panel")
