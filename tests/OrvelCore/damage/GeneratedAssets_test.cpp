// Checks the damage assets and the gate catalog that the build draws: that the
// store accepts them, that every group the stages look up exists, and that
// gates and perforations sit where the film standards put them.
#include "OrvelCore/damage/DamageAssetStore.h"
#include "OrvelCore/overscan/NativeOverscanGeometry.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelCore/support/Sha256.h"
#include "tests/OrvelCore/damage/DamageFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using orvel::DamageAssetStore;
namespace geometry = orvel::NativeOverscanGeometry;

// Set when the program starts, before a test runs, so store() can rely on it.
const std::filesystem::path folder = orvel::resourceDirectory() / "DamageAssets";

// Built at the first call and then shared, so the manifest is read once. If the constructor
// throws, the next call tries again, and each test that needs the store meets the error itself.
const DamageAssetStore& store()
{
    static const DamageAssetStore shared(folder / "assets", folder / "embedded-asset-catalog.json",
                                         orvel::test::damageTestDevice());
    return shared;
}

const geometry::Catalog& catalog()
{
    static const geometry::Catalog shared =
        geometry::decodeCatalog(orvel::readFileBytes(orvel::resourceDirectory() / "OverscanGeometry.json"));
    return shared;
}

// The reference frame bounds of each family, and what its film is.
struct FamilyFacts {
    // Compared with the geometry catalog entry at the same index, so the table has to keep the
    // catalog's order.
    const char* id;
    // The middle part of the asset group names, as in film_gates_8mm_133_empty or
    // film_perforations_8mm_133_negative.
    const char* stem;
    // Width and height of the whole scan, then two corners of the opening as x and y, all in
    // pixels of the reference scan with y pointing down.
    float outer[2], upperLeft[2], lowerRight[2];
    // Whether the right side has perforation strips too; the left side has them in each family.
    bool doublePerforated;
    // Turns millimetres along the film into scan pixels. For Super 8 the opening is 2204 - 50 =
    // 2154 pixels high, and 2154 / 4.22 gives about 510.4 pixels per millimetre, so the pitch of
    // 4.234 mm is about 2161 pixels and the hole of 1.143 mm about 583.
    double pixelsPerMmAlong; // inner frame height / camera aperture height
    double pitchMm;          // between perforations
    double holeAlongMm;      // negative stock's hole
};
// clang-format off
const FamilyFacts families[] = {
    {"film_gates_super_8mm_133", "8mm_133", {4096, 2254}, {780, 50}, {3640, 2204}, false, 2154 / 4.22, 4.234, 1.143},
    {"film_gates_standard_16mm_137", "16mm_137", {4096, 2254}, {620, 50}, {3490, 2204}, true, 2154 / 7.49, 7.62, 1.27},
    {"film_gates_super_16mm_166", "16mm_166", {4420, 2254}, {580, 50}, {4260, 2204}, false, 2154 / 7.41, 7.62, 1.27},
    {"film_gates_ultra_16mm_185", "16mm_185", {4096, 2254}, {380, 200}, {3740, 2050}, true, 1850 / 6.30, 7.62, 1.27},
    {"film_gates_academy_super_35mm_137", "35mm_137", {4096, 2254}, {620, 50}, {3490, 2204}, true, 2154 / 16.03, 4.75, 1.854},
    {"film_gates_widescreen_35mm_185", "35mm_185", {4096, 1654}, {624, 36}, {3490, 1616}, true, 1580 / 11.33, 4.75, 1.854},
    {"film_gates_ultra_panavision_65mm_276", "65mm_276", {8400, 2808}, {590, 50}, {7800, 2750}, true, 2700 / 23.01, 4.75, 1.981},
};
// clang-format on

std::uint8_t alphaAt(const orvel::Rgba8Image& image, int x, int y)
{
    // Pixels are stored row by row with four bytes each, alpha last: in an image 4096 wide, (1, 1)
    // is byte (4096 + 1) * 4 + 3 = 16391. x and y are not checked, so callers have to stay inside
    // the image.
    return image.pixels[(std::size_t(y) * image.width + x) * 4 + 3];
}

