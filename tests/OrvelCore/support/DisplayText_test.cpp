/*
 * Checks that text shortened for display keeps its beginning and its end, stays valid UTF-8, and
 * obeys two limits: one on the whole message and one on any run without a space. Long messages go
 * through one table and a common set of checks, with lengths measured in code points by a local
 * helper. A second test feeds text that sits within the limits and expects it back unchanged.
 */
#include "OrvelCore/support/DisplayText.h"
#include "OrvelCore/support/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using orvel::maxDisplayedMessage;
using orvel::maxDisplayedRun;
using orvel::shortenedForDisplay;

std::size_t codePoints(const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t offset = 0; offset < text.size(); offset += orvel::decodeUtf8(text, offset).length)
        ++count;
    return count;
}

TEST(DisplayText, LongPathsAndMessagesKeepTheirEnds)
{
    const std::string longPath = "/Footage/" + std::string(1 << 20, 'a') + "/A001.mov";
    const std::string accented = "/" + std::string(400, 'x') + "\u00E9\u00E9\u00E9";
    std::string manyWords;
    while (manyWords.size() < 20000)
        manyWords += "word ";
    const struct {
        const char* name;
        std::string message;
        std::string start;
        std::string end;
    } cases[] = {
        {"a megabyte path in a message", "The file \u201C" + longPath + "\u201D could not be opened.",
         "The file \u201C/Footage/aaa", "aaa/A001.mov\u201D could not be opened."},
        {"a path ending in accented letters", accented, "/xxx", "x\u00E9\u00E9\u00E9"},
        {"many short words", manyWords, "word word", "word "},
        {"a megabyte of spaces between words", "Cannot" + std::string(1 << 20, ' ') + "open", "Cannot ",
         " open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = shortenedForDisplay(c.message);
        EXPECT_LE(codePoints(shown), maxDisplayedMessage);
        EXPECT_TRUE(orvel::isValidUtf8(shown));
        EXPECT_EQ(shown.rfind(c.start, 0), 0u) << shown.substr(0, 80);
        // Without this stop, a shorter result would make the unsigned subtraction below wrap
        // around.
        ASSERT_GE(shown.size(), c.end.size());
        EXPECT_EQ(shown.substr(shown.size() - c.end.size()), c.end);
        EXPECT_NE(shown.find("\u2026"), std::string::npos);
        // Every run of it is within its limit.
        std::size_t run = 0;
        for (std::size_t offset = 0; offset < shown.size();) {
            const auto point = orvel::decodeUtf8(shown, offset);
            // A space resets the run, so "ab cd" counts 1, 2, 0, 1, 2.
            run = point.value == ' ' ? 0 : run + 1;
            EXPECT_LE(run, maxDisplayedRun);
            offset += point.length;
        }
    }
}

TEST(DisplayText, MessagesWithinTheLimitsAreUnchanged)
{
    const std::string longestRun(maxDisplayedRun, 'p');
    for (const std::string& message :
         {std::string(), std::string("The file \u201CA001.mov\u201D could not be opened."),
          "/" + longestRun.substr(1), longestRun + " " + longestRun + " " + longestRun}) {
        EXPECT_EQ(shortenedForDisplay(message), message);
    }
}

} // namespace
