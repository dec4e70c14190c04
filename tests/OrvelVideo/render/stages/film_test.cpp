/*
 * Compares the film stage with host versions of its two kernels, one for portable tables with
 * their own domains and one for native tables with compression and paper compensation. Both
 * versions blend three tables by exposure through the same helper. The tests send random tables
 * and the built-in looks through the stage, check the parameter record, and follow which table
 * textures the engine keeps. They share one engine whose table cache is emptied around each test,
 * so cache sizes can be asserted as absolute numbers.
 */
#include "StageTestSupport.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelCore/tables/BuiltinLooks.h"
#include "OrvelVideo/render/stages/film.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace orvel {
namespace {

using gpu::PixelFormat;
using test::HostImage;
using Rgb = FilmLUT::Rgb;

// A table of random entries in 0 ... 1 over the given domain.
FilmLUT randomTable(std::int64_t size, Rgb domainMin, Rgb domainMax, unsigned seed, bool native = false)
{
    FilmLUT::Entries entries(static_cast<std::size_t>(size * size * size));
    // The generator relies on 32 bit unsigned arithmetic wrapping around, which the language
    // guarantees, so one seed gives the same table everywhere.
    std::uint32_t state = seed * 2654435761u + 7u;
    for (auto& entry : entries) {
        for (int c = 0; c < 3; ++c) {
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits fit a float exactly. Divided by 2^24, the largest possible entry
            // is just under 1.
            entry[c] = static_cast<float>(state >> 8) / 16777216.0f;
        }
        entry[3] = 1.0f;
    }
    return FilmLUT("random", size, domainMin, domainMax, std::move(entries), native);
}

std::vector<FilmLUT> randomProfile(bool native, unsigned seed)
{
    // The order is under, normal, over, as blend reads them. The three sizes differ, so mixed-up
    // textures or a wrong size show in the result. Profiles made from neighbouring seeds still get
    // a different seed in each slot.
    if (native)
        return {randomTable(3, {0, 0, 0}, {1, 1, 1}, seed, true),
                randomTable(5, {0, 0, 0}, {1, 1, 1}, seed + 1, true),
                randomTable(4, {0, 0, 0}, {1, 1, 1}, seed + 2, true)};
    // The domains differ between tables and between channels, so a colour has to be rescaled
    // separately for each table.
    return {randomTable(2, {0, 0, 0}, {1, 1, 1}, seed),
            randomTable(5, {-0.2f, 0.1f, 0}, {1.5f, 0.9f, 2}, seed + 1),
            randomTable(3, {0.1f, 0, -1}, {0.9f, 1, 1}, seed + 2)};
}

// Colours in -0.5 ... 2.5: inside and outside every domain.
HostImage inputColours()
{
    HostImage image = test::pattern(13, 9, 11);
    // The loop covers the fourth channel too. Alpha is therefore not a constant 1, and its
    // unchanged passage through the kernels is really tested.
    for (float& v : image.rgba)
        v = v * 1.2f - 0.5f;
    return image;
}

Rgb blend(const std::vector<FilmLUT>& luts, const Rgb& rgb, float v, float mixing)
{
    const Rgb under = luts[0].sample(rgb), normal = luts[1].sample(rgb), over = luts[2].sample(rgb);
    // At v = 0 the over table is picked, but the mixing value is 1 there, so its weight is 0 and
    // the choice has no effect.
    const Rgb& side = v < 0.0f ? under : over;
    Rgb out{};
    for (int c = 0; c < 3; ++c)
        out[c] = normal[c] * mixing + side[c] * (1.0f - mixing);
    return out;
}

// "orvelPortableFilm".
HostImage portable(const HostImage& in, const std::vector<FilmLUT>& luts, float v)
{
    // This is exp(-2 v^2): 1 at v = 0, about 0.375 at -0.7 and about 0.0003 at 2, where almost
    // nothing but the outer table is left.
    const float mixing = std::exp((2.0f * v) * ((2.0f * v) * -0.5f));
    HostImage out(in.width, in.height);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            const float* p = in.at(x, y);
            const Rgb rgb = blend(luts, {p[0], p[1], p[2]}, v, mixing);
            std::copy(rgb.begin(), rgb.end(), out.at(x, y));
            out.at(x, y)[3] = p[3];
        }
    return out;
}

