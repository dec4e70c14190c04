#pragma once

#include <cstddef>
#include <string_view>

namespace orvel {

struct DecodedCodePoint {
    char32_t value;
    std::size_t length; // bytes used, at least 1
};

// The code point starting at text[offset] (offset < text.size()). A byte that
// does not start a well-formed sequence (overlong forms, surrogates, values
// above U+10FFFF, truncated sequences) reads as U+FFFD of length 1, so any
// byte string can be walked.
DecodedCodePoint decodeUtf8(std::string_view text, std::size_t offset);

// Whether the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view text);

// Unicode White_Space, which includes the line separators.
bool isUnicodeWhiteSpace(char32_t c);

} // namespace orvel
