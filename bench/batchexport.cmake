# Batch export of photographs through the model, from start to the end of
# the run, with the per-photograph open, render and write times and the
# run's peak resident memory.
orvel_bench(batchexport_bench ${CMAKE_CURRENT_LIST_DIR}/batchexport_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render-file/RenderFile.cpp DEPS OrvelVideo_batchexport OrvelVideo_render)
