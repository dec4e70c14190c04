/*
 * Checks the binary property list reader and writer from two sides. Python's plistlib reads a file
 * written here and writes one that is read back, which proves the format against another
 * implementation. Then a small file assembled byte by byte is decoded once intact and many times
 * with one thing broken, and each broken form must raise BinaryPlistError rather than crash, hang
 * or return a value. Handmade builds those files, and framesFile gives the intact one that most
 * cases start from.
 */
#include "OrvelVideo/media/BinaryPlist.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using orvel::BinaryPlistError;
using orvel::PlistValue;
using orvel::test::TempDir;

namespace {

// Runs python3 on `script` with the folder as its only argument; gives its
// exit status.
int runPython(const TempDir& dir, const std::string& script)
{
    orvel::test::writeFile(dir / "check.py", script);
    // The quotes keep a path with spaces together as one argument.
    const std::string command = "python3 '" + (dir / "check.py").string() + "' '" + dir.path().string() + "'";
    // Compare the result with 0 only: that means the script ran to its end. A failed assert in the
    // script ends Python with a nonzero status.
    return std::system(command.c_str());
}

// A file laid out by hand: the objects in order, a table of their offsets
// and a trailer, each field given so that a test can break it.
struct Handmade {
    std::vector<std::string> objects;
    int offsetSize = 1;
    int referenceSize = 1;
    std::uint64_t top = 0;
    // Left empty, this and the table offset are filled in with the true values by bytes(). A test
    // sets one only to make the trailer lie.
    std::optional<std::uint64_t> objectCount;
    std::optional<std::uint64_t> tableOffset;
    std::vector<std::uint64_t> offsetOverrides; // replace the first offsets

    // Lays out header, objects, offset table and trailer in that order. The header takes 8 bytes,
    // so the first object starts at offset 8; for framesFile the offsets are 8, 11, 18 and 20 and
    // the table starts at 23.
    std::string bytes() const
    {
        std::string out = "bplist00";
        std::vector<std::uint64_t> offsets;
        for (const std::string& object : objects) {
            offsets.push_back(out.size());
            out += object;
        }
        // There must be no more overrides than objects, as the index goes straight into the
        // offsets.
        for (std::size_t i = 0; i < offsetOverrides.size(); ++i)
            offsets[i] = offsetOverrides[i];
        // Taken before the table is appended, since the trailer has to name the table's first
        // byte.
        const std::uint64_t table = out.size();
        for (const std::uint64_t offset : offsets)
            append(out, offset, offsetSize);
        // The trailer is 32 bytes: these six, two one-byte sizes and three numbers of eight bytes
        // each.
        out.append(6, '\0');
        out.push_back(static_cast<char>(offsetSize));
        out.push_back(static_cast<char>(referenceSize));
        append(out, objectCount.value_or(objects.size()), 8);
        append(out, top, 8);
        append(out, tableOffset.value_or(table), 8);
        return out;
    }

