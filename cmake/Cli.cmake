# The command-line companion. Its commands live in a library so the tests can
# run them in-process as well as through the executable.
add_library(tachyframe_cli_commands STATIC
  tools/cli/CliCommands.cpp
  tools/cli/CliSupport.cpp
  tools/cli/DecodeCommand.cpp
  tools/cli/CheckCommand.cpp
  tools/cli/GenerateCommand.cpp
  tools/cli/LtcCheck.cpp
  tools/cli/LtcPlot.cpp)
target_include_directories(tachyframe_cli_commands PUBLIC tools/cli)
target_link_libraries(tachyframe_cli_commands PUBLIC tachyframe_core)
tachyframe_warnings(tachyframe_cli_commands)

add_executable(tachyframe-cli tools/cli/main.cpp)
target_link_libraries(tachyframe-cli PRIVATE tachyframe_cli_commands)
tachyframe_warnings(tachyframe-cli)
