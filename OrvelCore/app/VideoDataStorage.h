#pragma once

#include <filesystem>
#include <optional>

namespace orvel {

// The start-up step that makes the data directory ready.
namespace VideoDataStorage {

// Written last by a completed migration; its presence means "done".
inline constexpr const char* migrationMarkerName = ".migration-v1-complete";

// Creates `directory` and removes the temporary files killed writes left in
// it (removeStaleTemporaryFiles), then, unless `legacy` is none, names the same folder,
// or the marker shows an earlier run, copies the legacy folder's files into
// it once: sub-folders are merged, a file already present in `directory` is
// kept, symbolic links, hidden entries and special files are not copied, and
// the legacy folder is only read. Every copied file is complete on disk
// before it appears under its name, and the marker is written only after
// every entry succeeded, so an interrupted or failed run leaves no marker and
// the next start carries on where it stopped. Throws FileWriteError or
// FileReadError naming the entry that failed.
void prepare(const std::filesystem::path& directory, const std::optional<std::filesystem::path>& legacy);

} // namespace VideoDataStorage
} // namespace orvel
