#pragma once

#include "OrvelCore/support/Sha256.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvel::gpu {

class Device;

// What a built program depends on: the device and the compiler behind it
// (name, vendor, OpenCL and driver versions, platform and its version), the
// source and the build options. Two keys with the same digest stand for
// the same program binary.
struct ProgramBinaryKey {
    std::string device;
    std::string vendor;
    std::string deviceVersion;
    std::string driverVersion;
    std::string platform;
    std::string platformVersion;
    Sha256Digest source{};
    std::string options;

    static ProgramBinaryKey of(const Device& device, std::string_view source, std::string_view options);
    // Every field, each led by its length, under a format tag of its own.
    Sha256Digest digest() const;
};

// One cache entry: a fixed header ("ORVELCLB", format version, the key's
// digest, the binary's length and SHA-256), then the binary. Little-endian.
inline constexpr std::size_t programBinaryHeaderBytes = 8 + 4 + 4 + 32 + 8 + 32;
// Largest binary an entry may hold: a program of every kernel file with its
// compiled work-group functions stays far below.
inline constexpr std::size_t maxProgramBinaryBytes = std::size_t(256) << 20;

std::string encodeProgramBinaryEntry(const Sha256Digest& key, std::string_view binary);
// The binary of `entry` when it is a whole, intact entry for `key`: right
// magic and version, the same key, a length that matches the bytes that
// follow and a binary whose digest matches. Anything else (a truncated or
// damaged file, an entry of another key or format) reads as none.
std::optional<std::string> decodeProgramBinaryEntry(std::string_view entry, const Sha256Digest& key);

// Built program binaries on disk, one file per key digest in one folder,
// so a later process loads them (clCreateProgramWithBinary) instead of
// compiling. Entries are written whole or not at all (a temporary file in
// the folder, then a rename); reading opens regular files only, refuses one
// larger than an entry can be, and treats a damaged entry as missing, so the
// caller builds from source and replaces it.
class ProgramBinaryCache {
public:
    explicit ProgramBinaryCache(std::filesystem::path folder);
    // The application's cache folder (AppIdentity::kernelCacheDirectory).
    static ProgramBinaryCache standard();

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path entryPath(const Sha256Digest& key) const;

    // The stored binary for `key`, or none when there is no intact entry.
    // Never throws.
    std::optional<std::string> load(const Sha256Digest& key) const;
    // Stores `binary` for `key`, creating the folder. Throws FileWriteError
    // (or std::filesystem::filesystem_error for the folder).
    void store(const Sha256Digest& key, std::string_view binary) const;
    // Removes the entry of `key` if there is one. Never throws.
    void remove(const Sha256Digest& key) const;

private:
    std::filesystem::path folder_;
};

} // namespace orvel::gpu
