# Fuzz target of the Film Roll document and looks reader, from a seed corpus
# that fuzz_videomodel_seeds writes into ${ORVEL_FUZZ_CORPUS_DIR}/<target>/.
orvel_fuzz_seeds(fuzz_videomodel_seeds ${CMAKE_CURRENT_LIST_DIR}/videomodel/seeds.cpp
  DEPS OrvelVideo_videomodel_records)
orvel_fuzz(fuzz_film_roll_document ${CMAKE_CURRENT_LIST_DIR}/videomodel/film_roll_document.cpp
  CORPUS fuzz_videomodel_seeds_corpus DEPS OrvelVideo_videomodel_records)
