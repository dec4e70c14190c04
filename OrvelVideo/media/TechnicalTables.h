#pragma once

#include "OrvelVideo/media/VideoInputSettings.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

// The packed technical lookup tables that take Apple Log 2 footage to
// Rec.709, one per VideoLog2Conversion, read once per process from
// <resource directory>/TechnicalLUTs/<name>.orvellut.
//
// A packed file is a raw DEFLATE stream (no zlib header or checksum) of the
// payload, all numbers little-endian:
//
//   0   8 bytes        the magic "ORVLUT01"
//   8   uint32         N, lattice points per axis, 2 ... 128
//   12  3 x float32    input domain minimum (0, 0, 0)
//   24  3 x float32    input domain maximum (1, 1, 1)
//   36  N^3 x 4 float  output red, green, blue, alpha; red fastest, then green
class VideoTechnicalLUTs {
public:
    struct Table {
        int dimension = 0;
        // N^3 entries of four floats, exactly as stored after the header.
        std::shared_ptr<const std::vector<float>> data;
    };

    // The process-wide cache, made on first use.
    static VideoTechnicalLUTs& shared();

    // An independent, empty cache over `resourceDirectory` (the
    // application's resource directory when none is given).
    explicit VideoTechnicalLUTs(std::optional<std::filesystem::path> resourceDirectory = std::nullopt);

    // The table of a conversion, from the cache or from its file. Throws
    // RenderError "Technical LUT resources missing" when the resource
    // directory has no TechnicalLUTs folder, else read()'s errors; a failure
    // is not remembered. A first load happens under the lock, so callers
    // asking at the same moment wait and share one read.
    Table table(VideoLog2Conversion conversion);

    // How many files this cache has read (successfully or not).
    std::size_t fileReads() const;

    // Reads and checks one packed file. Throws FileReadError when the file is
    // missing, not a regular file, too large, or not a complete raw DEFLATE
    // stream (also with bytes after its end); RenderError "Invalid packed
    // technical LUT" (payload under 36 bytes, wrong magic), "Invalid packed
    // LUT dimensions" (N outside 2 ... 128, a length other than 36 + 16 N^3,
    // or a payload that would exceed the largest table) or "Technical LUT
    // requires normalized input" (domain other than 0 ... 1).
    static Table read(const std::filesystem::path& file);
    // read() on bytes already in memory; `file` names them in the errors.
    static Table decode(std::string_view packed, const std::filesystem::path& file);

private:
    std::optional<std::filesystem::path> resourceDirectory_;
    mutable std::mutex lock_;
    std::map<VideoLog2Conversion, Table> tables_;
    std::size_t fileReads_ = 0;
};

// The largest payload a table may have: 36 + 16 x 128^3 bytes.
inline constexpr std::size_t maximumTechnicalTablePayload = 36 + std::size_t{16} * 128 * 128 * 128;

// The payload of a table with `dimension` points per axis, domain 0 ... 1.
// `entries` holds dimension^3 x 4 floats.
std::string packTechnicalTablePayload(int dimension, std::span<const float> entries);
// A raw DEFLATE stream of `bytes` (the packing of the files).
std::string compressRawDeflate(std::string_view bytes);

} // namespace orvel
