/*
 * Turns a tree of PlistValue into binary property list bytes and back. Encoding walks the tree
 * twice: a first pass validates and counts the objects, which fixes the width of a reference, and
 * a second appends them while noting their offsets for the table and trailer. Decoding starts at
 * the end of the file, where the trailer gives the field widths and the table position, and then
 * follows references recursively from the top object. Malformed input ends in a BinaryPlistError
 * instead of a partial result. Writer and Reader hold the state of a single document, so the two
 * entry functions build a fresh one per call.
 */
#include "OrvelVideo/media/BinaryPlist.h"

#include <algorithm>
#include <cstdint>
#include <limits>

// The binary property list layout, as far as this subset uses it:
//
//   "bplist00"
//   objects, each a marker byte (high nibble the type, low nibble the count,
//     0xF meaning that an integer object with the count follows)
//       0x1n  integer of 2^n big-endian bytes (only as a count)
//       0x4n  data, n bytes
//       0x5n  ASCII string, n bytes
//       0xAn  array, n object references
//       0xDn  dictionary, n key references then n value references
//   offset table: one big-endian offset per object, offsetSize bytes each
//   trailer (32 bytes): 6 unused, offsetSize, referenceSize, object count,
//     top object, offset table offset (the last three 8 bytes each)

namespace orvel {
namespace {

constexpr std::string_view magic = "bplist00";
constexpr std::size_t trailerSize = 32;
constexpr int maxDepth = 64;
// Counts decoded visits, not stored objects: an object that is referenced twice is decoded twice.
// Without this limit a tiny file could expand hugely, as 20 nested arrays that each name the next
// one twice stand for over a million objects.
constexpr std::size_t maxDecodedObjects = 65536;

// Being noreturn lets object() end in a failing default case without a return value.
[[noreturn]] void fail(const std::string& why)
{
    throw BinaryPlistError("Not a readable property list: " + why);
}

bool isAscii(std::string_view text)
{
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // as below 0x80.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Does no bounds check, so callers first prove that `size` bytes exist at `at`. Sizes stay at 8 or
// below, since more would shift the leading bytes out of the result. The bytes 01 2C give 300.
std::uint64_t readBigEndian(std::string_view bytes, std::size_t at, std::size_t size)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// ---- writing ----

class Writer {
public:
    std::string encode(const PlistValue& root)
    {
        // Must precede write(), which reserves room for references and so needs their final width.
        count(root);
        referenceSize_ = bytesFor(objectCount_);
        out_ = magic;
        write(root);
        const std::uint64_t tableOffset = out_.size();
        // The table starts after the last object, so a width that holds its own offset holds every
        // object offset too.
        const int offsetSize = bytesFor(tableOffset);
        for (const std::uint64_t offset : offsets_)
            appendBigEndian(offset, offsetSize);
        out_.append(6, '\0');
        out_.push_back(static_cast<char>(offsetSize));
        out_.push_back(static_cast<char>(referenceSize_));
        appendBigEndian(objectCount_, 8);
        // The top object is number 0, because write() numbers the root before anything else. An
        // empty string as root gives 42 bytes in all: the header, the marker 0x50 at offset 8, a
        // one-byte table at offset 9 and the trailer.
        appendBigEndian(0, 8);
        appendBigEndian(tableOffset, 8);
        // Moving the buffer out leaves this Writer spent; the counts and offsets are not reset
        // either.
        return std::move(out_);
    }

private:
    // Yields only 1, 2, 4 or 8, since marker() has to express the width of a count as a power of
    // two.
    static int bytesFor(std::uint64_t value)
    {
        if (value <= 0xFF)
            return 1;
        if (value <= 0xFFFF)
            return 2;
        if (value <= 0xFFFFFFFFu)
            return 4;
        return 8;
    }

    // The total has to equal the number of objects write() emits, as it goes into the trailer and
    // sets the reference width. Keys are added here because each is written as a string object of
    // its own, with repeated keys not shared.
    void count(const PlistValue& value)
    {
        ++objectCount_;
        if (value.kind == PlistValue::Kind::dictionary) {
            // write() sizes the reference table as twice the number of items, so unequal lists
            // would not fit it.
            if (value.keys.size() != value.items.size())
                throw BinaryPlistError("A dictionary needs one value per key");
            objectCount_ += value.keys.size();
        }
        if ((value.kind == PlistValue::Kind::string && !isAscii(value.bytes)) ||
            std::any_of(value.keys.begin(), value.keys.end(),
                        [](std::string_view key) { return !isAscii(key); }))
            throw BinaryPlistError("Property list strings must be ASCII");
        for (const PlistValue& item : value.items)
            count(item);
    }

    void appendBigEndian(std::uint64_t value, int size)
    {
        for (int i = size - 1; i >= 0; --i)
            out_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }

    // Lengths up to 14 fit in the low nibble, as 15 is the sign that a count follows. Data of 300
    // bytes gets 4F, then 11 for a two-byte integer, then 01 2C.
    void marker(int type, std::uint64_t length)
    {
        if (length < 15) {
            out_.push_back(static_cast<char>((type << 4) | static_cast<int>(length)));
            return;
        }
        out_.push_back(static_cast<char>((type << 4) | 0xF));
        const int size = bytesFor(length);
        const int power = size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3;
        out_.push_back(static_cast<char>(0x10 | power));
        appendBigEndian(length, size);
    }

    // Objects are numbered in the order they are written: a container, then
    // (for a dictionary) its keys, then each child with its own subtree.
    std::uint64_t write(const PlistValue& value)
    {
        const std::uint64_t number = offsets_.size();
        // Recorded before the marker is appended, so the index in offsets_ is the object's number
        // and the entry points at its marker.
        offsets_.push_back(out_.size());
        switch (value.kind) {
        case PlistValue::Kind::data:
            marker(0x4, value.bytes.size());
            out_.append(value.bytes);
            break;
        case PlistValue::Kind::string:
            marker(0x5, value.bytes.size());
            out_.append(value.bytes);
            break;
        case PlistValue::Kind::array:
        case PlistValue::Kind::dictionary: {
            const bool dictionary = value.kind == PlistValue::Kind::dictionary;
            marker(dictionary ? 0xD : 0xA, value.items.size());
            const std::size_t table = out_.size();
            const std::size_t references = value.items.size() * (dictionary ? 2 : 1);
            // The children's numbers are known only once they are written, so zeros hold the place
            // and are overwritten below.
            out_.append(references * static_cast<std::size_t>(referenceSize_), '\0');
            std::vector<std::uint64_t> children;
            if (dictionary) {
                for (const std::string_view key : value.keys)
                    children.push_back(write(PlistValue::string(key)));
            }
            for (const PlistValue& item : value.items)
                children.push_back(write(item));
            // Patches by index, not by pointer, because writing the children may have reallocated
            // out_. A root dictionary with two string values has keys 1 and 2 and values 3 and 4,
            // so its references read 01 02 03 04.
            for (std::size_t i = 0; i < children.size(); ++i) {
                for (int b = 0; b < referenceSize_; ++b)
                    out_[table + i * referenceSize_ + b] =
                        static_cast<char>((children[i] >> (8 * (referenceSize_ - 1 - b))) & 0xFF);
            }
            break;
        }
        }
        return number;
    }

    std::string out_;
    std::vector<std::uint64_t> offsets_;
    std::uint64_t objectCount_ = 0;
    int referenceSize_ = 1;
};

// ---- reading ----

class Reader {
public:
    explicit Reader(std::string_view file) : file_(file) {}

    PlistValue decode()
    {
        // The size test also keeps the trailer from overlapping the header and the subtraction
        // below from wrapping.
        if (file_.size() < magic.size() + trailerSize || file_.substr(0, magic.size()) != magic)
            fail("no header or trailer");
        const std::size_t trailer = file_.size() - trailerSize;
        offsetSize_ = static_cast<unsigned char>(file_[trailer + 6]);
        referenceSize_ = static_cast<unsigned char>(file_[trailer + 7]);
        const std::uint64_t objectCount = readBigEndian(file_, trailer + 8, 8);
        const std::uint64_t top = readBigEndian(file_, trailer + 16, 8);
        const std::uint64_t tableOffset = readBigEndian(file_, trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || referenceSize_ < 1 || referenceSize_ > 8)
            fail("bad offset or reference size");
        // Each object takes at least one byte between the header and the
        // table, which bounds the count before anything is multiplied.
        if (tableOffset < magic.size() || tableOffset > trailer || objectCount == 0 ||
            objectCount > tableOffset - magic.size() || objectCount > (trailer - tableOffset) / offsetSize_)
            fail("offset table outside the file");
        if (top >= objectCount)
            fail("top object outside the table");
        objectCount_ = objectCount;
        tableOffset_ = static_cast<std::size_t>(tableOffset);
        // One flag per object; the checks above have already tied this count to the file's size.
        active_.assign(static_cast<std::size_t>(objectCount), false);
        return object(top, 0);
    }

private:
    // Expects a number below objectCount_, which decode() checks for the top object and
    // reference() for the others.
    std::size_t offsetOf(std::uint64_t number) const
    {
        const std::uint64_t offset =
            readBigEndian(file_, tableOffset_ + static_cast<std::size_t>(number) * offsetSize_, offsetSize_);
        if (offset < magic.size() || offset >= tableOffset_)
            fail("object offset outside the object area");
        return static_cast<std::size_t>(offset);
    }

    // The count of the object whose marker is at `at`; moves `at` past it.
    std::uint64_t length(std::size_t& at, int lowNibble) const
    {
        ++at;
        if (lowNibble != 0xF)
            return static_cast<std::uint64_t>(lowNibble);
        if (at >= tableOffset_)
            fail("count outside the object area");
        const int intMarker = static_cast<unsigned char>(file_[at]);
        // An exponent above 3 would mean 16 bytes or more, which the 64-bit result cannot hold.
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3)
            fail("bad count");
        const std::size_t size = std::size_t{1} << (intMarker & 0x0F);
        ++at;
        if (size > tableOffset_ - at)
            fail("count outside the object area");
        const std::uint64_t value = readBigEndian(file_, at, size);
        at += size;
        return value;
    }

    // `count` bytes at `at`, all inside the object area.
    std::string_view span(std::size_t at, std::uint64_t count) const
    {
        // Compares with the space left instead of adding, so a huge count cannot overflow. The
        // subtraction cannot wrap, since offsetOf() and length() leave `at` no further than
        // tableOffset_.
        if (count > tableOffset_ - at)
            fail("object runs past the object area");
        return file_.substr(at, static_cast<std::size_t>(count));
    }

    std::uint64_t reference(std::string_view references, std::size_t index) const
    {
        const std::uint64_t number = readBigEndian(references, index * referenceSize_, referenceSize_);
        if (number >= objectCount_)
            fail("reference outside the table");
        return number;
    }

    std::string_view asciiString(std::uint64_t number)
    {
        // Keys go through object() like other values, so they count towards the limit on decoded
        // objects.
        PlistValue key = object(number, maxDepth);
        if (key.kind != PlistValue::Kind::string)
            fail("dictionary key is not a string");
        return key.bytes;
    }

    PlistValue object(std::uint64_t number, int depth)
    {
        if (depth > maxDepth)
            fail("nested too deeply");
        if (++decoded_ > maxDecodedObjects)
            fail("too many objects");
        // Set only while a container's children are being decoded, so a cycle fails but two
        // containers may share a child.
        if (active_[number])
            fail("object refers to itself");
        std::size_t at = offsetOf(number);
        const int marker = static_cast<unsigned char>(file_[at]);
        const int type = marker >> 4;
        PlistValue value;
        switch (type) {
        case 0x4:
        case 0x5: {
            const std::uint64_t count = length(at, marker & 0x0F);
            value.kind = type == 0x4 ? PlistValue::Kind::data : PlistValue::Kind::string;
            value.bytes = span(at, count);
            if (type == 0x5 && !isAscii(value.bytes))
                fail("string is not ASCII");
            return value;
        }
        case 0xA:
        case 0xD: {
            const bool dictionary = type == 0xD;
            const std::uint64_t count = length(at, marker & 0x0F);
            const std::uint64_t perEntry = static_cast<std::uint64_t>(referenceSize_) * (dictionary ? 2 : 1);
            // Dividing avoids overflow in count * perEntry, and the reserve calls below then stay
            // in proportion to the file.
            if (count > (tableOffset_ - at) / perEntry)
                fail("container runs past the object area");
            const std::string_view references = span(at, count * perEntry);
            const std::size_t entries = static_cast<std::size_t>(count);
            active_[number] = true;
            value.kind = dictionary ? PlistValue::Kind::dictionary : PlistValue::Kind::array;
            if (dictionary) {
                value.keys.reserve(entries);
                for (std::size_t i = 0; i < entries; ++i)
                    value.keys.push_back(asciiString(reference(references, i)));
            }
            value.items.reserve(entries);
            // In a dictionary the value references follow all the key references: with three
            // pairs, keys use 0 to 2 and values 3 to 5.
            for (std::size_t i = 0; i < entries; ++i)
                value.items.push_back(
                    object(reference(references, (dictionary ? entries : 0) + i), depth + 1));
            active_[number] = false;
            return value;
        }
        default:
            fail("unsupported object type");
        }
    }

    std::string_view file_;
    std::size_t offsetSize_ = 0;
    std::size_t referenceSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::size_t tableOffset_ = 0;
    std::size_t decoded_ = 0;
    std::vector<bool> active_;
};

} // namespace

// A missing key and a value that is not a dictionary both give null. With duplicate keys the first
// wins. The pointer refers into `items`, so it lasts only as long as that list is left unchanged.
const PlistValue* PlistValue::find(std::string_view key) const
{
    if (kind != Kind::dictionary)
        return nullptr;
    for (std::size_t i = 0; i < keys.size() && i < items.size(); ++i) {
        if (keys[i] == key)
            return &items[i];
    }
    return nullptr;
}

std::string encodeBinaryPlist(const PlistValue& root)
{
    return Writer().encode(root);
}

PlistValue decodeBinaryPlist(std::string_view file)
{
    return Reader(file).decode();
}

} // namespace orvel