// "orvelApplyRecoveredFilmProfile".
HostImage native(const HostImage& in, const std::vector<FilmLUT>& luts, const RecoveredFilmParameters& u)
{
    HostImage out(in.width, in.height);
    // White sent through the same blend is the divisor for paper compensation. It is not
    // compressed first, which makes no difference, because the compression curve maps 1 to (1 + k)
    // / (1 + k) = 1.
    const Rgb paper = blend(luts, {1, 1, 1}, u.isoIndex, u.mixingOpacity);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            const float* p = in.at(x, y);
            Rgb t{p[0], p[1], p[2]};
            if (u.compressionEnabled)
                for (float& v : t) {
                    // Negative values are cut to 0 only when compression is on; without it they
                    // reach the tables as they are. With an impact of 0.6 an input of 0.5 becomes
                    // 0.8 / 1.3, about 0.615.
                    const float positive = std::max(v, 0.0f);
                    v = (1.0f + u.compressionImpact) * positive / (1.0f + u.compressionImpact * positive);
                }
            Rgb rgb = blend(luts, t, u.isoIndex, u.mixingOpacity);
            for (int c = 0; c < 3; ++c) {
                // The floor of 0.001 keeps the division finite when the tables map white to almost
                // nothing in a channel.
                if (u.compensatePaper)
                    rgb[c] = rgb[c] / std::max(paper[c], 1.0e-3f);
                // Opacity mixes the result with the original pixel, not with the compressed one.
                out.at(x, y)[c] = p[c] + (rgb[c] - p[c]) * u.opacity;
            }
            out.at(x, y)[3] = p[3];
        }
    return out;
}

EditRecipe filmRecipe(double pushPull, const std::string& filmProfile = "film-a",
                      const std::string& paper = "linear")
{
    EditRecipe recipe = EditRecipe::initial();
    recipe.state(ToolID::film)->enabled = true;
    recipe.state(ToolID::film)->values["pushPull"] = pushPull;
    recipe.state(ToolID::film)->options["profileID"] = filmProfile;
    // The paper is stored under the print tool although the film stage reads it: whether film
    // compensates for the paper depends on the print profile.
    recipe.state(ToolID::print)->options["profileID"] = paper;
    return recipe;
}

class FilmTest : public ::testing::Test {
protected:
    // The engine outlives the single test. Clearing the cache first gives the test its own counts,
    // and clearing it again at the end leaves nothing behind for the next one.
    void SetUp() override { engine.lutCache.clear(); }
    void TearDown() override { engine.lutCache.clear(); }

    HostImage apply(const HostImage& in, const EditRecipe& recipe, const std::vector<FilmLUT>& luts,
                    ToolID tool = ToolID::film)
    {
        const gpu::ImageRef input = test::upload(engine, in, PixelFormat::rgba32Float);
        return test::download(engine, test::runToCompletion(engine, [&](gpu::CommandList& list) {
                                  return render::film(engine, input, recipe, luts, tool, list);
                              }));
    }

    RenderEngine& engine = test::sharedEngine();
};

TEST_F(FilmTest, PortableTablesBlendByExposureWithTheirOwnDomains)
{
    const HostImage in = inputColours();
    const std::vector<FilmLUT> luts = randomProfile(false, 1);
    // Negative values bring in the under table and positive ones the over table; at 0 the normal
    // table counts alone.
    for (float v : {-2.0f, -0.7f, 0.0f, 1.3f, 2.0f})
        EXPECT_LT(test::maxDifference(apply(in, filmRecipe(v), luts), portable(in, luts, v)), 1e-5f) << v;

    // The print tool reads its exposure from "targetWhite".
    EditRecipe print = filmRecipe(0);
    // The pushPull of this recipe is 0, so a stage that read the film's exposure here would give
    // the result for 0 and fail.
    print.state(ToolID::print)->values["targetWhite"] = -1.25;
    EXPECT_LT(test::maxDifference(apply(in, print, luts, ToolID::print), portable(in, luts, -1.25f)), 1e-5f);
}

