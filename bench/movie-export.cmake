# Movie export: a 4K ProRes clip exported with the film look and plainly
# transcoded, and a 1080p H.264 export, with clips written at start-up by the
# test-movie maker.
include(${CMAKE_SOURCE_DIR}/tests/support/TestMovies.cmake)
orvel_bench(movie_export_bench ${CMAKE_CURRENT_LIST_DIR}/movie_export_bench.cpp
  ${CMAKE_SOURCE_DIR}/bench/render-file/RenderFile.cpp ${CMAKE_SOURCE_DIR}/tests/support/TempDir.cpp
  DEPS OrvelVideo_media orvel_test_movies)
