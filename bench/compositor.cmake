# Roll frames: the segment frame source on 3840 x 2160 movies written at
# start-up by the test-movie maker, and the frame compositor against the
# render engine alone, on the default OpenCL device.
include(${CMAKE_SOURCE_DIR}/tests/support/TestMovies.cmake)
orvel_bench(compositor_bench ${CMAKE_CURRENT_LIST_DIR}/compositor_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render-file/RenderFile.cpp DEPS OrvelVideo_media orvel_test_movies)