    // Writes the number with its highest byte first: 0x0102 in two bytes gives 01 02. Bits that
    // don't fit in the size are dropped, so a one-byte offset must stay below 256.
    static void append(std::string& out, std::uint64_t value, int size)
    {
        for (int i = size - 1; i >= 0; --i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
};

std::string bytesOf(std::initializer_list<int> values)
{
    std::string out;
    for (const int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// {"frames": [data "ab"]}: dictionary, key, array, data.
Handmade framesFile()
{
    Handmade file;
    // The numbers after a marker are indices into this list: the dictionary names key 1 and value
    // 2, and the array names object 3. The literals are split after the marker because a hex
    // escape would otherwise swallow the letters f, a and b that follow it.
    file.objects = {bytesOf({0xD1, 1, 2}),
                    "\x56"
                    "frames",
                    bytesOf({0xA1, 3}),
                    "\x42"
                    "ab"};
    return file;
}

} // namespace

TEST(BinaryPlist, PythonReadsOursAndWeReadPythons)
{
    TempDir dir;
    // Sizes that need one, two and four byte counts, and enough objects for
    // two-byte references.
    const std::string small = "png";
    const std::string medium(300, 'm');
    const std::string large(70000, 'l');
    std::vector<PlistValue> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(PlistValue::data(small));
    PlistValue root;
    root.kind = PlistValue::Kind::dictionary;
    // Keys and items run in parallel: the item at an index belongs to the key at the same index,
    // so both lists need the same length and order.
    root.keys = {"frames", "many", "name"};
    root.items = {
        PlistValue::array({PlistValue::data(small), PlistValue::data(medium), PlistValue::data(large)}),
        PlistValue::array(many), PlistValue::string("contact frames")};
    orvel::test::writeFile(dir / "ours.plist", orvel::encodeBinaryPlist(root));

    // This has to be fatal, because the script writes theirs.plist only after its checks of our
    // file have passed, and the next step reads that file.
    ASSERT_EQ(runPython(dir, R"(
import plistlib, sys, os
d = sys.argv[1]
with open(os.path.join(d, 'ours.plist'), 'rb') as f:
    value = plistlib.load(f, fmt=plistlib.FMT_BINARY)
assert value['frames'] == [b'png', b'm' * 300, b'l' * 70000], 'frames'
assert value['many'] == [b'png'] * 300, 'many'
assert value['name'] == 'contact frames', 'name'
frames = [bytes([i]) * (i * 40) for i in range(1, 9)]
with open(os.path.join(d, 'theirs.plist'), 'wb') as f:
    plistlib.dump({'frames': frames, 'other': 'x'}, f, fmt=plistlib.FMT_BINARY)
)"),
              0);

    const std::string theirs = orvel::test::readFile(dir / "theirs.plist");
    const PlistValue read = orvel::decodeBinaryPlist(theirs);
    const PlistValue* frames = read.find("frames");
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(frames->kind, PlistValue::Kind::array);
    ASSERT_EQ(frames->items.size(), 8u);
    // Frame i is i * 40 bytes of value i, so the lengths run from 40 to 320 and pass 255 at the
    // seventh, where the count no longer fits in one byte.
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(frames->items[i - 1].kind, PlistValue::Kind::data);
        EXPECT_EQ(frames->items[i - 1].bytes,
                  std::string(static_cast<std::size_t>(i * 40), static_cast<char>(i)));
    }
    EXPECT_EQ(read.find("other")->bytes, "x");

    // And ours reads back the same.
    const std::string again = orvel::encodeBinaryPlist(root);
    const PlistValue back = orvel::decodeBinaryPlist(again);
    // The position matters here: the third frame must still be the large one, so order survives
    // along with content.
    EXPECT_EQ(back.find("frames")->items[2].bytes, large);
    EXPECT_EQ(back.find("many")->items.size(), 300u);
}

TEST(BinaryPlist, HandmadeLayoutReadsAndCraftedFilesAreRefused)
{
    // The untouched layout must decode first. Otherwise the refusals below could come from a
    // mistake in Handmade and not from the field each case breaks.
    const std::string goodBytes = framesFile().bytes();
    const PlistValue good = orvel::decodeBinaryPlist(goodBytes);
    ASSERT_NE(good.find("frames"), nullptr);
    ASSERT_EQ(good.find("frames")->items.at(0).bytes, "ab");

    std::vector<std::pair<const char*, Handmade>> crafted;
    {
        Handmade file = framesFile();
        file.objects[2] = bytesOf({0xA1, 2}); // the array refers to itself
        crafted.push_back({"self reference", file});
    }
    {
        Handmade file;
        // Object 0 holds object 1, which holds object 0 again, so comparing an array's references
        // with its own index isn't enough.
        file.objects = {bytesOf({0xA1, 1}), bytesOf({0xA1, 0})};
        crafted.push_back({"two-object cycle", file});
    }
    {
        Handmade file = framesFile();
        // The count is stored as an eight-byte integer, 2^63 - 1. Added to a position in the file
        // it passes the signed range, so the reader has to compare it with the bytes that are
        // left.
        file.objects[3] = bytesOf({0x4F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        crafted.push_back({"huge data count", file});
    }
    {
        Handmade file = framesFile();
        file.objects[2] = bytesOf({0xAF, 0x13, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 3});
        crafted.push_back({"huge array count", file});
    }
    {
        Handmade file = framesFile();
        // Four objects make 0 to 3 the valid references.
        file.objects[2] = bytesOf({0xA1, 9});
        crafted.push_back({"reference outside the table", file});
    }
    {
        Handmade file = framesFile();
        // The top object now points at the header and the key at 200, while the whole file has
        // only 59 bytes.
        file.offsetOverrides = {0, 200};
        crafted.push_back({"offset outside the file", file});
    }
    {
        Handmade file = framesFile();
        // This is 2^64 - 1. Added to the table's start at 23 it wraps round to 22, which looks
        // like a valid end of the table.
        file.objectCount = ~std::uint64_t{0};
        crafted.push_back({"huge object count", file});
    }
    {
        Handmade file = framesFile();
        file.tableOffset = ~std::uint64_t{0} - 4;
        crafted.push_back({"table offset beyond the file", file});
    }
    {
        Handmade file = framesFile();
        // One past the last index, to catch a comparison that is off by one.
        file.top = 4;
        crafted.push_back({"top object outside the table", file});
    }
    {
        Handmade file = framesFile();
        file.referenceSize = 0;
        crafted.push_back({"reference size 0", file});
    }
    {
        Handmade file = framesFile();
        file.objects[1] = bytesOf({0x10, 5});
        crafted.push_back({"integer key", file});
    }
    {
        Handmade file = framesFile();
        // The marker still announces six bytes and six follow, as the accented letter takes two.
        // Only the content is wrong, not the length.
        file.objects[1] = "\x56"
                          "fr\xC3\xA9me";
        crafted.push_back({"key that is not ASCII", file});
    }
    {
        // 70 nested arrays.
        Handmade file;
        // Nothing but the depth is wrong: there is no cycle, each reference is valid, and the last
        // array holds an empty data object.
        for (int i = 0; i < 70; ++i)
            file.objects.push_back(bytesOf({0xA1, i + 1}));
        file.objects.push_back("\x40");
        crafted.push_back({"deep nesting", file});
    }
    {
        // Each array holds the next one twice: 2^20 paths through 21 objects.
        Handmade file;
        // No array contains itself, so a check for cycles can't stop this. Decoding it path by
        // path would make about a million copies of the last object.
        for (int i = 0; i < 20; ++i)
            file.objects.push_back(bytesOf({0xA2, i + 1, i + 1}));
        file.objects.push_back("\x40");
        crafted.push_back({"shared references that multiply", file});
    }
    for (const auto& [name, file] : crafted)
        EXPECT_THROW(orvel::decodeBinaryPlist(file.bytes()), BinaryPlistError) << name;

    const std::string whole = framesFile().bytes();
    // Tries each proper prefix, from the empty one to the one that lacks a single byte. The
    // trailer is found from the end of the file, so a cut makes the reader take other bytes for
    // it.
    for (std::size_t length = 0; length < whole.size(); ++length)
        EXPECT_THROW(orvel::decodeBinaryPlist(std::string_view(whole).substr(0, length)), BinaryPlistError)
            << length;
}
