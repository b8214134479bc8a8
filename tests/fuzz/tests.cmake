# Replays every fuzz target's seed corpus and its regression inputs through the same
# entry point the fuzzer uses, once per input, in the normal (and any sanitizer) build.
# These mains are the replay driver, not GoogleTest, so they are plain ctest tests.
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)

# The replay driver, compiled once for all the targets. A static library: each replay
# binary defines the entry point the driver's main calls.
add_library(tachyframe_fuzz_replay_main STATIC ${CMAKE_CURRENT_LIST_DIR}/ReplayMain.cpp)
tachyframe_warnings(tachyframe_fuzz_replay_main)

foreach(name IN LISTS tachyframe_fuzz_targets)
  set(dir ${CMAKE_CURRENT_LIST_DIR}/${name})
  add_executable(${name}_fuzz_replay ${dir}/${tachyframe_fuzz_source_${name}})
  target_include_directories(${name}_fuzz_replay PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/../support)
  target_link_libraries(${name}_fuzz_replay PRIVATE tachyframe_fuzz_replay_main tachyframe_core)
  tachyframe_warnings(${name}_fuzz_replay)
  add_test(NAME fuzz_corpus_replay_${name}
    COMMAND ${name}_fuzz_replay ${dir}/corpus --optional ${dir}/regressions)
  set_tests_properties(fuzz_corpus_replay_${name} PROPERTIES
    LABELS fuzz
    TIMEOUT 600
    ENVIRONMENT "HOME=${PROJECT_BINARY_DIR}/test-home")
endforeach()
