/*
 * Orders file names by a prepared key and, on a tie, by their bytes. A key is built by decoding
 * UTF-8 to UTF-16, folding case there and widening the result to code points. The comparison then
 * walks two keys in step, taking digit runs as whole numbers wherever both sides have one. Keys
 * are separate from the comparison so that a sort can build them once per name.
 */
#include "OrvelCore/support/FileNameOrder.h"

#include "OrvelCore/support/Utf8.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace orvel::filenameorder {

namespace {

bool isAsciiDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

// The end of the run of ASCII digits starting at `start`.
std::size_t digitRunEnd(const std::u32string& text, std::size_t start)
{
    while (start < text.size() && isAsciiDigit(text[start]))
        ++start;
    return start;
}

// Compares two runs of digits by value: leading zeros skipped, then the
// longer run is larger, then digit by digit.
int compareDigitRuns(const std::u32string& a, std::size_t aStart, std::size_t aEnd, const std::u32string& b,
                     std::size_t bStart, std::size_t bEnd)
{
    while (aStart < aEnd && a[aStart] == U'0')
        ++aStart;
    while (bStart < bEnd && b[bStart] == U'0')
        ++bStart;
    const std::size_t aLength = aEnd - aStart;
    const std::size_t bLength = bEnd - bStart;
    // With the zeros gone, length decides first, so no number is computed and none can overflow:
    // "0010" is above "9" by two digits to one. A run of zeros alone has length 0, the smallest.
    if (aLength != bLength)
        return aLength < bLength ? -1 : 1;
    for (; aStart < aEnd; ++aStart, ++bStart)
        if (a[aStart] != b[bStart])
            return a[aStart] < b[bStart] ? -1 : 1;
    return 0;
}

} // namespace

std::u32string key(std::string_view name)
{
    std::u16string units;
    units.reserve(name.size());
    for (std::size_t offset = 0; offset < name.size();) {
        const auto decoded = decodeUtf8(name, offset);
        offset += decoded.length;
        UChar buffer[2];
        std::int32_t length = 0;
        // The macro checks neither range nor space; two units are enough for a code point up to
        // U+10FFFF.
        U16_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(decoded.value));
        units.append(reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(length));
    }

    // Full case folding may lengthen the text ("ß" becomes "ss").
    std::u16string folded(units.size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length =
        u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<std::int32_t>(folded.size()),
                      reinterpret_cast<const UChar*>(units.data()), static_cast<std::int32_t>(units.size()),
                      U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) {
        // Not expected for well-formed input; compare the unfolded text then.
        folded = units;
        // A failed call may leave in length the size it wanted, so it is reset together with the
        // text.
        length = static_cast<std::int32_t>(units.size());
    }

    // Whole code points give the order; in UTF-16 the surrogates of U+10000 would sort before
    // U+E000.
    std::u32string points;
    points.reserve(static_cast<std::size_t>(length));
    for (std::int32_t index = 0; index < length;) {
        UChar32 c;
        U16_NEXT(reinterpret_cast<const UChar*>(folded.data()), index, length, c);
        points.push_back(static_cast<char32_t>(c));
    }
    return points;
}

int compareKeys(const std::u32string& a, std::string_view aBytes, const std::u32string& b, std::string_view bBytes)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            const std::size_t aEnd = digitRunEnd(a, i);
            const std::size_t bEnd = digitRunEnd(b, j);
            if (const int order = compareDigitRuns(a, i, aEnd, b, j, bEnd); order != 0)
                return order;
            // Runs of equal value may differ in length, as "007" and "7" do, so each index moves
            // to the end of its own run.
            i = aEnd;
            j = bEnd;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // The key that ran out first sorts first: "clip" before "clip 2".
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // "A" and "a", or "07" and "7", have keys that compare equal; the bytes settle these, so zero
    // means identical names.
    const int bytes = aBytes.compare(bBytes);
    return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
}

int compare(std::string_view a, std::string_view b)
{
    return compareKeys(key(a), a, key(b), b);
}

} // namespace orvel::filenameorder
