#include "OrvelCore/support/Graphemes.h"

#include <gtest/gtest.h>

TEST(Graphemes, CountsUserPerceivedCharactersNotBytesOrCodePoints)
{
    struct Case {
        const char* text;
        std::size_t count;
    };
    for (const Case& c : {
             Case{"", 0}, Case{"plain", 5}, Case{"caf\xC3\xA9", 4}, // precomposed e acute
             Case{"cafe\xCC\x81", 4},                               // e + combining acute
             Case{"\r\n", 1},                                       // one line break
             Case{"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 1},           // a flag of two indicators
             Case{"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
                  1},                                         // ZWJ family
             Case{"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", 1}, // Hangul syllable in jamo
             Case{"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!", 2},    // skin tone modifier
             Case{"\xFF\xFE", 2},                             // ill-formed bytes
         })
        EXPECT_EQ(orvel::graphemeCount(c.text), c.count) << c.text;
}
