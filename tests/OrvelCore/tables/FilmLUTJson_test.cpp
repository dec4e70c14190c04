/*
 * Checks how film tables are saved as JSON and read back. Round trips compare the floats bit by
 * bit, through text and through a JSON object. The refusal tests separate two failures:
 * FilmLUTError with the damage message for a well-formed table with impossible contents, and
 * JsonDecodeError for wrong types, missing members or broken syntax. The last test feeds parse
 * events straight to FilmLUTJsonReader to show that it limits the number of entries while reading.
 */
#include "OrvelCore/support/JsonFields.h"
#include "OrvelCore/tables/FilmLUTJson.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using orvel::FilmLUT;

namespace {

const std::string damagedMessage = "Повреждённая таблица RGB в сохранённом профиле.";

// Joins the copies with commas but adds no outer brackets, so callers can append further entries,
// whole or cut off. The reserve counts one comma per entry, which avoids regrowth for the 33³
// case.
std::string entriesText(std::size_t count, const char* entry = "[0,0.5,1,1]")
{
    std::string text;
    text.reserve(count * (std::strlen(entry) + 1));
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            text += ',';
        text += entry;
    }
    return text;
}

// The size is passed as text so that cases can write 2.0 or a quoted "2". Text in extra goes after
// the closing bracket of rgba and must bring its own leading comma.
std::string tableText(const std::string& size, const std::string& entries, const std::string& extra = "")
{
    return "{\"title\":\"t\",\"size\":" + size + ",\"domainMin\":[0,0,0],\"domainMax\":[1,1,1],\"rgba\":[" +
           entries + "]" + extra + "}";
}

// Tells the two refusals apart by exception type and returns "(accepted)" when neither is thrown.
std::string failureOf(const std::string& text)
{
    try {
        orvel::decodeFilmLUTJson(text);
    } catch (const orvel::FilmLUTError& error) {
        return error.what();
    } catch (const orvel::JsonDecodeError&) {
        return "decoder error";
    }
    return "(accepted)";
}

// Comparing with == would treat -0.0 and 0.0 as equal and miss a lost sign.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(FilmLUTJson, WritesSortedCompactKeysAndReadsEveryFloatBack)
{
    // Values that a careless number writer loses: the smallest subnormal, negative zero, one near
    // the float maximum. 16777217 is 2^24 + 1, which a float cannot hold, so the literal is
    // already rounded to 16777216.
    const float awkward[] = {0.1f,        1e-7f,   std::numeric_limits<float>::denorm_min(),
                             -0.0f,       3.4e38f, 16777217.0f,
                             0.33333334f, -2.5f};
    FilmLUT::Entries entries;
    // The offsets 3 and 5, taken modulo 8, put each awkward value once into red, green and blue.
    for (int i = 0; i < 8; ++i)
        entries.push_back({awkward[i], awkward[(i + 3) % 8], awkward[(i + 5) % 8], 1.0f});
    const FilmLUT lut("Quote \" and \xD0\xA4\xD0\xB8\xD0\xBB\xD1\x8C\xD0\xBC", 2, {-0.5f, 0, 0.1f}, {1, 2, 3},
                      entries, true);

    const std::string text = orvel::encodeFilmLUTJson(lut);
    // Keys come in alphabetical order without spaces. Floats use a short form that still reads
    // back exactly, so 0.1f is written as 0.1 and not with the digits of its double value.
    EXPECT_TRUE(
        text.starts_with("{\"domainMax\":[1.0,2.0,3.0],\"domainMin\":[-0.5,0.0,0.1],\"nativeSampling\":true,"
                         "\"rgba\":[[0.1,"))
        << text.substr(0, 120);
    EXPECT_TRUE(text.ends_with(
        "]],\"size\":2,\"title\":\"Quote \\\" and \xD0\xA4\xD0\xB8\xD0\xBB\xD1\x8C\xD0\xBC\"}"))
        << text;

    for (const auto& decoded :
         {orvel::decodeFilmLUTJson(text), orvel::filmLUTFromJson(orvel::filmLUTToJson(lut))}) {
        EXPECT_EQ(decoded.title(), lut.title());
        EXPECT_EQ(decoded.size(), 2);
        EXPECT_EQ(decoded.domainMin(), lut.domainMin());
        EXPECT_EQ(decoded.domainMax(), lut.domainMax());
        EXPECT_TRUE(decoded.nativeSampling());
        // The identity belongs to the table object in memory, so a decoded table gets a new one
        // even when its contents match.
        EXPECT_NE(decoded.textureIdentity(), lut.textureIdentity());
        ASSERT_EQ(decoded.rgba().size(), 8u);
        for (std::size_t i = 0; i < 8; ++i)
            for (int c = 0; c < 4; ++c)
                EXPECT_TRUE(sameBits(decoded.rgba()[i][c], lut.rgba()[i][c])) << i << "," << c;
    }
}

