# Compiler warnings for our own targets: JUCE's recommended set (gcc and clang), the
# same for the program, the tests, the fuzzers and the benchmarks. Warnings stay
# warnings, not errors.
#
# The JUCE module library (tachyframe_juce) is never given these: it keeps the flags
# it has always had, so the compiler cache goes on serving it.
#
#   tachyframe_warnings(<target>)   call once where the target is defined
function(tachyframe_warnings target)
  if(target STREQUAL "tachyframe_juce")
    message(FATAL_ERROR "tachyframe_warnings: the JUCE module library keeps its own flags")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()   # nothing is compiled for it; its users get their own warnings
  endif()
  target_link_libraries(${target} PRIVATE juce::juce_recommended_warning_flags)
endfunction()
