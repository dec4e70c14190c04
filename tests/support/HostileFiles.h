#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvel::test {

// Paths that are not regular files, as a user might pick them or a document
// might name them: a FIFO with no writer (opening it for reading blocks
// without O_NONBLOCK; reading it blocks forever), a device that never ends
// (/dev/zero), a directory, and a symbolic link to each.
struct HostileFile {
    std::string kind;
    std::filesystem::path path;
};

// Made in `folder`, each under a name ending in `extension` (".jpg",
// ".cube", "Settings.json"...) so that readers choosing by name still try.
std::vector<HostileFile> hostileFiles(const std::filesystem::path& folder, const std::string& extension);

// Makes `path` a file of `size` bytes without writing them (sparse), for
// limits far beyond what a test should write.
void makeSparseFile(const std::filesystem::path& path, std::uint64_t size);

// The names in a folder, sorted, to show that nothing was written there.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

// What a write killed between creating its temporary file and the rename
// leaves: a child process makes the temporary beside `destination` as the
// atomic writers do, then is killed. Returns the temporary's name.
std::string temporaryLeftByKilledWrite(const std::filesystem::path& destination);

} // namespace orvel::test
