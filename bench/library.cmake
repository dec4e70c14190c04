# The photo library model on a Qt event loop: loading and refreshing a large
# folder, a search keystroke, and thumbnails through the model.
orvel_bench(library_bench ${CMAKE_CURRENT_LIST_DIR}/library_bench.cpp
  ${CMAKE_SOURCE_DIR}/tests/OrvelVideo/render/PhotoFixtures.cpp ${CMAKE_SOURCE_DIR}/tests/support/TempDir.cpp
  DEPS OrvelVideo_library)
