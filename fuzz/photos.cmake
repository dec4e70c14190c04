# Fuzz targets of the photograph readers: the four decoders, RAW files
# through LibRaw from memory, format sniffing, the metadata reader, embedded
# previews, the camera's framing tags and embedded ICC profiles. The seeds
# are small pictures the codec libraries write (fuzz_photos_seeds).
orvel_fuzz_seeds(fuzz_photos_seeds ${CMAKE_CURRENT_LIST_DIR}/photos/seeds.cpp
  ${CMAKE_SOURCE_DIR}/tests/OrvelVideo/render/PhotoFixtures.cpp ${CMAKE_SOURCE_DIR}/tests/support/TempDir.cpp
  DEPS OrvelVideo_render)
target_include_directories(fuzz_photos_seeds PRIVATE ${CMAKE_SOURCE_DIR}/tests/OrvelVideo/render)

# Pictures of a few hundred pixels a side hold every structure the decoders
# know (markers, chunks, directories, boxes, tiles, strips); larger inputs
# only slow the fuzzer down. Metadata and profiles are smaller still. A small
# file may declare a picture up to the pixel limit (2 GiB as float RGBA) and
# decode it legitimately, and a single strip may be as large again, so the
# decoders may take three times that.
foreach(target photo_jpeg photo_png photo_tiff photo_heif photo_raw photo_sniff)
  string(REPLACE "photo_" "" source ${target})
  orvel_fuzz(fuzz_${target} ${CMAKE_CURRENT_LIST_DIR}/photos/${source}.cpp
    MAX_LEN 262144 RSS_LIMIT_MB 7168 CORPUS fuzz_photos_seeds_corpus DEPS OrvelVideo_render)
endforeach()
foreach(target photo_metadata embedded_preview camera_crop)
  string(REPLACE "photo_" "" source ${target})
  orvel_fuzz(fuzz_${target} ${CMAKE_CURRENT_LIST_DIR}/photos/${source}.cpp
    MAX_LEN 131072 RSS_LIMIT_MB 5120 CORPUS fuzz_photos_seeds_corpus DEPS OrvelVideo_render)
endforeach()
orvel_fuzz(fuzz_icc_profile ${CMAKE_CURRENT_LIST_DIR}/photos/icc_profile.cpp
  MAX_LEN 65536 CORPUS fuzz_photos_seeds_corpus DEPS OrvelVideo_render)
