tachyframe_add_test(cli_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CliTest.cpp ${CMAKE_CURRENT_LIST_DIR}/CheckTest.cpp ${CMAKE_CURRENT_LIST_DIR}/WornRecordingTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/JamCliTest.cpp
  LIBS tachyframe_cli_commands tachyframe_test_support)
target_compile_definitions(cli_tests PRIVATE TACHYFRAME_CLI_PATH="$<TARGET_FILE:tachyframe-cli>")
add_dependencies(cli_tests tachyframe-cli)

# The README's headless demonstration, through the real executable.
add_test(NAME cli_demo COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/demo.sh)
set_tests_properties(cli_demo PROPERTIES
  ENVIRONMENT "TACHYFRAME_BUILD_DIR=${PROJECT_BINARY_DIR};HOME=${PROJECT_BINARY_DIR}/test-home"
  PASS_REGULAR_EXPRESSION "frame [0-9]+ 01:00:09:2[0-9] fps=25 rate=1")

# tachyframe-cli live: its command line and status lines (no audio device needed).
tachyframe_add_test(cli_live_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LiveTest.cpp
  LIBS tachyframe_cli_live)

# The command-line tool carries no window code: its symbols name none of the front
# panel, the UI engine, the widgets or the app's window, and do name the MTC outputs.
add_test(NAME cli_links_no_window_code
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-headless-link.sh $<TARGET_FILE:tachyframe-cli>)

# It loads the font and image libraries only when a command draws, and then draws.
set(cli_build_kind "")
if(TACHYFRAME_SANITIZE)
  set(cli_build_kind sanitized)
endif()
add_test(NAME cli_loads_picture_libraries_to_draw
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-cli-libraries.sh $<TARGET_FILE:tachyframe-cli> ${cli_build_kind})
