# Fuzz target of the packed technical lookup table reader (raw DEFLATE of a
# binary payload). Its seeds, two small valid tables, are written by
# fuzz_camera_seeds into ${ORVEL_FUZZ_CORPUS_DIR}/fuzz_technical_table/.
orvel_fuzz_seeds(fuzz_camera_seeds ${CMAKE_CURRENT_LIST_DIR}/camera/seeds.cpp DEPS OrvelVideo_media)
orvel_fuzz(fuzz_technical_table ${CMAKE_CURRENT_LIST_DIR}/camera/technical_table.cpp CORPUS fuzz_camera_seeds_corpus
  DEPS OrvelVideo_media)
