/*
 * Turns packed colour lookup tables into float arrays and caches them by conversion. A cache miss
 * in table goes through read, which loads the file, and decode, which inflates it and checks the
 * header before copying the entries. The packing functions at the end build the same layout in
 * reverse: a payload first, then its raw DEFLATE stream. One mutex guards the cache and the read
 * counter, while decoding itself works on local data alone.
 */
#include "OrvelVideo/media/TechnicalTables.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/ResourceLocator.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <zlib.h>

namespace orvel {
namespace {

constexpr std::string_view magic = "ORVLUT01";
// 8 bytes of magic, 4 of dimension and six 4-byte floats: 8 + 4 + 24 = 36.
constexpr std::size_t headerSize = 36;
// A packed file is never larger than its payload plus DEFLATE's framing; a
// file beyond this cannot hold a table.
constexpr std::size_t maximumPackedSize =
    maximumTechnicalTablePayload + maximumTechnicalTablePayload / 64 + 4096;

// The whole of a regular file, at most maximumPackedSize bytes.
std::string readPackedFile(const std::filesystem::path& path)
{
    return readFileBytes(path, maximumPackedSize);
}

// Excess length is returned rather than thrown, so that decode can test the magic first and report
// a foreign file as such.
enum class Inflated { complete, tooLong };

// Inflates the raw DEFLATE stream `packed` into `payload`, stopping once the
// payload would pass maximumTechnicalTablePayload bytes. Throws FileReadError
// for a stream that is damaged, ends early or has bytes after its end.
Inflated inflateRaw(const std::filesystem::path& path, std::string_view packed, std::string& payload)
{
    z_stream stream{};
    // Negative window bits select raw DEFLATE, with no zlib header or checksum, and a 32 KiB
    // window. compressRawDeflate uses the same value.
    if (inflateInit2(&stream, -15) != Z_OK)
        throw unreadableFileError(path, "the decompressor could not start");
    // Declared only after a successful start, so the inflate state is released on every return and
    // throw below.
    struct End {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&stream};

    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    std::array<char, 65536> chunk{};
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = chunk.size() - stream.avail_out;
        // The payload is within the limit at the start of each round, so the subtraction cannot
        // wrap. Keeping one byte past the limit leaves the header readable for decode.
        if (payload.size() + produced > maximumTechnicalTablePayload) {
            payload.append(chunk.data(), maximumTechnicalTablePayload + 1 - payload.size());
            return Inflated::tooLong;
        }
        payload.append(chunk.data(), produced);
        if (status == Z_STREAM_END) {
            if (stream.avail_in != 0)
                throw unreadableFileError(path, "it has data after the end of its compressed stream");
            return Inflated::complete;
        }
        if (status == Z_OK)
            continue;
        // The output chunk is emptied every round, so a lack of progress with no input left means
        // the stream stopped before its end marker.
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            throw unreadableFileError(path, "its compressed stream ends early");
        throw unreadableFileError(path, "it is not a raw DEFLATE stream");
    }
}

std::uint32_t readUint32(const std::string& bytes, std::size_t offset)
{
    // Least significant byte first, whatever the host's order: 21 00 00 00 in hex gives 33.
    std::uint32_t value = 0;
    for (int b = 3; b >= 0; --b)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(b)]);
    return value;
}

float readFloat(const std::string& bytes, std::size_t offset)
{
    return std::bit_cast<float>(readUint32(bytes, offset));
}

void appendUint32(std::string& bytes, std::uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        bytes.push_back(static_cast<char>((value >> (8 * b)) & 0xFF));
}

} // namespace

VideoTechnicalLUTs::Table VideoTechnicalLUTs::read(const std::filesystem::path& file)
{
    return decode(readPackedFile(file), file);
}

