# Fuzz targets of the media readers: the contact-frame cache files (binary
# property lists of PNG frames), the movie atom walker that finds a camera
# log tag, the preset thumbnail JPEG reader, movie inspection and the roll's
# sound. Seeds come from fuzz_media_seeds, which writes a cache record, small
# movies with the test-movie maker and a small thumbnail.
set(ORVEL_FUZZ_CORPUS_DIR ${CMAKE_BINARY_DIR}/fuzz-corpus)
add_executable(fuzz_media_seeds ${CMAKE_CURRENT_LIST_DIR}/media/seeds.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestMovie.cpp)
target_link_libraries(fuzz_media_seeds PRIVATE orvel_options OrvelVideo_media PkgConfig::FFMPEG)
add_custom_command(OUTPUT ${ORVEL_FUZZ_CORPUS_DIR}/media.stamp
  # x265 keeps allocations to the end, which the sanitizer would report.
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:fuzz_media_seeds> ${ORVEL_FUZZ_CORPUS_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${ORVEL_FUZZ_CORPUS_DIR}/media.stamp
  DEPENDS fuzz_media_seeds
  COMMENT "Seed corpus of the media fuzz targets" VERBATIM)
add_custom_target(fuzz_media_corpus DEPENDS ${ORVEL_FUZZ_CORPUS_DIR}/media.stamp)

foreach(target contact_frames movie_atoms preset_thumbnail)
  orvel_fuzz(fuzz_${target} ${CMAKE_CURRENT_LIST_DIR}/media/${target}.cpp DEPS OrvelVideo_media)
  add_dependencies(fuzz_${target} fuzz_media_corpus)
endforeach()

# Movie inspection (demuxing, the poster or the contact strip) and the roll's
# sound (composition, decoding, resampling). A movie of a few frames holds
# every structure the demuxer and decoders know; 256 KB leaves room for
# several tracks of them.
foreach(target movie_inspection roll_audio)
  orvel_fuzz(fuzz_${target} ${CMAKE_CURRENT_LIST_DIR}/media/${target}.cpp MAX_LEN 262144 RSS_LIMIT_MB 4096
    DEPS OrvelVideo_media)
  add_dependencies(fuzz_${target} fuzz_media_corpus)
endforeach()