TEST(FilmLUTJson, ReadsOptionalAndUnknownMembers)
{
    EXPECT_FALSE(orvel::decodeFilmLUTJson(tableText("2", entriesText(8))).nativeSampling());
    EXPECT_FALSE(orvel::decodeFilmLUTJson(tableText("2", entriesText(8), ",\"nativeSampling\":null"))
                     .nativeSampling());
    // Unknown members are skipped at any depth. A reader that recursed once per bracket could
    // exhaust the stack on 100000 levels.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const auto lut =
        orvel::decodeFilmLUTJson(tableText("2.0", entriesText(8), ",\"later\":{\"x\":" + deep + "}"));
    EXPECT_EQ(lut.size(), 2);
    EXPECT_EQ(lut.rgba()[7], (FilmLUT::Entry{0, 0.5f, 1, 1}));
}

TEST(FilmLUTJson, RefusesDamagedTablesAndMistypedMembers)
{
    struct Case {
        const char* name;
        std::string text;
        std::string failure;
    };
    // In the empty domain case green runs from 1 to 1, which leaves no span to interpolate over.
    // The 33-point case has 35936 of its 35937 entries, so the count must match exactly.
    const Case cases[] = {
        {"33-table one entry short", tableText("33", entriesText(33 * 33 * 33 - 1)), damagedMessage},
        {"size 1", tableText("1", entriesText(1)), damagedMessage},
        {"size 129", tableText("129", entriesText(8)), damagedMessage},
        {"float overflowing to infinity", tableText("2", entriesText(7) + ",[1e39,0,0,1]"), damagedMessage},
        {"empty domain",
         "{\"title\":\"t\",\"size\":2,\"domainMin\":[0,1,0],\"domainMax\":[1,1,1],\"rgba\":[" +
             entriesText(8) + "]}",
         damagedMessage},
        {"missing title",
         "{\"size\":2,\"domainMin\":[0,0,0],\"domainMax\":[1,1,1],\"rgba\":[" + entriesText(8) + "]}",
         "decoder error"},
        {"size as text", tableText("\"2\"", entriesText(8)), "decoder error"},
        {"entry of three numbers", tableText("2", entriesText(8, "[0,0,0]")), "decoder error"},
        {"domain of four numbers",
         "{\"title\":\"t\",\"size\":2,\"domainMin\":[0,0,0,0],\"domainMax\":[1,1,1],\"rgba\":[" +
             entriesText(8) + "]}",
         "decoder error"},
        {"not an object", "[1,2,3]", "decoder error"},
        {"malformed", tableText("2", entriesText(8)).substr(0, 50), "decoder error"},
        {"trailing text", tableText("2", entriesText(8)) + " {}", "decoder error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(c.text), c.failure) << c.name;

    nlohmann::json withNaN =
        orvel::filmLUTToJson(FilmLUT("t", 2, {0, 0, 0}, {1, 1, 1}, FilmLUT::Entries(8, {0, 0, 0, 1})));
    // JSON text has no NaN, so this case has to go through the object form. Position [3][3] is the
    // alpha of the fourth entry, which shows that alpha is checked as well as colour.
    withNaN["rgba"][3][3] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(
        {
            try {
                orvel::filmLUTFromJson(withNaN);
            } catch (const orvel::FilmLUTError& error) {
                EXPECT_EQ(error.what(), damagedMessage);
                // Rethrown so that the surrounding EXPECT_THROW still sees the exception after its
                // message has been compared.
                throw;
            }
        },
        orvel::FilmLUTError);
}

// Tables are read as they stream in: once there are more entries than the
// table can have, reading stops with the damage message. The texts below are
// cut off after the excess entry, so reaching their end would be a syntax error.
TEST(FilmLUTJson, StopsAtTheDeclaredSizeBeforeReadingFurther)
{
    // Size 2 allows eight entries, so the ninth must already stop the reader, before it gets to
    // the unfinished tenth.
    const std::string sizeFirst = "{\"size\":2,\"title\":\"t\",\"rgba\":[" + entriesText(9) + ",[0,0,";
    EXPECT_EQ(failureOf(sizeFirst), damagedMessage);

    // Without a size yet, the largest table bounds the entries. Events are
    // fed straight to the reader so the test does not spend its time lexing.
    using orvel::jsonsax::Event;
    using orvel::jsonsax::EventKind;
    const auto event = [](EventKind kind, std::string_view text = {}) {
        Event e;
        e.kind = kind;
        e.text = text;
        return e;
    };
    // The reader keeps its state between calls, so events must arrive in document order: the
    // object, the key, then the array.
    orvel::FilmLUTJsonReader reader;
    reader.feed(event(EventKind::startObject));
    reader.feed(event(EventKind::key, "rgba"));
    reader.feed(event(EventKind::startArray));
    const Event zero = event(EventKind::integer);
    // 2097152 entries, at six events each about 12.6 million calls to feed.
    const std::size_t largest = 128 * 128 * 128;
    for (std::size_t i = 0; i < largest; ++i) {
        reader.feed(event(EventKind::startArray));
        for (int c = 0; c < 4; ++c)
            reader.feed(zero);
        reader.feed(event(EventKind::endArray));
    }
    try {
        // The opening bracket alone must be refused, before any number of the extra entry is seen.
        reader.feed(event(EventKind::startArray));
        ADD_FAILURE() << "an entry past the largest table was taken";
    } catch (const orvel::FilmLUTError& error) {
        EXPECT_EQ(error.what(), damagedMessage);
    }
}

} // namespace
