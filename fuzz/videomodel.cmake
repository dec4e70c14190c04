# Fuzz target of the Film Roll document and looks reader, from a seed corpus
# that fuzz_videomodel_seeds writes into ${ORVEL_FUZZ_CORPUS_DIR}/<target>/.
set(ORVEL_FUZZ_CORPUS_DIR ${CMAKE_BINARY_DIR}/fuzz-corpus)

add_executable(fuzz_videomodel_seeds ${CMAKE_CURRENT_LIST_DIR}/videomodel/seeds.cpp)
target_link_libraries(fuzz_videomodel_seeds PRIVATE orvel_options OrvelVideo_videomodel_records)
add_custom_command(OUTPUT ${ORVEL_FUZZ_CORPUS_DIR}/videomodel.stamp
  COMMAND fuzz_videomodel_seeds ${ORVEL_FUZZ_CORPUS_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${ORVEL_FUZZ_CORPUS_DIR}/videomodel.stamp
  DEPENDS fuzz_videomodel_seeds
  COMMENT "Seed corpus of the Film Roll document fuzz target" VERBATIM)
add_custom_target(fuzz_videomodel_corpus DEPENDS ${ORVEL_FUZZ_CORPUS_DIR}/videomodel.stamp)

orvel_fuzz(fuzz_film_roll_document ${CMAKE_CURRENT_LIST_DIR}/videomodel/film_roll_document.cpp
  DEPS OrvelVideo_videomodel_records)
add_dependencies(fuzz_film_roll_document fuzz_videomodel_corpus)
