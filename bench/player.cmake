# The preview player: its pipeline unpaced and at real-time pacing, and its
# exact seeks and frame steps, on 1080p H.264 movies written at start-up.
include(${CMAKE_SOURCE_DIR}/tests/support/TestMovies.cmake)
orvel_bench(player_bench ${CMAKE_CURRENT_LIST_DIR}/player_bench.cpp
  ${CMAKE_SOURCE_DIR}/bench/render-file/RenderFile.cpp ${CMAKE_SOURCE_DIR}/tests/support/TempDir.cpp
  DEPS OrvelVideo_player orvel_test_movies)