// Ties three records together: the hash and length are computed from the file on disk, compared
// with the storage entry, and the entry's hash is then compared with the asset's own. The width
// and height come from the PNG itself.
TEST(GeneratedAssets, StoreAcceptsTheManifestAndEveryFileMatchesIt)
{
    const auto& assets = store().assets();
    // An assertion that ends the test, since the loop dereferences the storage.
    ASSERT_TRUE(store().storage());
    std::set<std::string> symbols;
    for (const auto& asset : assets) {
        EXPECT_TRUE(asset.symbol.starts_with("_kevrandi_")) << asset.symbol;
        EXPECT_TRUE(symbols.insert(asset.symbol).second) << "duplicate " << asset.symbol;
        auto name = store().storedName(asset);
        auto bytes = orvel::readFileBytes(folder / "assets" / name);
        // at throws when the manifest has no entry for the name, so a missing file entry fails the
        // test too.
        const auto& file = store().storage()->files.at(name);
        EXPECT_EQ(file.encoding, "LA");
        EXPECT_EQ(file.sha256, orvel::hexString(orvel::sha256(bytes))) << name;
        EXPECT_EQ(file.length, std::int64_t(bytes.size())) << name;
        EXPECT_EQ(asset.sha256, file.sha256);
        auto header = orvel::readPngInfo(bytes);
        EXPECT_EQ(header.width, asset.width) << name;
        EXPECT_EQ(header.height, asset.height) << name;
    }
}

TEST(GeneratedAssets, CatalogHasEveryGroupTheStagesLookUp)
{
    for (const auto& family : families) {
        for (const char* shape : {"neat_normal", "neat_sharp", "neat_rounded", "empty"}) {
            auto gates = store().group(std::string("film_gates_") + family.stem + "_" + shape);
            ASSERT_FALSE(gates.empty()) << family.stem << " " << shape;
            for (const auto& gate : gates) // gates are stored at the reference scan's size
                EXPECT_EQ(gate.width * 10000 + gate.height,
                          std::int64_t(family.outer[0]) * 10000 + family.outer[1]);
        }
        for (const char* mode : {"_negative", "_positive"}) {
            // The right strip differs from the left one, so there are at least two.
            auto strips = store().group(std::string("film_perforations_") + family.stem + mode);
            EXPECT_GE(strips.size(), 2u) << family.stem << mode;
            // A strip is as high as the whole scan, so a row in the strip is the same row in the
            // gate.
            for (const auto& strip : strips)
                EXPECT_EQ(strip.height, std::int64_t(family.outer[1]));
        }
    }
    for (const char* kind : {"dust", "hairs", "scratches"}) {
        auto patches = store().damage(kind);
        // Patches of equal area count as one size class here, so three different areas are needed
        // however many patches there are.
        std::set<std::int64_t> areas;
        for (const auto& patch : patches)
            areas.insert(patch.width * patch.height);
        EXPECT_GE(areas.size(), 3u) << kind << " size classes";
        EXPECT_GE(patches.size(), 30u) << kind;
    }
}

