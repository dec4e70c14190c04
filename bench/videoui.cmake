# The video window's Files grid: one search keystroke and one repaint of a
# folder of ten thousand clips.
orvel_bench(videoui_bench ${CMAKE_CURRENT_LIST_DIR}/videoui_bench.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TempDir.cpp DEPS OrvelVideo_videoui)