TEST_F(FilmTest, NativeTablesApplyCompressionAndPaperCompensation)
{
    const HostImage in = inputColours();
    const std::vector<FilmLUT> luts = randomProfile(true, 2);
    struct Case {
        double pushPull;
        bool compression;
        double impact;
        const char* paper;
    };
    // The impact is set in rows without compression too, so a kernel that applied it regardless of
    // the switch would be caught.
    for (const Case& c : {Case{0, false, 0, "linear"}, Case{-1.5, true, 60, "linear"},
                          Case{0.8, false, 30, "cineon"}, Case{2, true, 100, "native-paper"}}) {
        EditRecipe recipe = filmRecipe(c.pushPull, "film-a", c.paper);
        recipe.state(ToolID::film)->flags["legacyCompression"] = c.compression;
        recipe.state(ToolID::film)->values["legacyCompressionImpact"] = c.impact;
        // The reference uses the record that the stage's helper derives, so this test covers the
        // kernel and not the record. NativeRecordFollowsTheToolAndThePaper checks the record's
        // values.
        const RecoveredFilmParameters u = render::recoveredFilmParameters(recipe, ToolID::film);
        EXPECT_LT(test::maxDifference(apply(in, recipe, luts), native(in, luts, u)), 1e-5f) << c.pushPull;
    }
}

