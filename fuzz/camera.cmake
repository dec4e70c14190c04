# Fuzz target of the packed technical lookup table reader (raw DEFLATE of a
# binary payload). Its seeds, two small valid tables, are written by
# fuzz_camera_seeds into ${ORVEL_FUZZ_CORPUS_DIR}/fuzz_technical_table/.
set(ORVEL_FUZZ_CORPUS_DIR ${CMAKE_BINARY_DIR}/fuzz-corpus)

add_executable(fuzz_camera_seeds ${CMAKE_CURRENT_LIST_DIR}/camera/seeds.cpp)
target_link_libraries(fuzz_camera_seeds PRIVATE orvel_options OrvelVideo_media)
add_custom_command(OUTPUT ${ORVEL_FUZZ_CORPUS_DIR}/camera.stamp
  COMMAND fuzz_camera_seeds ${ORVEL_FUZZ_CORPUS_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${ORVEL_FUZZ_CORPUS_DIR}/camera.stamp
  DEPENDS fuzz_camera_seeds
  COMMENT "Seed corpus of the technical table fuzz target" VERBATIM)
add_custom_target(fuzz_camera_corpus DEPENDS ${ORVEL_FUZZ_CORPUS_DIR}/camera.stamp)

orvel_fuzz(fuzz_technical_table ${CMAKE_CURRENT_LIST_DIR}/camera/technical_table.cpp DEPS OrvelVideo_media)
add_dependencies(fuzz_technical_table fuzz_camera_corpus)
