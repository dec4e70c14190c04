# The photo editor model on a Qt event loop and the real engine: opening a
# photograph, the preview after a slider change, and preset thumbnails.
orvel_bench(editor_bench ${CMAKE_CURRENT_LIST_DIR}/editor_bench.cpp
  ${CMAKE_SOURCE_DIR}/tests/OrvelVideo/render/PhotoFixtures.cpp ${CMAKE_SOURCE_DIR}/tests/support/TempDir.cpp
  DEPS OrvelVideo_photomodel)