// The built-in looks through the whole stage: their worked mid-grey values,
// to the four decimals they are quoted with (2e-4), at -2, 0 and +2 EV.
TEST_F(FilmTest, BuiltinLooksGiveTheirWorkedMidGreyValues)
{
    // An unknown id fails the test and yields an empty list. The stage passes the image through
    // when it gets fewer than three tables, so the remaining cases still run.
    const auto lookTables = [](const std::string& id) {
        for (const BuiltinLook& look : BuiltinLooks::all())
            if (look.id == id)
                return look.tables();
        ADD_FAILURE() << "no look " << id;
        return std::vector<FilmLUT>{};
    };
    HostImage grey(4, 3);
    for (std::size_t i = 0; i < grey.rgba.size(); ++i)
        grey.rgba[i] = i % 4 == 3 ? 1.0f : 0.5f;
    struct Case {
        const char* look;
        double exposure;
        Rgb expected;
    };
    // At -2 and +2 EV the normal table's weight is exp(-8), about 0.0003, so those rows show
    // practically the under and over tables alone. From -2 to +2 red rises and blue falls while
    // green stays at 0.5174.
    const Case cases[] = {
        {"orvel100", 0, {0.5385f, 0.5174f, 0.4962f}}, {"orvel100", -2, {0.5281f, 0.5174f, 0.5067f}},
        {"orvel100", 2, {0.5503f, 0.5174f, 0.4845f}}, {"silver400", 0, {0.5139f, 0.5139f, 0.5139f}},
        {"original", 0, {0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        const HostImage out = apply(grey, filmRecipe(c.exposure, c.look), lookTables(c.look));
        for (int p = 0; p < out.width * out.height; ++p)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(out.rgba[static_cast<std::size_t>(p) * 4 + k], c.expected[k], 2e-4)
                    << c.look << " at " << c.exposure << " EV, channel " << k;
    }
    // The monochrome look's under and over tables are slightly cool and warm.
    const std::vector<FilmLUT> silver = lookTables("silver400");
    const HostImage under = apply(grey, filmRecipe(-2, "silver400"), silver);
    const HostImage over = apply(grey, filmRecipe(2, "silver400"), silver);
    EXPECT_LT(under.rgba[0], under.rgba[2]);
    EXPECT_GT(over.rgba[0], over.rgba[2]);
}

TEST_F(FilmTest, NativeRecordFollowsTheToolAndThePaper)
{
    struct Case {
        ToolID tool;
        const char* paper; // nullptr: no print profile option at all
        bool compression;
        double exposure;
        RecoveredFilmParameters expected;
    };
    // The exposure enters as exp(-2 v^2), so 2 and -2 share this mixing value.
    const float e8 = std::exp(-8.0f);
    // Compensation is expected only for the film tool with one of the first two papers.
    // Compression follows its flag for film and stays 0 for print, although the print row sets the
    // flag and names a paper that film would compensate. The impact is carried as 0.45 whether or
    // not compression is on.
    const Case cases[] = {
        {ToolID::film, "cineon", false, 0, {1, 0, 1, 0, 0.45f, 1}},
        {ToolID::film, "native-paper", true, 2, {1, 2, e8, 1, 0.45f, 1}},
        {ToolID::film, "linear", true, -2, {1, -2, e8, 1, 0.45f, 0}},
        {ToolID::film, "kodak:endura-glossy:paper", false, 0, {1, 0, 1, 0, 0.45f, 0}},
        {ToolID::film, "", false, 0, {1, 0, 1, 0, 0.45f, 0}},
        {ToolID::film, nullptr, false, 0, {1, 0, 1, 0, 0.45f, 0}},
        {ToolID::print, "cineon", true, 1.5, {1, 1.5f, std::exp(1.5f * -2.0f * 1.5f), 0, 0.45f, 0}},
    };
    for (const Case& c : cases) {
        EditRecipe recipe = filmRecipe(0, "film-a", c.paper ? c.paper : "");
        // An empty id and an absent option are two separate inputs with the same expected record.
        // filmRecipe always writes the option, so the second needs this erase.
        if (!c.paper)
            recipe.state(ToolID::print)->options.erase("profileID");
        recipe.state(ToolID::film)->flags["legacyCompression"] = c.compression;
        recipe.state(ToolID::film)->values["legacyCompressionImpact"] = 45;
        // The exposure goes to the key that the tool under test reads; filmRecipe has left
        // pushPull at 0, so the print row cannot pass by reading the film's value.
        recipe.state(c.tool)->values[c.tool == ToolID::film ? "pushPull" : "targetWhite"] = c.exposure;
        const RecoveredFilmParameters u = render::recoveredFilmParameters(recipe, c.tool);
        const std::string what = std::string(identifier(c.tool)) + " " + (c.paper ? c.paper : "(none)");
        EXPECT_EQ(u.opacity, c.expected.opacity) << what;
        EXPECT_EQ(u.isoIndex, c.expected.isoIndex) << what;
        EXPECT_FLOAT_EQ(u.mixingOpacity, c.expected.mixingOpacity) << what;
        EXPECT_EQ(u.compressionEnabled, c.expected.compressionEnabled) << what;
        EXPECT_FLOAT_EQ(u.compressionImpact, c.expected.compressionImpact) << what;
        EXPECT_EQ(u.compensatePaper, c.expected.compensatePaper) << what;
    }
}

TEST_F(FilmTest, TableTexturesAreKeptPerToolForTheCurrentProfile)
{
    const HostImage in = inputColours();
    const gpu::ImageRef input = test::upload(engine, in, PixelFormat::rgba32Float);
    const std::vector<FilmLUT> a = randomProfile(false, 3), b = randomProfile(false, 4),
                               paper = randomProfile(false, 5);
    // The list is dropped without a commit. Tables enter the cache while the pass is being
    // recorded, so nothing has to run on the device here. One pass is expected each time, whether
    // or not textures had to be made.
    const auto encode = [&](const EditRecipe& recipe, const std::vector<FilmLUT>& luts, ToolID tool) {
        gpu::CommandList list(*engine.queue);
        const gpu::ImageRef out = render::film(engine, input, recipe, luts, tool, list);
        EXPECT_EQ(list.recordedCount(), 1u);
        return out;
    };
    // A texture that is not in the cache becomes a null entry, so a vector of three nulls stands
    // for a fully evicted profile in the comparisons below.
    const auto texturesOf = [&](ToolID tool, const std::string& profile, const std::vector<FilmLUT>& luts) {
        std::vector<gpu::ImageRef> textures;
        for (int i = 0; i < 3; ++i) {
            const auto found = engine.lutCache.find(render::lutCacheKey(tool, profile, luts, i));
            textures.push_back(found == engine.lutCache.end() ? nullptr : found->second);
        }
        return textures;
    };

    // The key joins the tool, the profile id, the identities of all the tables and the slot
    // number, so a change to one table renames all three textures.
    EXPECT_EQ(render::lutCacheKey(ToolID::film, "film-a", a, 1),
              "film-film-a-" + a[0].textureIdentity().text() + "-" + a[1].textureIdentity().text() + "-" +
                  a[2].textureIdentity().text() + "-1");

    encode(filmRecipe(0, "film-a"), a, ToolID::film);
    encode(filmRecipe(0, "film-a", "paper"), paper, ToolID::print);
    const auto first = texturesOf(ToolID::film, "film-a", a);
    const auto paperTextures = texturesOf(ToolID::print, "paper", paper);
    // Three film and three print textures. The check stops the test before first[1] is
    // dereferenced if the tables did not get into the cache. Slot 1 is the normal table, the one
    // with 5 entries a side.
    ASSERT_EQ(engine.lutCache.size(), 6u);
    EXPECT_EQ(first[1]->depth(), 5u);

    // Again: the same textures, nothing uploaded.
    encode(filmRecipe(0.5, "film-a"), a, ToolID::film);
    EXPECT_EQ(texturesOf(ToolID::film, "film-a", a), first);

    // Another profile evicts the first one's textures but not the print tool's;
    // coming back makes new ones.
    encode(filmRecipe(0, "film-b"), b, ToolID::film);
    // Three new film textures have replaced three old ones, which leaves the total at 3 + 3.
    EXPECT_EQ(engine.lutCache.size(), 6u);
    EXPECT_EQ(texturesOf(ToolID::film, "film-a", a), (std::vector<gpu::ImageRef>(3)));
    EXPECT_EQ(texturesOf(ToolID::print, "paper", paper), paperTextures);
    encode(filmRecipe(0, "film-a"), a, ToolID::film);
    const auto again = texturesOf(ToolID::film, "film-a", a);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(again[i], first[i]);

    // The same tables under another profile id are another key.
    encode(filmRecipe(0, "film-a2"), a, ToolID::film);
    EXPECT_EQ(texturesOf(ToolID::film, "film-a", a), (std::vector<gpu::ImageRef>(3)));
}

TEST_F(FilmTest, FewerThanThreeTablesPassTheImageThroughAndAFourthTakesPart)
{
    const HostImage in = inputColours();
    const gpu::ImageRef input = test::upload(engine, in, PixelFormat::rgba32Float);
    std::vector<FilmLUT> two = randomProfile(false, 6);
    two.pop_back();
    gpu::CommandList list(*engine.queue);
    // The same image handle comes back rather than a copy, with no pass recorded and no table
    // texture made.
    EXPECT_EQ(render::film(engine, input, filmRecipe(0), two, ToolID::film, list), input);
    EXPECT_EQ(list.recordedCount(), 0u);
    EXPECT_TRUE(engine.lutCache.empty());

    // Three native tables and a fourth that is not: the portable kernel, and
    // the fourth's identity in every key; only three textures are made.
    std::vector<FilmLUT> four = randomProfile(true, 7);
    // One table that is not native switches the whole set to the portable kernel. The compression
    // set below then has no effect, which the comparison with portable confirms, and portable
    // itself reads slots 0 to 2 only.
    four.push_back(randomTable(2, {0, 0, 0}, {1, 1, 1}, 8));
    EditRecipe recipe = filmRecipe(-0.4);
    recipe.state(ToolID::film)->flags["legacyCompression"] = true;
    recipe.state(ToolID::film)->values["legacyCompressionImpact"] = 80;
    EXPECT_LT(test::maxDifference(apply(in, recipe, four), portable(in, four, -0.4f)), 1e-5f);
    ASSERT_EQ(engine.lutCache.size(), 3u);
    for (const auto& [key, texture] : engine.lutCache)
        EXPECT_NE(key.find(four[3].textureIdentity().text()), std::string::npos) << key;
}

TEST_F(FilmTest, NamesTheUnavailableKernel)
{
    const gpu::ImageRef input = test::upload(engine, inputColours(), PixelFormat::rgba32Float);
    // The native flag of the tables selects the kernel, so each turn removes the one that its
    // profile needs.
    for (const bool isNative : {false, true}) {
        const std::string name = isNative ? "orvelApplyRecoveredFilmProfile" : "orvelPortableFilm";
        test::RemovedKernel removed(engine, name);
        gpu::CommandList list(*engine.queue);
        EXPECT_EQ(test::thrownMessage([&] {
                      render::film(engine, input, filmRecipe(0), randomProfile(isNative, 9), ToolID::film,
                                   list);
                  }),
                  "OpenCL operation unavailable: " + name);
    }
}

} // namespace
} // namespace orvel
