# The test-movie maker as a library of its own (FFmpeg, no GoogleTest), for
# the tests and the benchmarks; either may include this first.
include_guard(GLOBAL)
add_library(orvel_test_movies STATIC ${CMAKE_CURRENT_LIST_DIR}/TestMovie.cpp)
target_link_libraries(orvel_test_movies PUBLIC orvel_options PkgConfig::FFMPEG)
