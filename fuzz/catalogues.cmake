# Fuzz targets of the catalogues the application reads at start: the native
# profile catalog, the damage catalog and storage manifest, the overscan
# geometry and the Cineon curve (a user can damage an installed copy). The
# seeds are the catalogues this build's generators wrote.
orvel_fuzz_seeds(fuzz_catalogues_seeds ${CMAKE_CURRENT_LIST_DIR}/catalogues/seeds.cpp
  ARGS ${ORVEL_RESOURCE_BUILD_DIR} DEPS OrvelCore)
add_dependencies(fuzz_catalogues_seeds_corpus orvel_resources)

# The damage catalog and manifest are about 50 KB as generated, the overscan
# geometry 5 KB, the curve 260 bytes; each limit leaves room for several times
# that.
foreach(target damage_catalog damage_manifest)
  orvel_fuzz(fuzz_${target} ${CMAKE_CURRENT_LIST_DIR}/catalogues/${target}.cpp
    MAX_LEN 262144 CORPUS fuzz_catalogues_seeds_corpus DEPS OrvelCore)
endforeach()
foreach(target overscan_geometry profile_catalog)
  orvel_fuzz(fuzz_${target} ${CMAKE_CURRENT_LIST_DIR}/catalogues/${target}.cpp
    MAX_LEN 65536 CORPUS fuzz_catalogues_seeds_corpus DEPS OrvelCore)
endforeach()
orvel_fuzz(fuzz_cineon_curve ${CMAKE_CURRENT_LIST_DIR}/catalogues/cineon_curve.cpp
  MAX_LEN 1024 CORPUS fuzz_catalogues_seeds_corpus DEPS OrvelCore)
