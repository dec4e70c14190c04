# The photo canvas painting a 24-megapixel photograph, and one background
# preview of the processed preview store.
orvel_bench(photoui_bench ${CMAKE_CURRENT_LIST_DIR}/photoui_bench.cpp
  ${CMAKE_SOURCE_DIR}/tests/OrvelVideo/render/PhotoFixtures.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TempDir.cpp DEPS OrvelVideo_photoui)
