/*
 * Checks three small text helpers: reading and writing UUIDs, parsing C style numbers, and
 * validating and decoding UTF-8. Each test pairs accepted input with a list of near misses that
 * must be refused.
 */
#include "OrvelCore/support/CNumber.h"
#include "OrvelCore/support/Utf8.h"
#include "OrvelCore/support/Uuid.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(Uuid, ReadsAndWritesTheCanonicalForm)
{
    const auto parsed = orvel::Uuid::parse("0a1b2c3d-4e5f-6789-abcd-ef0123456789");
    ASSERT_TRUE(parsed);
    // Lower-case input is accepted, but the text is written in upper case.
    EXPECT_EQ(parsed->text(), "0A1B2C3D-4E5F-6789-ABCD-EF0123456789");
    EXPECT_EQ(orvel::Uuid::parse(parsed->text()), parsed);
    for (const char* bad : {"", "0a1b2c3d4e5f6789abcdef0123456789", "0a1b2c3d-4e5f-6789-abcd-ef012345678",
                            "0a1b2c3d-4e5f-6789-abcd-ef01234567890", "0a1b2c3d_4e5f-6789-abcd-ef0123456789",
                            "0g1b2c3d-4e5f-6789-abcd-ef0123456789", "{a1b2c3d-4e5f-6789-abcd-ef0123456789}"})
        EXPECT_FALSE(orvel::Uuid::parse(bad)) << bad;

    const auto a = orvel::Uuid::random();
    const auto b = orvel::Uuid::random();
    EXPECT_NE(a, b);
    // Position 14 holds the version, 4 for random UUIDs. Position 19 holds the variant, whose top
    // bits 10 leave only 8, 9, A or B.
    EXPECT_EQ(a.text()[14], '4');
    EXPECT_TRUE(std::string("89AB").find(a.text()[19]) != std::string::npos);
}

TEST(CNumber, ReadsWholeTokensByTheCLibraryRules)
{
    struct Case {
        const char* text;
        float value;
    };
    // A value too small for a float, such as 1e-50, reads as zero and is not refused. Hexadecimal
    // works too: 0x1.8 is 1 + 8/16 = 1.5.
    for (const Case& c : {Case{"+1.5", 1.5f}, Case{"-.25", -0.25f}, Case{"5.", 5.0f}, Case{"0x1p-1", 0.5f},
                          Case{"0X1.8", 1.5f}, Case{"1e-50", 0.0f}, Case{"2E2", 200.0f}}) {
        const auto value = orvel::parseCFloat(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(*value, c.value) << c.text;
    }
    // Too large for a float gives infinity, not a missing value.
    EXPECT_TRUE(std::isinf(*orvel::parseCFloat("1e39")));
    EXPECT_TRUE(std::isnan(*orvel::parseCFloat("nan")));
    for (const char* bad : {"", " 1", "1 ", "1,5", "1x", "++1", "0x", "."})
        EXPECT_FALSE(orvel::parseCFloat(bad)) << bad;
    EXPECT_FALSE(orvel::parseCFloat(std::string_view("1\0"
                                                     "2",
                                                     3)));
    // The double reader keeps double precision and range, by the same rules.
    EXPECT_EQ(orvel::parseCDouble("0.1"), 0.1);
    EXPECT_EQ(orvel::parseCDouble("+1e39"), 1e39);
    EXPECT_EQ(orvel::parseCDouble("0x1p-1"), 0.5);
    for (const char* bad : {"", " 1", "1 ", "1,5", "5 x"})
        EXPECT_FALSE(orvel::parseCDouble(bad)) << bad;
}

TEST(Utf8, TellsWellFormedTextAndDecodesBadBytesAsReplacements)
{
    // The last character is U+FFFD itself, properly encoded. It is valid, so decoding to that
    // value does not prove the input was bad.
    EXPECT_TRUE(
        orvel::isValidUtf8("plain \xD0\xA0\xD1\x83\xD1\x81 \xE2\x80\xA8 \xF0\x9F\x8E\x9E \xEF\xBF\xBD"));
    for (const char* bad :
         {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x80", "\x80", "\xFF"})
        EXPECT_FALSE(orvel::isValidUtf8(bad)) << bad;
    // The sequence breaks off before its third byte. Only one byte is consumed, so a caller goes
    // on at \x80 and the 'A' is not swallowed.
    const auto decoded = orvel::decodeUtf8("\xE2\x80"
                                           "A",
                                           0);
    EXPECT_EQ(decoded.value, 0xFFFDu);
    EXPECT_EQ(decoded.length, 1u);
    EXPECT_EQ(orvel::decodeUtf8("\xE2\x80\xA9", 0).value, 0x2029u);
}
