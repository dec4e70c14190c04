# Fuzz targets of what the application reads of the user's folders at start:
# "user-dirs.dirs" (the desktop's named folders) and the older data folder
# that the first start copies into the data directory. Seeds come from
# fuzz_folders_seeds.
orvel_fuzz_seeds(fuzz_folders_seeds ${CMAKE_CURRENT_LIST_DIR}/folders/seeds.cpp DEPS OrvelCore)

# The file holds a handful of assignments and is read up to 64 KB.
orvel_fuzz(fuzz_user_dirs ${CMAKE_CURRENT_LIST_DIR}/folders/user_dirs.cpp MAX_LEN 65536
  CORPUS fuzz_folders_seeds_corpus DEPS OrvelCore)
# Up to 24 entries of a tree; a few kilobytes describe any of them.
orvel_fuzz(fuzz_legacy_migration ${CMAKE_CURRENT_LIST_DIR}/folders/legacy_migration.cpp MAX_LEN 4096
  CORPUS fuzz_folders_seeds_corpus DEPS OrvelCore)
