# Fuzz targets of the Film Roll document and looks reader, from a seed corpus
# that fuzz_videomodel_seeds writes into ${ORVEL_FUZZ_CORPUS_DIR}/<target>/.
orvel_fuzz_seeds(fuzz_videomodel_seeds ${CMAKE_CURRENT_LIST_DIR}/videomodel/seeds.cpp
  DEPS OrvelVideo_videomodel_records)
orvel_fuzz(fuzz_film_roll_document ${CMAKE_CURRENT_LIST_DIR}/videomodel/film_roll_document.cpp
  CORPUS fuzz_videomodel_seeds_corpus DEPS OrvelVideo_videomodel_records)
# The document read from its file and the open step after it (each distinct
# movie inspected once, the playhead and the active clip). The largest
# document read is 16 MB; 256 KB holds rolls of hundreds of clips.
orvel_fuzz(fuzz_roll_open ${CMAKE_CURRENT_LIST_DIR}/videomodel/roll_open.cpp MAX_LEN 262144
  CORPUS fuzz_videomodel_seeds_corpus DEPS OrvelVideo_videomodel_records)
