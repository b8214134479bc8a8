find_package(GTest REQUIRED)
include(GoogleTest)
include(${PROJECT_SOURCE_DIR}/tests/support/support.cmake)
add_subdirectory(tests)
