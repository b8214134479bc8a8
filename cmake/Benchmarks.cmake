find_package(benchmark REQUIRED)
include(${PROJECT_SOURCE_DIR}/tests/support/support.cmake)
add_subdirectory(bench)
