# The Film Roll timeline's repaint with many clips, and the player's picture
# fitted from a 4K frame.
orvel_bench(timeline_bench ${CMAKE_CURRENT_LIST_DIR}/timeline_bench.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TempDir.cpp DEPS OrvelVideo_videoui)
