/*
 * Checks the table of film gate families, the frame bounds that go with it, and how gate and
 * perforation assets are looked up and chosen. Families are found by stem, while the geometry
 * catalog and the error texts use the id, so the tests tie both names together. Lookups run
 * against a small store built from fixture names, and the random choices are replayed with seeded
 * generators.
 */
#include "OrvelCore/damage/DamageAssetStore.h"
#include "OrvelCore/damage/NativeDamageGeneration.h"
#include "OrvelCore/overscan/NativeOverscanAssemblyPlan.h"
#include "OrvelCore/support/FileRead.h"
#include "tests/OrvelCore/damage/DamageFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvel {
namespace {

using Family = DamageAssetStore::GateFamily;
using Failure = DamageAssetStore::Failure;
using Pair = DamageAssetStore::FrameBounds::Pair;

// Throws on an unknown stem, so a misspelt name in a test stops that test instead of yielding some
// other family.
const Family& familyOf(const std::string& stem)
{
    for (const auto& family : DamageAssetStore::gateFamilies())
        if (family.stem == stem)
            return family;
    throw std::runtime_error("no family " + stem);
}

TEST(GateFamilies, TheSevenFamiliesAndFourShapes)
{
    const auto& families = DamageAssetStore::gateFamilies();
    // Each row is id, title and stem, and the order matters because families are compared by
    // position.
    const std::vector<std::vector<std::string>> expected = {
        {"film_gates_super_8mm_133", "Super 8mm 1.33:1", "8mm_133"},
        {"film_gates_standard_16mm_137", "Standard 16mm 1.37:1", "16mm_137"},
        {"film_gates_super_16mm_166", "Super 16mm 1.66:1", "16mm_166"},
        {"film_gates_ultra_16mm_185", "Ultra 16mm 1.85:1", "16mm_185"},
        {"film_gates_academy_super_35mm_137", "Super 35mm 1.37:1", "35mm_137"},
        {"film_gates_widescreen_35mm_185", "Widescreen 35mm 1.85:1", "35mm_185"},
        {"film_gates_ultra_panavision_65mm_276", "Ultra Panavision 65mm 2.76:1", "65mm_276"},
    };
    // Sizes are asserted first since the loop indexes both lists.
    ASSERT_EQ(families.size(), expected.size());
    for (std::size_t i = 0; i < families.size(); ++i)
        EXPECT_EQ((std::vector<std::string>{families[i].id, families[i].title, families[i].stem}),
                  expected[i]);
    // Asset names use the stem, not the id.
    EXPECT_EQ(families[4].gatePrefix(), "film_gates_35mm_137");
    EXPECT_EQ(families[4].perforationPrefix(), "film_perforations_35mm_137");
    EXPECT_EQ(DamageAssetStore::gateShapes(),
              (std::array<std::string, 4>{"neat_normal", "neat_sharp", "neat_rounded", "empty"}));
}

TEST(GateFamilies, FrameBoundsAgreeWithTheGeometryCatalog)
{
    // The program's table and the shipped catalog describe the same frames.
    const auto catalog =
        NativeOverscanGeometry::decodeCatalog(readFileBytes(resourceDirectory() / "OverscanGeometry.json"));
    const auto& bounds = DamageAssetStore::frameBounds();
    ASSERT_EQ(bounds.size(), 7u);
    for (const auto& family : DamageAssetStore::gateFamilies()) {
        // The table is keyed by stem but the catalog by id, so the family entry supplies both keys
        // for the same frame.
        const auto& b = bounds.at(family.stem);
        auto entry = std::find_if(catalog.families.begin(), catalog.families.end(),
                                  [&](const auto& f) { return f.id == family.id; });
        // This must stop the test, as the entry is dereferenced right after.
        ASSERT_NE(entry, catalog.families.end()) << family.id;
        const auto& c = entry->frameBounds;
        EXPECT_EQ(b.outer, (Pair{c.outer[0], c.outer[1]})) << family.stem;
        EXPECT_EQ(b.upperLeft, (Pair{c.upperLeft[0], c.upperLeft[1]})) << family.stem;
        EXPECT_EQ(b.inner(), c.inner()) << family.stem;
        EXPECT_EQ(b.center(), c.center()) << family.stem;
        EXPECT_EQ(b.lowerRight, (Pair{c.lowerRight[0], c.lowerRight[1]})) << family.stem;
    }
}

TEST(GateFamilies, ReferenceRescales)
{
    const auto& super8 = DamageAssetStore::frameBounds().at("8mm_133");
    // 2860 is the width of the Super 8 inner frame, 3640 - 780, which makes the width ratio a =
    // 2860 / 2860 = 1. The height ratio b is 2860 * 1080 / 1920 / 2154 = 0.7469. The larger of the
    // two is multiplied by the centring factor c.
    const Pair canvas{1920, 1080}, descriptor{2860, 0};
    EXPECT_FLOAT_EQ(super8.center().x, 0.5395508f);
    // a = 1, b = 0.7469, c = 1 + sqrt(0.03955): the width limits.
    EXPECT_NEAR(super8.maxRescale(canvas, descriptor), 1.0f + std::sqrt(0.0395508f), 1e-5);
    // The percentage runs linearly from no rescale at 0 to the maximum at 100, so 50 lands on
    // their mean.
    EXPECT_FLOAT_EQ(super8.rescale(0, canvas, descriptor), 1.0f);
    EXPECT_FLOAT_EQ(super8.rescale(100, canvas, descriptor), super8.maxRescale(canvas, descriptor));
    EXPECT_FLOAT_EQ(super8.rescale(50, canvas, descriptor), (1 + super8.maxRescale(canvas, descriptor)) / 2);
    // A lens zoom of 100 is exactly 1 for canvases of any of these shapes, while 0 gives the
    // reciprocal of the maximum rescale.
    for (Pair c : {Pair{1920, 1080}, Pair{640, 2000}, Pair{17, 3}})
        EXPECT_EQ(super8.lensZoom(100, c, descriptor), 1.0f);
    EXPECT_FLOAT_EQ(super8.lensZoom(0, canvas, descriptor), 1.0f / super8.maxRescale(canvas, descriptor));

    // Ultra 16's frame sits a little right of the scan's middle and a little
    // above it; the larger offset decides the centring factor.
    const auto& ultra16 = DamageAssetStore::frameBounds().at("16mm_185");
    // The centre is 12 / 4096 = 0.0029 off in x and 2 / 2254 = 0.0009 off in y, so x supplies the
    // offset under the square root.
    EXPECT_FLOAT_EQ(ultra16.center().x, 2060.0f / 4096.0f);
    EXPECT_FLOAT_EQ(ultra16.center().y, 1125.0f / 2254.0f);
    EXPECT_FLOAT_EQ(ultra16.maxRescale({4096, 2254}, {4096, 0}),
                    (4096.0f / 3360.0f) * (1 + std::sqrt(2060.0f / 4096.0f - 0.5f)));
    // The descriptor's width sets the scale between canvas and scan.
    EXPECT_FLOAT_EQ(ultra16.maxRescale({2048, 1127}, {4096, 0}), ultra16.maxRescale({4096, 2254}, {4096, 0}));
}

// A store of five Super 8 gates in "neat_normal", listed out of order, and
// two positive perforation strips.
struct GateStore {
    // Must be declared before the store, whose initialisers take their paths from it. Members are
    // destroyed in reverse order, so the directory object also outlives the store.
    test::SmallResources resources{"DamageAssets",
                                   "assets",
                                   {"film_gates_8mm_133_neat_normal_default_patches_03",
                                    "film_gates_8mm_133_neat_normal_default_patches_00",
                                    "film_gates_8mm_133_neat_normal_default_patches_04",
                                    "film_gates_8mm_133_neat_normal_default_patches_01",
                                    "film_gates_8mm_133_neat_normal_default_patches_02",
                                    "film_perforations_8mm_133_positive_default_patches_01",
                                    "film_perforations_8mm_133_positive_default_patches_00"}};
    DamageAssetStore store{resources.dir.path() / "DamageAssets" / "assets",
                           resources.dir.path() / "DamageAssets" / "embedded-asset-catalog.json",
                           test::damageTestDevice()};
};

// Returns the two-digit suffix, such as "03". The symbol must have at least two characters, or the
// subtraction wraps around.
std::string variantOf(const DamageAssetStore::Asset& asset)
{
    return asset.symbol.substr(asset.symbol.size() - 2);
}

// Turns a thrown Failure into a value to compare. Other exception types pass through and fail the
// test; an action that does not throw gives the text "(no failure)", which matches none of the
// expected texts.
Failure failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Failure& failure) {
        return failure;
    }
    return Failure(Failure::Kind::invalidStorage, "(no failure)");
}