TEST(GeneratedAssets, GeometryCatalogHoldsTheReferenceFrames)
{
    // Ends the test on a different count, because the loop uses one index for both lists.
    ASSERT_EQ(catalog().families.size(), std::size(families));
    EXPECT_EQ(catalog().sourceSHA256.size(), 64u);
    for (std::size_t i = 0; i < std::size(families); ++i) {
        const auto& facts = families[i];
        const auto& family = catalog().families[i];
        EXPECT_EQ(family.id, facts.id);
        EXPECT_EQ(family.assetStem, facts.stem);
        const auto& b = family.frameBounds;
        EXPECT_EQ(b.outer, (std::vector<float>{facts.outer[0], facts.outer[1]}));
        EXPECT_EQ(b.upperLeft, (std::vector<float>{facts.upperLeft[0], facts.upperLeft[1]}));
        // The two remaining corners are mixed from the known ones: for Super 8 the lower left is
        // (780, 2204) and the upper right (3640, 50).
        EXPECT_EQ(b.lowerLeft, (std::vector<float>{facts.upperLeft[0], facts.lowerRight[1]}));
        EXPECT_EQ(b.lowerRight, (std::vector<float>{facts.lowerRight[0], facts.lowerRight[1]}));
        EXPECT_EQ(b.upperRight, (std::vector<float>{facts.lowerRight[0], facts.upperLeft[1]}));
        EXPECT_EQ(family.referenceWidth, std::int64_t(facts.outer[0]));
        EXPECT_TRUE(family.negativeLeft && family.positiveLeft) << facts.stem;
        EXPECT_EQ(family.negativeRight, facts.doublePerforated) << facts.stem;
        EXPECT_EQ(family.positiveRight, facts.doublePerforated) << facts.stem;
    }
}

TEST(GeneratedAssets, GateOpeningsSitAtTheInnerFrameWithTheShapesCorners)
{
    for (const auto& family : families) {
        const int x0 = int(family.upperLeft[0]), y0 = int(family.upperLeft[1]);
        const int x1 = int(family.lowerRight[0]), y1 = int(family.lowerRight[1]);
        for (const char* shape : {"neat_normal", "neat_sharp", "neat_rounded", "empty"}) {
            auto gate = store().group(std::string("film_gates_") + family.stem + "_" + shape).front();
            auto image = store().loadPixels(gate);
            const std::string what = std::string(family.stem) + " " + shape;
            // For Super 8 this is (2210, 1127), well inside the opening, where each shape has to
            // be clear.
            const int midX = (x0 + x1) / 2, midY = (y0 + y1) / 2;
            EXPECT_EQ(alphaAt(image, midX, midY), 0) << what;
            // This shape has no film at all, so even a pixel next to the scan's corner is clear
            // and there are no edges to look at.
            if (std::string(shape) == "empty") {
                EXPECT_EQ(alphaAt(image, 1, 1), 0) << what;
                continue;
            }
            // Opaque film outside each edge of the opening, clear inside it.
            for (auto [outside, inside] : {std::pair{std::pair{x0 - 8, midY}, std::pair{x0 + 8, midY}},
                                           {{x1 + 8, midY}, {x1 - 8, midY}},
                                           {{midX, y0 - 8}, {midX, y0 + 8}},
                                           {{midX, y1 + 8}, {midX, y1 - 8}}}) {
                EXPECT_EQ(alphaAt(image, outside.first, outside.second), 255) << what;
                EXPECT_EQ(alphaAt(image, inside.first, inside.second), 0) << what;
            }
            // Just inside the opening's corner: clear for the sharp gate, film for
            // the rounded ones.
            const int corner = int(std::lround((y1 - y0) * 0.005));
            std::uint8_t cornerAlpha = alphaAt(image, x0 + corner, y0 + corner);
            if (std::string(shape) == "neat_sharp") {
                EXPECT_EQ(cornerAlpha, 0) << what;
            } else {
                EXPECT_EQ(cornerAlpha, 255) << what;
            }
        }
    }
}

// Runs of the strip's middle column where light comes through a hole.
struct HoleRun {
    int begin, end; // rows [begin, end)
};
// Strips use alpha the other way round from gates: high alpha is the hole, not the film. Half
// coverage, 128, decides where a soft edge counts as open.
std::vector<HoleRun> holes(const orvel::Rgba8Image& strip)
{
    std::vector<HoleRun> runs;
    const int x = int(strip.width / 2);
    for (int y = 0; y < int(strip.height); ++y) {
        bool open = alphaAt(strip, x, y) >= 128;
        // A run grows as long as its end is the current row. With rows 3, 4 and 6 open, {3, 4}
        // becomes {3, 5}, and row 6 starts {6, 7} because 5 is not 6.
        if (open && (runs.empty() || runs.back().end != y))
            runs.push_back({y, y + 1});
        else if (open)
            runs.back().end = y + 1;
    }
    return runs;
}