// `file` only names the source in error messages; nothing is read from it here.
VideoTechnicalLUTs::Table VideoTechnicalLUTs::decode(std::string_view packed,
                                                     const std::filesystem::path& file)
{
    static_assert(std::endian::native == std::endian::little, "table entries are copied as they are stored");
    if (packed.size() > maximumPackedSize)
        throw unreadableFileError(file, "it is too large for a technical lookup table");
    std::string payload;
    const Inflated inflated = inflateRaw(file, packed, payload);

    if (payload.size() < headerSize || std::string_view(payload).substr(0, magic.size()) != magic)
        throw RenderError("Invalid packed technical LUT");
    const std::uint32_t n = readUint32(payload, 8);
    // The range test on n comes before the product, which keeps it small. For n = 33 the payload
    // must be exactly 36 + 16 * 35937 = 575028 bytes.
    if (inflated == Inflated::tooLong || n < 2 || n > 128 ||
        payload.size() != headerSize + std::size_t{16} * n * n * n)
        throw RenderError("Invalid packed LUT dimensions");
    for (int i = 0; i < 6; ++i) {
        // Three minimums of 0 at offsets 12 to 20, then three maximums of 1 at 24 to 32. The
        // comparison is exact, and a NaN fails it too.
        if (readFloat(payload, 12 + 4 * static_cast<std::size_t>(i)) != (i < 3 ? 0.0f : 1.0f))
            throw RenderError("Technical LUT requires normalized input");
    }
    auto data = std::make_shared<std::vector<float>>(std::size_t{4} * n * n * n);
    // The size check above makes this exactly 4 * n^3 floats, so the copy fills the vector and no
    // more.
    std::memcpy(data->data(), payload.data() + headerSize, payload.size() - headerSize);
    return Table{static_cast<int>(n), std::move(data)};
}

VideoTechnicalLUTs& VideoTechnicalLUTs::shared()
{
    // Never deleted, so the tables stay usable while other static objects are destroyed at exit.
    static VideoTechnicalLUTs* const instance = new VideoTechnicalLUTs();
    return *instance;
}

VideoTechnicalLUTs::VideoTechnicalLUTs(std::optional<std::filesystem::path> resourceDirectory)
    : resourceDirectory_(std::move(resourceDirectory))
{
}

VideoTechnicalLUTs::Table VideoTechnicalLUTs::table(VideoLog2Conversion conversion)
{
    // Held through the file read as well, so threads asking for the same table at once load it
    // only once; the others wait.
    std::lock_guard guard(lock_);
    if (const auto found = tables_.find(conversion); found != tables_.end())
        return found->second;
    const std::filesystem::path folder =
        (resourceDirectory_ ? *resourceDirectory_ : orvel::resourceDirectory()) / "TechnicalLUTs";
    // With an error code, a folder that cannot be examined gives false instead of a filesystem
    // exception, and ends in the same RenderError.
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        throw RenderError("Technical LUT resources missing");
    // Counted before the read, so failed attempts count too. A failure caches nothing, and the
    // next call tries the file again.
    ++fileReads_;
    Table loaded = read(folder / (std::string(technicalTable(conversion)) + ".orvellut"));
    tables_.emplace(conversion, loaded);
    return loaded;
}

std::size_t VideoTechnicalLUTs::fileReads() const
{
    std::lock_guard guard(lock_);
    return fileReads_;
}

std::string packTechnicalTablePayload(int dimension, std::span<const float> entries)
{
    const auto n = static_cast<std::size_t>(dimension);
    if (dimension < 2 || dimension > 128 || entries.size() != 4 * n * n * n)
        throw std::invalid_argument(
            "a technical table needs 2 ... 128 points a side and four floats a point");
    std::string bytes(magic);
    appendUint32(bytes, static_cast<std::uint32_t>(dimension));
    for (int i = 0; i < 6; ++i)
        appendUint32(bytes, std::bit_cast<std::uint32_t>(i < 3 ? 0.0f : 1.0f));
    for (float value : entries)
        appendUint32(bytes, std::bit_cast<std::uint32_t>(value));
    return bytes;
}

std::string compressRawDeflate(std::string_view bytes)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("the compressor could not start");
    // The bound covers the worst case, which lets a single deflate call with Z_FINISH complete the
    // stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    const std::size_t written = out.size() - stream.avail_out;
    // Released before the status is tested, so the throw below leaks nothing.
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::runtime_error("the compressor could not finish");
    out.resize(written);
    return out;
}

} // namespace orvel
