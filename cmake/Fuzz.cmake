# Fuzz targets (libFuzzer, clang only), built with AddressSanitizer and
# UndefinedBehaviorSanitizer. Everything, JUCE included, is instrumented, so use
# a build directory of its own: scripts/fuzz.sh and scripts/sanitize.sh share one
# (scripts/sanitizer-build.sh), which also holds the sanitized test suite.
# The targets are listed in tests/fuzz/targets.cmake; the normal build replays
# their corpora through the same entry points (tests/fuzz/tests.cmake).
option(TACHYFRAME_FUZZ "Build the libFuzzer targets with ASan and UBSan (clang only)" OFF)

if(TACHYFRAME_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TACHYFRAME_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  # The sanitizer build of the test suite (TACHYFRAME_SANITIZE=address,undefined) can
  # hold the fuzz targets too, so JUCE and the program are compiled once for both.
  if(NOT TACHYFRAME_SANITIZE)
    set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_compile_options(${sanitizers})
    add_link_options(${sanitizers})
  elseif(NOT (TACHYFRAME_SANITIZE MATCHES "address" AND TACHYFRAME_SANITIZE MATCHES "undefined"))
    message(FATAL_ERROR "TACHYFRAME_FUZZ goes with TACHYFRAME_SANITIZE=address,undefined, not ${TACHYFRAME_SANITIZE}")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link -g)

  function(tachyframe_fuzz_targets)
    include(${PROJECT_SOURCE_DIR}/tests/fuzz/targets.cmake)
    foreach(name IN LISTS tachyframe_fuzz_targets)
      add_executable(${name}_fuzzer ${PROJECT_SOURCE_DIR}/tests/fuzz/${name}/${tachyframe_fuzz_source_${name}})
      target_include_directories(${name}_fuzzer PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz ${PROJECT_SOURCE_DIR}/tests/support)
      target_link_libraries(${name}_fuzzer PRIVATE tachyframe_core)
      target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
      tachyframe_warnings(${name}_fuzzer)
    endforeach()
  endfunction()
  # Defined at the end of the top-level file, once tachyframe_core exists.
  cmake_language(DEFER CALL tachyframe_fuzz_targets)
endif()