TEST(GateFamilies, LookupsFoldTheIndexOntoTheVariants)
{
    GateStore gates;
    const Family& super8 = familyOf("8mm_133");
    // The index wraps with a non-negative remainder over the five variants: 12 gives 2, -1 gives 4
    // and -13 gives -13 + 15 = 2. The plain % operator would give -3 for the last. Variant 0 is
    // also listed second in the store, so lookups must go by suffix order and not by catalog
    // order.
    const std::pair<std::int64_t, const char*> cases[] = {{0, "00"},  {2, "02"},  {12, "02"},
                                                          {-1, "04"}, {-5, "00"}, {-13, "02"}};
    for (const auto& [index, variant] : cases)
        EXPECT_EQ(variantOf(gates.store.gate(super8, "neat_normal", index)), variant) << index;
    // With two strips, index 3 wraps to 1.
    EXPECT_EQ(variantOf(gates.store.perforation(super8, false, 3)), "01");

    // A shape name outside the known list is an invalid group and is reported alone. A known
    // shape, or a perforation side, with no stored assets is an absent asset, reported as family
    // id and group.
    struct Error {
        std::function<void()> action;
        Failure::Kind kind;
        std::string text;
    } errors[] = {
        {[&] { gates.store.gate(super8, "Neat Normal", 0); }, Failure::Kind::invalidGroup, "Neat Normal"},
        {[&] { gates.store.gate(super8, "neat_sharp", 0); }, Failure::Kind::absentAsset,
         "film_gates_super_8mm_133/neat_sharp"},
        {[&] { gates.store.gate(familyOf("16mm_137"), "neat_normal", 0); }, Failure::Kind::absentAsset,
         "film_gates_standard_16mm_137/neat_normal"},
        {[&] { gates.store.perforation(super8, true, 0); }, Failure::Kind::absentAsset,
         "film_gates_super_8mm_133/perforation"},
    };
    for (const auto& e : errors) {
        const Failure failure = failureOf(e.action);
        EXPECT_EQ(failure.kind(), e.kind) << e.text;
        EXPECT_EQ(failure.text(), e.text);
    }
}

