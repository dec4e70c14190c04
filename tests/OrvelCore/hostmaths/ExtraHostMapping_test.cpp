// Each record is compared as the 4-byte little-endian words a kernel receives,
// so a case fixes the field order, the byte size and every value at once.
// Golden values were worked out independently in IEEE single precision.

#include "OrvelCore/hostmaths/ExtraHostMapping.h"
#include "tests/OrvelCore/hostmaths/FloatMatch.h"

#include <bit>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace ehm = orvel::ExtraHostMapping;

namespace {

// One 4-byte field as the kernel sees it.
struct Word {
    // Comparing bits instead of floats makes every mismatch count: -0.0f and 0.0f are different
    // words here, although they compare equal as floats.
    std::uint32_t bits;
    Word(float v) : bits(std::bit_cast<std::uint32_t>(v)) {}
    Word(std::uint32_t v) : bits(v) {}
    // The expected lists mix 0.5f, 1u and plain 0. Without this overload a plain 0 would convert
    // equally well to float and to std::uint32_t, and the call would be ambiguous. An integer 0
    // and 0.0f give the same bits, so a zero word does not reveal its field's type.
    Word(std::int32_t v) : bits(static_cast<std::uint32_t>(v)) {}
    bool operator==(const Word&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails. A word does not know
// its field's type, so both readings are printed: an integer 1 shows as a tiny denormal float
// beside 0x1. The closing std::dec restores the stream for whatever is printed next.
void PrintTo(const Word& w, std::ostream* os)
{
    *os << std::bit_cast<float>(w.bits) << " (0x" << std::hex << w.bits << std::dec << ")";
}

// Walks the record's object representation in steps of four bytes, so word n is the field at byte
// offset 4n. Swapped, added or resized fields therefore change the result, and padding would show
// up as extra words.
template <typename Record> std::vector<Word> wordsOf(const Record& record)
{
    // Keeps the last four-byte copy inside the record.
    static_assert(sizeof(Record) % 4 == 0);
    std::vector<Word> words;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    for (std::size_t at = 0; at < sizeof(Record); at += 4) {
        std::uint32_t bits;
        // Copying through memcpy avoids reading the record through a pointer of an unrelated type,
        // which would break the aliasing rules.
        std::memcpy(&bits, bytes + at, 4);
        words.emplace_back(bits);
    }
    return words;
}

} // namespace

TEST(ExtraHostMapping, SourceScalesTheDeveloperSliders)
{
    struct Case {
        ehm::SourceInput in;
        std::vector<Word> words;
    };
    // 60 gives 0.59999996f, the result of 60 x 0.01f; 60 / 100 would round to 0.6f. The expected
    // words thus pin the operation as well as the scale. Exposure passes through unscaled.
    const Case cases[] = {
        {{0.5f, 35, -12, 60, 25, true}, {0.5f, 0.35f, -0.12f, 0.59999996f, 0.25f, 1u}},
        {{0, 0, 0, 0, 0, false}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0u}},
        {{-2.25f, 100, 100, -100, 7, true}, {-2.25f, 1.0f, 1.0f, -1.0f, 0.07f, 1u}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wordsOf(ehm::source(c.in)), c.words) << "exposure " << c.in.exposure;
}

TEST(ExtraHostMapping, SmallRecordsScaleTheirSliders)
{
    struct Case {
        const char* what;
        // Already converted to words, so a single table can hold results from different record
        // types.
        std::vector<Word> actual;
        std::vector<Word> expected;
    };
    // White balance scales by 0.008 (25 gives 0.2), and 150 giving 1.2 shows that nothing is
    // clamped. The expand record swaps its last two inputs: the mode comes third in the input but
    // last in the words.
    const Case cases[] = {
        {"whiteBalance(25, -10)", wordsOf(ehm::whiteBalance(25, -10)), {0.2f, -0.080000006f}},
        {"whiteBalance(-100, 150)", wordsOf(ehm::whiteBalance(-100, 150)), {-0.8f, 1.2f}},
        {"whiteBalance(33.3, -0.7)", wordsOf(ehm::whiteBalance(33.3f, -0.7f)), {0.2664f, -0.0056000003f}},
        {"expand luma", wordsOf(ehm::expand({5, 95, 1, 0.8f})), {0.049999997f, 0.95f, 0.8f, 1u}},
        {"expand colour", wordsOf(ehm::expand({0, 100, 0, 1})), {0.0f, 1.0f, 1.0f, 0u}},
        {"expand passes mode through",
         wordsOf(ehm::expand({-3, 120, 7, 0.35f})),
         {-0.03f, 1.1999999f, 0.35f, 7u}},
        {"saturation(100)", wordsOf(ehm::saturation(100)), {0.0f, 1.0f}},
        {"saturation(0)", wordsOf(ehm::saturation(0)), {0.0f, 0.0f}},
        {"saturation(-37)", wordsOf(ehm::saturation(-37)), {0.0f, -0.37f}},
        {"saturation(250)", wordsOf(ehm::saturation(250)), {0.0f, 2.5f}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(ExtraHostMapping, ColorHeadTonesNeedSplitToning)
{
    struct Case {
        ehm::ColorHeadInput in;
        std::vector<Word> words;
    };
    // The fourth word is 1 whatever the sliders say. The fourth slider fills the fifth word (50
    // gives 0.5) and the fifth slider the ninth (80 gives 0.8). The outer tones scale by 0.008 and
    // the middle one by 0.0065, so -60 gives -0.39.
    const Case cases[] = {
        {{10, -20, 35, 50, 80, 40, -60, 25, true, false},
         {0.19999999f, -0.39999998f, 0.7f, 1.0f, 0.5f, 0.32000002f, -0.39000002f, 0.2f, 0.79999995f, 0u}},
        // Without split toning every tone field is zero (negative sliders give
        // -0), and colour-only blending is 2, never 1.
        {{10, -20, 35, 50, 80, 40, -60, 25, false, true},
         {0.19999999f, -0.39999998f, 0.7f, 1.0f, 0.5f, 0.0f, -0.0f, 0.0f, 0.79999995f, 2u}},
        {{-100, 100, 0, 0, 100, 100, 100, -100, true, true},
         {-2.0f, 2.0f, 0.0f, 1.0f, 0.0f, 0.8f, 0.65000004f, -0.8f, 1.0f, 2u}},
        {{0, 0, 0, 100, 0, 0, 0, 0, false, false},
         {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0u}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wordsOf(ehm::colorHead(c.in)), c.words)
            << "split " << c.in.splitToningEnabled << " colorOnly " << c.in.colorOnly;
}

TEST(ExtraHostMapping, VignetteBandAndCentre)
{
    struct Case {
        const char* what;
        ehm::VignetteInput in;
        std::vector<Word> words;
    };
    // Centre offsets map from -1..1 to 0..1: 0.4 gives 0.7. The band is midpoint plus and minus
    // feather, each over 100: 75 and 20 give 0.55 to 0.95. Without feather it runs from 0.0001
    // below the midpoint to 0.001 above. The epsilon test applies after scaling: 1e-5 becomes
    // 1e-7, below about 1.19e-7, while 1.2e-5 becomes 1.2e-7, above it. A negative feather puts
    // the upper edge first.
    const Case cases[] = {
        {"centred, feathered",
         {0.5f, 75, 20, 100, 0, 0, 100, {0, 0}, {1, 1}},
         {0.5f, 0.5f, 0.55f, 0.95f, 0.5f, 1.0f, 1.0f, 0, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f}},
        {"no feather: lopsided sliver of band",
         {-1.25f, 60, 0, 150, 0.4f, -0.6f, 80, {0.1f, 0.2f}, {0.9f, 0.7f}},
         {0.7f, 0.19999999f, 0.59989995f, 0.60099995f, -1.25f, 1.5f, 0.79999995f, 0, 0, 0, 0.1f, 0.2f, 0.9f,
          0.7f}},
        {"feather below float epsilon counts as none",
         {0, 50, 1e-5f, 100, -1, 1, 100, {0, 0}, {1, 1}},
         {0.0f, 1.0f, 0.4999f, 0.501f, 0.0f, 1.0f, 1.0f, 0, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f}},
        {"feather just above float epsilon is used",
         {0, 50, 1.2e-5f, 100, 0, 0, 100, {0, 0}, {1, 1}},
         {0.5f, 0.5f, 0.49999988f, 0.5000001f, 0.0f, 1.0f, 1.0f, 0, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f}},
        {"negative feather is used as given",
         {0, 40, -20, 80, 1, -1, 100, {0, 0}, {1, 1}},
         {1.0f, 0.0f, 0.59999996f, 0.19999999f, 0.0f, 0.79999995f, 1.0f, 0, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wordsOf(ehm::vignette(c.in)), c.words) << c.what;
}

TEST(ExtraHostMapping, PrintSettingsAndTheirOpacity)
{
    struct Case {
        const char* what;
        ehm::PrintInput in;
        std::vector<Word> words;
        float opacity;
    };
    // Exposure counts for a third in the opacity: 0.003 / 3 = 0.001, and ln(0.001 x 500 + 1) = ln
    // 1.5.
    const Case cases[] = {
        // ln(0.1 x 500 + 1) = ln 51 is limited to 1.
        {"exposure 0.3", {0.3f, 0, 0, false, 200, 4.0f}, {0.3f, 0.0f, 4.0f, 0.0f, 0u, 200u}, 1.0f},
        {"exposure 0.003: ln 1.5",
         {0.003f, 0, 0, false, 200, 4.0f},
         {0.003f, 0.0f, 4.0f, 0.0f, 0u, 200u},
         0.4054651f},
        {"neutral settings", {0, 0, 0, false, 200, 4.0f}, {0.0f, 0.0f, 4.0f, 0.0f, 0u, 200u}, 0.0f},
        {"analogue limiter at neutral settings",
         {0, 0, 0, true, 200, 4.0f},
         {0.0f, 0.0f, 4.0f, 0.0f, 1u, 200u},
         1.0f},
        // Magnitudes add up (0.0002 + 0.0005 + 0.0003) and density stays out.
        {"signs and density ignored",
         {-0.0006f, -0.05f, 0.03f, false, 200, 9.0f},
         {-0.0006f, -0.0005f, 9.0f, 0.00029999999f, 0u, 200u},
         0.4054651f},
        {"model passed through",
         {1.5f, 40, -25, true, 3, 4.0f},
         {1.5f, 0.39999998f, 4.0f, -0.25f, 1u, 3u},
         1.0f},
    };
    for (const auto& c : cases) {
        // The opacity is computed from this record, not from the sliders, so it sees values
        // already scaled: -0.05 enters as -0.0005.
        const ehm::PrintUniforms settings = ehm::printSettings(c.in);
        EXPECT_EQ(wordsOf(settings), c.words) << c.what;
        const ehm::PrintApplyUniforms apply = ehm::printOpacity(settings);
        // The logarithm may round differently between maths libraries, so the opacity gets a
        // tolerance while the settings must match exactly.
        EXPECT_TRUE(orvel::test::withinUlps(apply.opacity, c.opacity, 2)) << c.what;
    }
}
