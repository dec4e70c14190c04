#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvel {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);
// Digest of a whole file, read in chunks; throws std::runtime_error when unreadable.
Sha256Digest sha256OfFile(const std::filesystem::path& path);
// Lower-case hexadecimal text of a digest (64 characters).
std::string hexString(const Sha256Digest& digest);

} // namespace orvel