TEST(GateFamilies, VariantChoices)
{
    using NativeOverscanAssemblyPlan::VariantState;
    {
        NativeDamageMT64 rng(4);
        VariantState state;
        // With one gate there is nothing else to pick, so the rule against repeats has to give way
        // and return 0 again.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(state.nextGate(1, false, rng), 0);
    }
    {
        // A static gate keeps its first choice while the generator runs on.
        NativeDamageMT64 rng(4), replay(4);
        // The flag asks for a static gate. The first choice equals one closedInt draw over 0 to 6,
        // which the replay generator reproduces.
        VariantState state;
        const std::int64_t first = state.nextGate(7, true, rng);
        EXPECT_EQ(first, replay.closedInt(0, 6));
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(state.nextGate(7, true, rng), first);
            // Each call still takes one draw although its result is discarded. Skipping it would
            // shift all later random values, which the comparison of the two generators would
            // reveal.
            replay.closedInt(0, 6);
        }
        EXPECT_EQ(rng, replay);
    }
    {
        // Without it, a choice never repeats the one before.
        NativeDamageMT64 rng(9);
        VariantState state;
        std::int64_t previous = state.nextGate(3, false, rng);
        // Fifty draws from three gates would almost surely contain a repeat if choices were
        // independent.
        for (int i = 0; i < 50; ++i) {
            const std::int64_t next = state.nextGate(3, false, rng);
            EXPECT_NE(next, previous);
            previous = next;
        }
    }
    for (std::uint32_t seed = 0; seed < 40; ++seed) {
        NativeDamageMT64 rng(seed);
        VariantState state;
        const auto pair = state.nextPair(2, rng);
        // Indices that sum to 1 mean one side gets strip 0 and the other strip 1, so the two sides
        // differ.
        EXPECT_EQ(pair.left + pair.right, 1) << seed;
        // The right strip is the one remembered. The gate memory keeps its initial -1, since
        // choosing perforations must not influence the next gate.
        EXPECT_EQ(state.previousPerforation, pair.right);
        EXPECT_EQ(state.previousGate, -1);
    }
}

} // namespace
} // namespace orvel
