# Fuzz targets of the documents the application reads: recipes, every
# settings and store file, the release manifest with its links, and the URI
# parser. Seeds are the files as this build writes them
# (fuzz_documents_seeds).
orvel_fuzz_seeds(fuzz_documents_seeds ${CMAKE_CURRENT_LIST_DIR}/documents/seeds.cpp
  DEPS OrvelVideo_preferences OrvelVideo_shell)

# Recipes and settings are a few kilobytes as written; 64 KB leaves room for
# any layout of them. The release manifest is bounded by the checker's body
# limit (256 KB); URIs by what a link in it may hold.
foreach(target recipe_json video_settings export_settings video_export_settings video_input_settings
    cache_settings update_preferences installed_release)
  orvel_fuzz(fuzz_${target} ${CMAKE_CURRENT_LIST_DIR}/documents/${target}.cpp
    MAX_LEN 65536 CORPUS fuzz_documents_seeds_corpus DEPS OrvelVideo_preferences OrvelVideo_shell)
endforeach()
orvel_fuzz(fuzz_release_manifest ${CMAKE_CURRENT_LIST_DIR}/documents/release_manifest.cpp
  MAX_LEN 262144 CORPUS fuzz_documents_seeds_corpus DEPS OrvelVideo_shell)
orvel_fuzz(fuzz_uri_reference ${CMAKE_CURRENT_LIST_DIR}/documents/uri_reference.cpp
  MAX_LEN 8192 CORPUS fuzz_documents_seeds_corpus DEPS OrvelCore)
