/*
 * Finds a log identifier by walking a movie's nested atoms down to the first video track's first
 * sample entry, then maps that text to a camera input. Bytes come through a MovieByteReader, and
 * one Walker holds the file size and a count of atoms seen that the whole search shares. Visitors
 * given to children() return true to stop and false to go on. Malformed or unreadable data ends
 * the walk at that level and shows up as an empty result, not an error.
 */
#include "OrvelVideo/media/MovieAtoms.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace orvel {
namespace {

constexpr std::size_t maxAtoms = 65536;
constexpr std::uint64_t maxTextAtom = 1024;
// The visual sample entry's fixed fields after its 8-byte header: reserved,
// data reference index, version, revision, vendor, qualities, width, height,
// resolutions, data size, frame count, compressor name, depth and colour
// table id.
constexpr std::uint64_t visualEntryFields = 78;

struct Atom {
    std::uint64_t payload = 0; // first byte after the header
    std::uint64_t end = 0;     // one past the last byte
    std::array<char, 4> type{};

    bool is(const char* name) const { return std::memcmp(type.data(), name, 4) == 0; }
};

class Walker {
public:
    Walker(std::uint64_t size, const MovieByteReader& read) : size_(size), read_(read) {}

    // The atoms in [begin, end), in order, until `visit` returns true.
    template <class Visit> bool children(std::uint64_t begin, std::uint64_t end, Visit&& visit)
    {
        std::uint64_t at = begin;
        // `begin` must not exceed `end`: the subtraction is unsigned and would wrap to a huge
        // size. Fewer than 8 bytes left cannot hold a header and end the walk.
        while (end - at >= 8) {
            // The count is never reset, so nested and repeated walks draw on one budget and a file
            // of countless tiny atoms still ends the search.
            if (++seen_ > maxAtoms)
                return false;
            Atom atom;
            if (!header(at, end, atom))
                return false;
            if (visit(atom))
                return true;
            // header() accepts no length below 8, so each step moves forward.
            at = atom.end;
        }
        return false;
    }

    std::optional<Atom> child(std::uint64_t begin, std::uint64_t end, const char* type)
    {
        std::optional<Atom> found;
        children(begin, end, [&](const Atom& atom) {
            if (!atom.is(type))
                return false;
            found = atom;
            return true;
        });
        return found;
    }

    bool bytes(std::uint64_t at, std::uint64_t end, char* out, std::size_t count)
    {
        // The order matters: `at > end` is ruled out before the unsigned subtraction. A short read
        // then counts as a failure.
        if (at > end || end - at < count || end > size_)
            return false;
        return read_(at, out, count) == count;
    }

    std::uint64_t size() const { return size_; }

private:
    static std::uint64_t bigEndian(const unsigned char* bytes, int count)
    {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 8) | bytes[i];
        return value;
    }

    bool header(std::uint64_t at, std::uint64_t end, Atom& atom)
    {
        unsigned char raw[16];
        if (!bytes(at, end, reinterpret_cast<char*>(raw), 8))
            return false;
        std::memcpy(atom.type.data(), raw + 4, 4);
        std::uint64_t length = bigEndian(raw, 4);
        std::uint64_t headerSize = 8;
        // A 32-bit length of 1 means that the real length follows in 8 more bytes, which puts the
        // payload at offset 16 instead of 8.
        if (length == 1) {
            if (!bytes(at + 8, end, reinterpret_cast<char*>(raw + 8), 8))
                return false;
            length = bigEndian(raw + 8, 8);
            headerSize = 16;
        } else if (length == 0) {
            length = end - at; // to the end of the parent
        }
        // Comparing with the space left avoids adding an unchecked length to `at`, which could
        // wrap. With 100 bytes left, a length of 101 is refused.
        if (length < headerSize || length > end - at)
            return false;
        atom.payload = at + headerSize;
        atom.end = at + length;
        return true;
    }

    std::uint64_t size_;
    const MovieByteReader& read_;
    std::size_t seen_ = 0;
};

bool isKnownBinaryAtom(const Atom& atom)
{
    // Skipped by type, because a binary payload could happen to consist of printable bytes and
    // pass for a text.
    static constexpr const char* binary[] = {"avcC", "hvcC", "colr", "pasp", "btrt", "fiel", "gama",
                                             "clap", "esds", "dvcC", "dvvC", "mdcv", "clli", "glbl"};
    return std::any_of(std::begin(binary), std::end(binary), [&](const char* type) { return atom.is(type); });
}

std::optional<std::string> identifierText(std::string payload)
{
    // Four zero bytes, then "apple-log" and one more zero byte give "apple-log". An all-zero
    // payload ends up empty and is refused.
    if (payload.size() >= 4 && payload.compare(0, 4, std::string(4, '\0')) == 0)
        payload.erase(0, 4);
    while (!payload.empty() && payload.back() == '\0')
        payload.pop_back();
    if (payload.empty() ||
        !std::all_of(payload.begin(), payload.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }))
        return std::nullopt;
    return payload;
}

