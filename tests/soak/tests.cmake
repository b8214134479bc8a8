# One hour of LTC through the processor, faster than real time (a few seconds in a
# release build): dropouts, a level ramp and a timecode jump.
tachyframe_add_test(soak_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SoakTest.cpp
  LABELS soak)
