/*
 * Decodes UTF-8 one code point at a time, and the other checks build on that. Callers advance by
 * the returned length, which is 1 for a bad byte, so a walk moves forward and resumes at the very
 * next byte.
 */
#include "OrvelCore/support/Utf8.h"

namespace orvel {

DecodedCodePoint decodeUtf8(std::string_view text, std::size_t offset)
{
    constexpr DecodedCodePoint invalid{0xFFFD, 1};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length;
    char32_t value;
    char32_t minimum;
    // C0 and C1 could only start overlong forms, and leads from F5 up only values above U+10FFFF,
    // so they fall through to invalid.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return invalid;
    }
    if (text.size() - offset < length)
        return invalid;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(i);
        if ((next & 0xC0) != 0x80)
            return invalid;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return invalid;
    return {value, length};
}

bool isValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto decoded = decodeUtf8(text, i);
        // A correctly encoded U+FFFD has length 3, so only the replacement of length 1 marks a bad
        // byte.
        if (decoded.value == 0xFFFD && decoded.length == 1 && static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
        i += decoded.length;
    }
    return true;
}

bool isUnicodeWhiteSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

} // namespace orvel
