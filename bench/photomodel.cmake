# The photo editor's stores: preset reload at start-up, edit saves and loads.
orvel_bench(photomodel_bench ${CMAKE_CURRENT_LIST_DIR}/photomodel_bench.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TempDir.cpp DEPS OrvelVideo_photomodel)
