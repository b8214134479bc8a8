# Fuzz targets (libFuzzer, clang only), built with AddressSanitizer and
# UndefinedBehaviorSanitizer. Everything, JUCE included, is instrumented, so use
# a build directory of its own; scripts/fuzz.sh configures and runs it.
# The targets are listed in tests/fuzz/targets.cmake; the normal build replays
# their corpora through the same entry points (tests/fuzz/tests.cmake).
option(TACHYFRAME_FUZZ "Build the libFuzzer targets with ASan and UBSan (clang only)" OFF)

if(TACHYFRAME_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TACHYFRAME_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${sanitizers} -fsanitize=fuzzer-no-link -g)
  add_link_options(${sanitizers})

  function(tachyframe_fuzz_targets)
    include(${PROJECT_SOURCE_DIR}/tests/fuzz/targets.cmake)
    foreach(name IN LISTS tachyframe_fuzz_targets)
      add_executable(${name}_fuzzer ${PROJECT_SOURCE_DIR}/tests/fuzz/${name}/${tachyframe_fuzz_source_${name}})
      target_include_directories(${name}_fuzzer PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz)
      target_link_libraries(${name}_fuzzer PRIVATE tachyframe_core)
      target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    endforeach()
  endfunction()
  # Defined at the end of the top-level file, once tachyframe_core exists.
  cmake_language(DEFER CALL tachyframe_fuzz_targets)
endif()
