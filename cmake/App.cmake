# The desktop application. It links the already compiled JUCE and core libraries;
# only the process entry is compiled here.
add_executable(Tachyframe source/shell/Main.cpp)
target_link_libraries(Tachyframe PRIVATE tachyframe_core)
tachyframe_warnings(Tachyframe)
set_target_properties(Tachyframe PROPERTIES
  OUTPUT_NAME Tachyframe
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
