/*
 * Compares two forms of parse, one taking text in memory and one taking a stream, by the events
 * they send to a reader. A recording reader turns each event into a line, and two helpers run the
 * forms and return the lines with a flag for failure. Further tests cover very deep nesting and a
 * reader whose idea of where the document ends differs from the text.
 */
#include "OrvelCore/support/JsonSax.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace orvel::jsonsax {
namespace {

// Writes down every event of the document as a line of text.
class Transcript final : public ValueReader {
public:
    // Returns true once the root value is complete, which is when the depth is back at 0. For
    // "[1]" the answers are false at depth 1, false for the number, and true at the closing
    // bracket; a lone number is complete at once.
    bool feed(const Event& event) override
    {
        std::ostringstream line;
        // The kind comes first, so a key and a string with the same text, or a signed and an
        // unsigned 5, give different lines.
        line << int(event.kind) << ' ';
        switch (event.kind) {
        case EventKind::boolean:
            line << event.boolean;
            break;
        case EventKind::integer:
            line << event.integer;
            break;
        case EventKind::unsignedInteger:
            line << event.unsignedInteger;
            break;
        case EventKind::floating:
            // 17 significant digits are enough to tell any two different finite doubles apart.
            line.precision(17);
            line << event.floating << ' ' << std::signbit(event.floating) << ' ' << event.text;
            break;
        case EventKind::string:
        case EventKind::key:
            line << '"' << event.text << '"';
            break;
        default:
            break;
        }
        lines.push_back(line.str());
        if (event.kind == EventKind::startObject || event.kind == EventKind::startArray)
            ++depth;
        else if (event.kind == EventKind::endObject || event.kind == EventKind::endArray)
            --depth;
        return depth == 0;
    }
    std::vector<std::string> lines;
    int depth = 0;
};

// What one parse produced. After a failure, events holds whatever was reported before the error.
struct Outcome {
    std::vector<std::string> events;
    bool failed = false;
};

Outcome ofText(const std::string& text)
{
    Transcript transcript;
    Outcome outcome;
    try {
        parse(std::string_view(text), transcript);
    } catch (const JsonDecodeError&) {
        outcome.failed = true;
    }
    outcome.events = transcript.lines;
    return outcome;
}

// The stream form still runs nlohmann's parser: the reference.
Outcome ofStream(const std::string& text)
{
    Transcript transcript;
    Outcome outcome;
    std::istringstream input(text);
    try {
        parse(input, transcript);
    } catch (const JsonDecodeError&) {
        outcome.failed = true;
    }
    outcome.events = transcript.lines;
    return outcome;
}

TEST(JsonSaxTest, TheTextParserGivesTheReferenceParsersEventsAndVerdicts)
{
    // The large integers lie on both sides of the 64-bit limits: 18446744073709551615 is the
    // greatest unsigned value and the next entry is one more. Entries with a zero byte pass their
    // length, since otherwise the string would end at that byte and "[1,\0]" would become "[1,".
    const std::vector<std::string> documents = {
        // Accepted.
        "{}", "[]", " [1, -2, 3.5, -0, 0, -0.0, 1e3, 1E-3, 2.5e+2] ", "true", "false", "null", "\"\"",
        R"({"a":{"b":[[],{}]},"c":"d"})", "\xEF\xBB\xBF{\"bom\":1}", "18446744073709551615",
        "18446744073709551616", "-9223372036854775808", "-9223372036854775809", "1e400", "-1e400", "1e-400",
        "0.1000000000000000055511151231257827", R"("tab\tquote\"slash\/back\\\b\f\n\r")",
        R"("\u00e9\u20AC\ud83d\ude00\u0000")", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"",
        "[\"same\",\"same\"]", "\t\r\n 7 \n",
        // Refused.
        "", " ", "{", "[", "[1,]", "[1 2]", "{\"a\"}", "{\"a\":}", "{\"a\":1,}", "{1:2}", "01", "1.", ".5", "-",
        "1e", "1e+", "+1", "tru", "nul", "falsey", "[true false]", "\"open", "\"bad\\x\"", "\"\\u12\"",
        "\"\\uD800\"", "\"\\uDC00\"", "\"\\uD800\\u0041\"", "\"ctl\x01\"", "\"\xC0\xAF\"", "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"", "\"\xE2\x82\"", "\"\xFF\"", "1 2", "{} x", "[1]]", "\xEF\xBB", "NaN", "[Infinity]",
        std::string("[1,\0]", 5), std::string("{}\0\0garbage", 11), std::string("\"a\0\"", 4),
    };
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        const Outcome text = ofText(document);
        const Outcome reference = ofStream(document);
        EXPECT_EQ(text.failed, reference.failed);
        // For refused documents only the verdict has to agree, because the two parsers may report
        // a different number of events before they meet the error.
        if (!reference.failed) {
            EXPECT_EQ(text.events, reference.events);
        }
    }
}

TEST(JsonSaxTest, DeepNestingNeedsNoRecursion)
{
    // A parser that called itself for each bracket would need 200000 nested calls and could
    // exhaust the stack. Each bracket gives one event, hence 400000 lines.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    Transcript transcript;
    EXPECT_NO_THROW(parse(std::string_view(deep), transcript));
    EXPECT_EQ(transcript.lines.size(), 400000u);
}

TEST(JsonSaxTest, ARootReaderThatEndsEarlyMeetsTheRestAsASecondValue)
{
    // Claims to be complete at the opening bracket, so the 1 that follows counts as a second value
    // and is refused.
    struct FirstOnly final : ValueReader {
        bool feed(const Event&) override { return true; }
    } first;
    EXPECT_THROW(parse(std::string_view("[1]"), first), JsonDecodeError);
    Transcript transcript;
    // The opposite case: the text ends while the reader is still at depth 1.
    EXPECT_THROW(parse(std::string_view("[1"), transcript), JsonDecodeError);
}

} // namespace
} // namespace orvel::jsonsax