bool isVideoTrack(Walker& walker, const Atom& mdia)
{
    const auto hdlr = walker.child(mdia.payload, mdia.end, "hdlr");
    char handler[4];
    // Version and flags, a predefined field, then the handler type.
    return hdlr && walker.bytes(hdlr->payload + 8, hdlr->end, handler, 4) &&
           std::memcmp(handler, "vide", 4) == 0;
}

std::optional<std::string> firstEntryText(Walker& walker, const Atom& stsd)
{
    // Version and flags, the entry count, then the first entry.
    char count[4];
    // The count's value is not used; the successful read proves that payload + 8 does not pass the
    // end, as children() needs.
    if (!walker.bytes(stsd.payload + 4, stsd.end, count, 4))
        return std::nullopt;
    std::optional<Atom> entry;
    walker.children(stsd.payload + 8, stsd.end, [&](const Atom& atom) {
        entry = atom;
        return true;
    });
    if (!entry || entry->end - entry->payload < visualEntryFields)
        return std::nullopt;
    std::uint64_t childrenStart = entry->payload + visualEntryFields;
    // The colour table id is the last two of the 78 fixed bytes, hence the step back by 2.
    unsigned char tableId[2];
    if (!walker.bytes(childrenStart - 2, entry->end, reinterpret_cast<char*>(tableId), 2))
        return std::nullopt;
    if (tableId[0] == 0 && tableId[1] == 0) {
        // A colour table follows: seed, flags, size (entries - 1), then
        // eight bytes per entry.
        unsigned char table[8];
        if (!walker.bytes(childrenStart, entry->end, reinterpret_cast<char*>(table), 8))
            return std::nullopt;
        // The stored size is one less than the entry count: 255 means 256 entries, so 8 + 8 * 256
        // = 2,056 bytes are skipped.
        const std::uint64_t entries = ((std::uint64_t{table[6]} << 8) | table[7]) + 1;
        childrenStart += 8 + 8 * entries;
        if (childrenStart > entry->end)
            return std::nullopt;
    }
    std::optional<std::string> text;
    walker.children(childrenStart, entry->end, [&](const Atom& atom) {
        const std::uint64_t length = atom.end - atom.payload;
        // The length limit comes before the allocation, so a huge atom never becomes a huge
        // string.
        if (isKnownBinaryAtom(atom) || length == 0 || length > maxTextAtom)
            return false;
        std::string payload(static_cast<std::size_t>(length), '\0');
        if (!walker.bytes(atom.payload, atom.end, payload.data(), payload.size()))
            return false;
        text = identifierText(std::move(payload));
        return text.has_value();
    });
    return text;
}

} // namespace

std::optional<std::string> sampleEntryLogText(std::uint64_t fileSize, const MovieByteReader& read)
{
    Walker walker(fileSize, read);
    const auto moov = walker.child(0, fileSize, "moov");
    if (!moov)
        return std::nullopt;
    std::optional<std::string> text;
    walker.children(moov->payload, moov->end, [&](const Atom& trak) {
        if (!trak.is("trak"))
            return false;
        const auto mdia = walker.child(trak.payload, trak.end, "mdia");
        if (!mdia || !isVideoTrack(walker, *mdia))
            return false;
        // The first video track decides, whatever it holds.
        const auto minf = walker.child(mdia->payload, mdia->end, "minf");
        const auto stbl = minf ? walker.child(minf->payload, minf->end, "stbl") : std::nullopt;
        const auto stsd = stbl ? walker.child(stbl->payload, stbl->end, "stsd") : std::nullopt;
        if (stsd)
            text = firstEntryText(walker, *stsd);
        return true;
    });
    return text;
}

std::optional<std::string> sampleEntryLogText(std::string_view file)
{
    const MovieByteReader read = [file](std::uint64_t offset, char* out, std::size_t size) -> std::size_t {
        if (offset >= file.size())
            return 0;
        // At most what is left is copied: 8 bytes asked for at offset 96 of 100 give 4. The test
        // above keeps the subtraction from wrapping.
        const std::size_t count = std::min<std::uint64_t>(size, file.size() - offset);
        std::memcpy(out, file.data() + offset, count);
        return count;
    };
    return sampleEntryLogText(file.size(), read);
}

VideoInput cameraInputFromLogText(const std::optional<std::string>& text)
{
    if (!text)
        return VideoInput::rec709;
    // Tested first, so a text holding both names is Apple Log 2. The match is case-sensitive.
    if (text->find("apple-wide-gamut") != std::string::npos)
        return VideoInput::appleLog2;
    if (text->find("apple-log") != std::string::npos)
        return VideoInput::appleLog;
    return VideoInput::rec709;
}

} // namespace orvel
