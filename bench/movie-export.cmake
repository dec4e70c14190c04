# Movie export: 1080p H.264 and 4K ProRes clips exported with the film look
# and with the default recipe (beside ffmpeg), the stages alone, a plain
# transcode, and ten exports of a mixed roll with their resident memory;
# clips written at start-up by the test-movie maker.
include(${CMAKE_SOURCE_DIR}/tests/support/TestMovies.cmake)
orvel_bench(movie_export_bench ${CMAKE_CURRENT_LIST_DIR}/movie_export_bench.cpp
  ${CMAKE_SOURCE_DIR}/bench/render-file/RenderFile.cpp
  DEPS OrvelVideo_media orvel_test_movies)
