# Fuzz targets of the lookup-table readers: ".cube" text, table JSON, Hald PNG
# and profile packages. Each starts from a small seed corpus that
# fuzz_tables_seeds writes into ${ORVEL_FUZZ_CORPUS_DIR}/<target>/.
set(ORVEL_FUZZ_CORPUS_DIR ${CMAKE_BINARY_DIR}/fuzz-corpus)

add_executable(fuzz_tables_seeds ${CMAKE_CURRENT_LIST_DIR}/tables/seeds.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/PngFixture.cpp)
find_package(ZLIB REQUIRED)
target_link_libraries(fuzz_tables_seeds PRIVATE orvel_options OrvelCore PNG::PNG ZLIB::ZLIB)
add_custom_command(OUTPUT ${ORVEL_FUZZ_CORPUS_DIR}/tables.stamp
  COMMAND fuzz_tables_seeds ${ORVEL_FUZZ_CORPUS_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${ORVEL_FUZZ_CORPUS_DIR}/tables.stamp
  DEPENDS fuzz_tables_seeds
  COMMENT "Seed corpus of the table fuzz targets" VERBATIM)
add_custom_target(fuzz_tables_corpus DEPENDS ${ORVEL_FUZZ_CORPUS_DIR}/tables.stamp)

foreach(target cube_reader table_json hald_png profile_package)
  orvel_fuzz(fuzz_${target} ${CMAKE_CURRENT_LIST_DIR}/tables/${target}.cpp DEPS OrvelCore)
  add_dependencies(fuzz_${target} fuzz_tables_corpus)
endforeach()