TEST(GeneratedAssets, PerforationsFollowTheGaugesPitch)
{
    for (const auto& family : families) {
        auto strip = store().loadPixels(
            store().group(std::string("film_perforations_") + family.stem + "_negative").front());
        const int height = int(strip.height);
        // The measured holes come from the strip for negative stock, because the hole length in
        // the table is the one for that stock.
        const double pitch = family.pitchMm * family.pixelsPerMmAlong;
        const double hole = family.holeAlongMm * family.pixelsPerMmAlong;
        auto runs = holes(strip);
        ASSERT_FALSE(runs.empty()) << family.stem;
        for (const auto& run : runs) {
            // A hole that touches an end of the strip is cut short, so only whole ones are
            // measured.
            if (run.begin > 0 && run.end < height) {
                EXPECT_NEAR(run.end - run.begin, hole, 2.0) << family.stem;
            }
        }
        // Written with i + 1 so that a single hole, as on Super 8, gives no pair to compare.
        for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
            const HoleRun &a = runs[i], &b = runs[i + 1];
            // The second hole's upper edge is real in any case, since film lies above it. On
            // 16mm_137 both holes are cut, so the last branch applies: the pitch is about 2191
            // pixels and the hole about 365, which leaves about 1826 of film.
            if (a.begin > 0) { // both upper edges are real edges
                EXPECT_NEAR(b.begin - a.begin, pitch, 1.5) << family.stem;
            } else if (b.end < height) {
                EXPECT_NEAR(b.end - a.end, pitch, 1.5) << family.stem;
            } else { // two holes cut by the strip's ends: the film between them
                EXPECT_NEAR(b.begin - a.end, pitch - hole, 2.0) << family.stem;
            }
        }
    }
    // One hole per frame on Super 8, level with the frame's middle; 16 mm holes
    // sit at the frame lines, so a frame shows the halves of two.
    auto super8 = holes(store().loadPixels(store().group("film_perforations_8mm_133_negative").front()));
    ASSERT_EQ(super8.size(), 1u);
    // 1127 is the middle of the opening, (50 + 2204) / 2. The next hole would be centred 2161
    // pixels further on, beyond the strip's 2254 rows.
    EXPECT_NEAR((super8[0].begin + super8[0].end) / 2.0, 1127, 2);
    auto sixteen = holes(store().loadPixels(store().group("film_perforations_16mm_137_negative").front()));
    ASSERT_EQ(sixteen.size(), 2u);
    EXPECT_EQ(sixteen[0].begin, 0);
    EXPECT_EQ(sixteen[1].end, 2254);
}

TEST(GeneratedAssets, PatchesFadeOutBeforeTheirBorders)
{
    for (const char* kind : {"dust", "hairs", "scratches"}) {
        for (const auto& patch : store().damage(kind)) {
            auto image = store().loadPixels(patch);
            int w = int(image.width), h = int(image.height);
            std::uint8_t border = 0, peak = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    auto a = alphaAt(image, x, y);
                    peak = std::max(peak, a);
                    // Scratches may run off the bottom of their image, so the last row does not
                    // count for them; their other three borders do.
                    if (x == 0 || y == 0 || x == w - 1 || (y == h - 1 && std::string(kind) != "scratches"))
                        border = std::max(border, a);
                }
            // The peak shows that the patch can be seen at all; without it an empty image would
            // pass the border check. An alpha of 8 is about 3 % coverage, too little for the
            // patch's rectangle to show as a hard edge where sampling stops.
            EXPECT_GE(peak, 100) << patch.symbol;
            EXPECT_LE(border, 8) << patch.symbol;
        }
    }
}

} // namespace
