# The export preview and the preset thumbnails on the default OpenCL device,
# with the example look of orvel-render-file and a movie written at start-up
# by the test-movie maker.
include(${CMAKE_SOURCE_DIR}/tests/support/TestMovies.cmake)
orvel_bench(preview_bench ${CMAKE_CURRENT_LIST_DIR}/preview_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render-file/RenderFile.cpp DEPS OrvelVideo_media orvel_test_movies)
