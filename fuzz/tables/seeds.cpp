// Writes the seed corpus of the table fuzz targets: a few small valid inputs
// of each reader, which the fuzzer mutates from.

#include "OrvelCore/tables/FilmProfilePackage.h"
#include "tests/support/PngFixture.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;

namespace {

// The folder is made first because ofstream does not create missing folders. A file of the same
// name is replaced.
void write(const fs::path& folder, const std::string& name, const std::string& bytes)
{
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

// Needs n of at least 2, as red is divided by n - 1. For n = 2, entry 1 is {1, 0.25, 0.125, 1}:
// red repeats every n entries, while blue climbs by 1/8 through the whole table.
orvel::FilmLUT smallTable(std::int64_t n)
{
    orvel::FilmLUT::Entries entries;
    for (std::int64_t i = 0; i < n * n * n; ++i)
        entries.push_back({float(i % n) / float(n - 1), 0.25f, float(i) / float(n * n * n), 1.0f});
    return orvel::FilmLUT("seed", n, {0, 0, 0}, {1, 1, 1}, std::move(entries));
}

// Alpha is dropped, as a .cube row holds three numbers. to_string keeps six decimals, so 1/27 is
// written as 0.037037 and the text only approximates the table.
std::string cubeOf(const orvel::FilmLUT& lut, const std::string& header)
{
    std::string text = header + "LUT_3D_SIZE " + std::to_string(lut.size()) + "\n";
    for (const auto& e : lut.rgba())
        text += std::to_string(e[0]) + " " + std::to_string(e[1]) + " " + std::to_string(e[2]) + "\n";
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: fuzz_tables_seeds <corpus folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    const auto two = smallTable(2);
    const auto three = smallTable(3);

    write(root / "fuzz_cube_reader", "plain.cube", cubeOf(two, ""));
    write(root / "fuzz_cube_reader", "header.cube",
          cubeOf(three, "# comment\nTITLE \"Seed # look\"\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n"
                        "LUT_3D_INPUT_RANGE 0x0p0 +1.0\n"));

    write(root / "fuzz_table_json", "two.json", orvel::encodeFilmLUTJson(two));
    // Here size comes before rgba. The array must keep 2 * 2 * 2 = 8 entries to match it.
    write(root / "fuzz_table_json", "size-first.json",
          "{\"size\":2,\"title\":\"t\",\"domainMin\":[0,0,0],\"domainMax\":[1,1,1],\"nativeSampling\":null,"
          "\"rgba\":[[0,0,0,1],[1,0,0,1],[0,1,0,1],[1,1,0,1],[0,0,1,1],[1,0,1,1],[0,1,1,1],[1,1,1,1]]}");

    write(root / "fuzz_json_sax", "table.json", orvel::encodeFilmLUTJson(two));
    // Gathers edge cases: a byte-order mark, negative zero, a number too small for a double, 2^64
    // (one past the largest unsigned 64-bit integer), an escaped surrogate pair and a key in raw
    // UTF-8.
    write(root / "fuzz_json_sax", "mixed.json",
          "\xEF\xBB\xBF{\"a\":[true,false,null,-0,1e-400,18446744073709551616,\"\\u00e9\\ud83d\\ude00\\n\"],"
          "\"caf\xC3\xA9\":{}}");

    // The random id makes the bytes of both profile seeds differ from run to run.
    orvel::FilmProfilePackage package{1, orvel::Uuid::random(), "Seed", two, three, two};
    write(root / "fuzz_profile_package", "three.orvelprofile", orvel::encodeFilmProfilePackageJson(package));
    package.under.reset();
    package.over.reset();
    write(root / "fuzz_profile_package", "one.orvelprofile", orvel::encodeFilmProfilePackageJson(package));

    for (const auto& [name, level, colorType, bitDepth] :
         {std::tuple{"rgb8.png", 2u, 2, 8}, std::tuple{"rgba16.png", 3u, 6, 16},
          std::tuple{"palette.png", 2u, 3, 8}}) {
        orvel::test::PngSpec spec;
        // The side is the level cubed: level 2 gives 8 x 8 = 64 pixels, enough for a table of 4
        // per side, and level 3 gives 27 x 27 = 729, or 9 per side.
        spec.width = spec.height = level * level * level;
        spec.colorType = colorType;
        spec.bitDepth = bitDepth;
        spec.pixel = [level = level](std::uint32_t x, std::uint32_t y) {
            return orvel::test::haldIndexPixel(level, x, y, 3);
        };
        write(root / "fuzz_hald_png", name, orvel::test::pngBytes(spec));
    }
    return 0;
}
