#pragma once

// Readers of the kernel's small text files (/proc, /sys) shared by the
// watching and monitoring services.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::systemfiles {

// The whole file, or none when it cannot be opened or read. Works for proc
// files, which report a size of zero.
std::optional<std::string> read(const std::filesystem::path& path);

// The lines of a text, without their line breaks.
std::vector<std::string_view> lines(std::string_view text);

// One line of /proc/<pid>/mountinfo.
struct MountEntry {
    std::string mountID;
    std::string mountPoint; // octal escapes (\040 for a space) decoded
    std::string fileSystemType;
};

// The entries of a mountinfo text in table order; malformed lines are skipped.
std::vector<MountEntry> parseMountTable(std::string_view text);

// The value after `key` in lines of "key value" or "key: value kB" form, or
// none when the key is missing or its value is not a whole number.
std::optional<std::uint64_t> numberAfterKey(std::string_view text, std::string_view key);

} // namespace orvel::systemfiles
