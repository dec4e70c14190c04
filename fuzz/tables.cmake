# Fuzz targets of the lookup-table readers: ".cube" text, table JSON, Hald PNG
# and profile packages. Each starts from a small seed corpus that
# fuzz_tables_seeds writes into ${ORVEL_FUZZ_CORPUS_DIR}/<target>/.
find_package(ZLIB REQUIRED)
orvel_fuzz_seeds(fuzz_tables_seeds ${CMAKE_CURRENT_LIST_DIR}/tables/seeds.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/PngFixture.cpp DEPS OrvelCore PNG::PNG ZLIB::ZLIB)

# A size-33 ".cube" is about 1 MB of text, the same table as JSON about 1.5 MB;
# a Hald PNG of level 8 (64 points a side) is about 1 MB; a package of three
# size-17 tables about 1 MB.
set(fuzz_cube_reader_max_len 1572864)
set(fuzz_table_json_max_len 2097152)
set(fuzz_hald_png_max_len 1048576)
set(fuzz_profile_package_max_len 2097152)
foreach(target cube_reader table_json hald_png profile_package)
  orvel_fuzz(fuzz_${target} ${CMAKE_CURRENT_LIST_DIR}/tables/${target}.cpp
    MAX_LEN ${fuzz_${target}_max_len} CORPUS fuzz_tables_seeds_corpus DEPS OrvelCore)
endforeach()

# The JSON parser of whole texts against nlohmann's stream parser.
orvel_fuzz(fuzz_json_sax ${CMAKE_CURRENT_LIST_DIR}/tables/json_sax.cpp MAX_LEN 65536
  CORPUS fuzz_tables_seeds_corpus DEPS OrvelCore)
