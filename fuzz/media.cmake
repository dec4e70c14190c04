# Fuzz target of the packed technical lookup table reader (raw DEFLATE of a
# binary payload). Its seeds, two small valid tables, are written by
# fuzz_media_seeds into ${ORVEL_FUZZ_CORPUS_DIR}/fuzz_technical_table/.
set(ORVEL_FUZZ_CORPUS_DIR ${CMAKE_BINARY_DIR}/fuzz-corpus)

add_executable(fuzz_media_seeds ${CMAKE_CURRENT_LIST_DIR}/media/seeds.cpp)
target_link_libraries(fuzz_media_seeds PRIVATE orvel_options OrvelVideo_media)
add_custom_command(OUTPUT ${ORVEL_FUZZ_CORPUS_DIR}/media.stamp
  COMMAND fuzz_media_seeds ${ORVEL_FUZZ_CORPUS_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${ORVEL_FUZZ_CORPUS_DIR}/media.stamp
  DEPENDS fuzz_media_seeds
  COMMENT "Seed corpus of the media fuzz targets" VERBATIM)
add_custom_target(fuzz_media_corpus DEPENDS ${ORVEL_FUZZ_CORPUS_DIR}/media.stamp)

orvel_fuzz(fuzz_technical_table ${CMAKE_CURRENT_LIST_DIR}/media/technical_table.cpp DEPS OrvelVideo_media)
add_dependencies(fuzz_technical_table fuzz_media_corpus)
