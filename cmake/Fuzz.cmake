# Fuzz targets (libFuzzer, clang only), built with AddressSanitizer and
# UndefinedBehaviorSanitizer. Everything, JUCE included, is instrumented, so use
# a build directory of its own; scripts/fuzz.sh configures and runs it.
option(TACHYFRAME_FUZZ "Build the libFuzzer targets with ASan and UBSan (clang only)" OFF)

if(TACHYFRAME_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TACHYFRAME_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${sanitizers} -fsanitize=fuzzer-no-link -g)
  add_link_options(${sanitizers})

  function(tachyframe_fuzz_targets)
    add_executable(layout_fuzzer ${PROJECT_SOURCE_DIR}/tests/ui/fuzz/LayoutFuzzer.cpp)
    target_link_libraries(layout_fuzzer PRIVATE tachyframe_core)
    target_link_options(layout_fuzzer PRIVATE -fsanitize=fuzzer)
  endfunction()
  # Defined at the end of the top-level file, once tachyframe_core exists.
  cmake_language(DEFER CALL tachyframe_fuzz_targets)
endif()
