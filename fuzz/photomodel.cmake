# Fuzz targets of the photo editor's stored files: per-photograph edit
# records and the edited-paths index, image series, recipe projects, preset
# files and the named tool preset catalogue. fuzz_photomodel_seeds writes each a small seed
# corpus with the real writers.
set(ORVEL_FUZZ_CORPUS_DIR ${CMAKE_BINARY_DIR}/fuzz-corpus)

add_executable(fuzz_photomodel_seeds ${CMAKE_CURRENT_LIST_DIR}/photomodel/seeds.cpp)
target_link_libraries(fuzz_photomodel_seeds PRIVATE orvel_options OrvelVideo_photomodel)
add_custom_command(OUTPUT ${ORVEL_FUZZ_CORPUS_DIR}/photomodel.stamp
  COMMAND fuzz_photomodel_seeds ${ORVEL_FUZZ_CORPUS_DIR} ${CMAKE_SOURCE_DIR}/resources/OwnToolPresets.json
  COMMAND ${CMAKE_COMMAND} -E touch ${ORVEL_FUZZ_CORPUS_DIR}/photomodel.stamp
  DEPENDS fuzz_photomodel_seeds ${CMAKE_SOURCE_DIR}/resources/OwnToolPresets.json
  COMMENT "Seed corpus of the photo store fuzz targets" VERBATIM)
add_custom_target(fuzz_photomodel_corpus DEPENDS ${ORVEL_FUZZ_CORPUS_DIR}/photomodel.stamp)

foreach(target image_edit_record image_edit_index image_series recipe_project user_preset tool_presets)
  orvel_fuzz(fuzz_${target} ${CMAKE_CURRENT_LIST_DIR}/photomodel/${target}.cpp DEPS OrvelVideo_photomodel)
  add_dependencies(fuzz_${target} fuzz_photomodel_corpus)
endforeach()
