/*
 * Files compiled program binaries on disk under a SHA-256 digest of everything that went into the
 * build. Storing wraps the binary in an 88-byte header and writes it to a file named after the key
 * digest; loading reads that file back and returns the binary only if the header checks pass.
 * Encoder and decoder share one fixed layout, so a change to either needs the same change in the
 * other and a new entryVersion. The cache object holds only its folder path.
 */
#include "OrvelCore/gpu/ProgramBinaryCache.h"

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/gpu/Device.h"
#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/FileRead.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace orvel::gpu {

namespace {

// Must stay eight characters long, because the decoder compares eight bytes here and reads the
// version at offset 8.
constexpr std::string_view entryMagic = "ORVELCLB";
constexpr std::uint32_t entryVersion = 1;
// Changes whenever what goes into a key changes, so old entries stop matching.
constexpr std::string_view keyFormat = "orvel-program-binary-key 1";

// Shifting rather than copying memory fixes the byte order on every host: 1 in 4 bytes is 01 00 00
// 00.
void appendNumber(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xffu));
}

// Does no bounds check, so the caller must have proved that at + bytes fits. The cast to unsigned
// char keeps bytes from 0x80 up from being sign-extended into the higher ones.
std::uint64_t readNumber(std::string_view in, std::size_t at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= std::uint64_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return value;
}

// The length prefix keeps neighbouring fields apart: "ab" then "c" gives other bytes than "a" then
// "bc".
void appendField(std::string& out, std::string_view field)
{
    appendNumber(out, field.size(), 8);
    out.append(field);
}

// The view borrows the digest's memory, so a temporary digest may only be used within the same
// full expression.
std::string_view digestBytes(const Sha256Digest& digest)
{
    return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

} // namespace

ProgramBinaryKey ProgramBinaryKey::of(const Device& device, std::string_view source, std::string_view options)
{
    ProgramBinaryKey key;
    key.device = device.name();
    key.vendor = device.vendor();
    key.deviceVersion = device.deviceVersion();
    // A driver update changes the digest, so binaries made by the old driver are no longer found.
    key.driverVersion = device.driverVersion();
    key.platform = device.platformName();
    key.platformVersion = device.platformVersion();
    key.source = sha256(source);
    key.options = std::string(options);
    return key;
}

Sha256Digest ProgramBinaryKey::digest() const
{
    std::string text;
    for (std::string_view field :
         {keyFormat, std::string_view(device), std::string_view(vendor), std::string_view(deviceVersion),
          std::string_view(driverVersion), std::string_view(platform), std::string_view(platformVersion),
          digestBytes(source), std::string_view(options)})
        appendField(text, field);
    return sha256(text);
}

std::string encodeProgramBinaryEntry(const Sha256Digest& key, std::string_view binary)
{
    std::string entry;
    entry.reserve(programBinaryHeaderBytes + binary.size());
    entry.append(entryMagic);
    appendNumber(entry, entryVersion, 4);
    appendNumber(entry, 0, 4);
    entry.append(digestBytes(key));
    appendNumber(entry, binary.size(), 8);
    entry.append(digestBytes(sha256(binary)));
    entry.append(binary);
    return entry;
}

std::optional<std::string> decodeProgramBinaryEntry(std::string_view entry, const Sha256Digest& key)
{
    // The size test comes first because the fixed-offset reads below, and the subtraction from
    // entry.size(), rely on it.
    if (entry.size() < programBinaryHeaderBytes || entry.substr(0, 8) != entryMagic)
        return std::nullopt;
    if (readNumber(entry, 8, 4) != entryVersion || readNumber(entry, 12, 4) != 0)
        return std::nullopt;
    if (entry.substr(16, 32) != digestBytes(key))
        return std::nullopt;
    const std::uint64_t length = readNumber(entry, 48, 8);
    // An entry with an empty binary is refused here, although the encoder would write one.
    if (length == 0 || length > maxProgramBinaryBytes || length != entry.size() - programBinaryHeaderBytes)
        return std::nullopt;
    const std::string_view binary = entry.substr(programBinaryHeaderBytes);
    if (entry.substr(56, 32) != digestBytes(sha256(binary)))
        return std::nullopt;
    return std::string(binary);
}

ProgramBinaryCache::ProgramBinaryCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

ProgramBinaryCache ProgramBinaryCache::standard()
{
    return ProgramBinaryCache(AppIdentity::kernelCacheDirectory());
}

std::filesystem::path ProgramBinaryCache::entryPath(const Sha256Digest& key) const
{
    return folder_ / (hexString(key) + ".clbin");
}

std::optional<std::string> ProgramBinaryCache::load(const Sha256Digest& key) const
{
    try {
        const std::string entry =
            readFileBytes(entryPath(key), programBinaryHeaderBytes + maxProgramBinaryBytes);
        return decodeProgramBinaryEntry(entry, key);
    } catch (const std::exception&) {
        return std::nullopt; // missing, not a regular file, too large or unreadable
    }
}

void ProgramBinaryCache::store(const Sha256Digest& key, std::string_view binary) const
{
    std::filesystem::create_directories(folder_);
    writeFileAtomically(entryPath(key), encodeProgramBinaryEntry(key, binary), ReplacePolicy::replace);
}

void ProgramBinaryCache::remove(const Sha256Digest& key) const
{
    // With an error_code, a failed removal is dropped instead of thrown.
    std::error_code ignored;
    std::filesystem::remove(entryPath(key), ignored);
}

} // namespace orvel::gpu
