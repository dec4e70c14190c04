/*
 * Cleans, limits and orders preset names, leaving the Unicode rules to ICU. Trimming goes by code
 * points, while the length limit counts user-perceived characters, so a cut does not split an
 * accented letter. Text stays in UTF-8 throughout and offsets into it are bytes. Ordering shares
 * one collator, made on the first comparison, and falls back to byte order when ICU fails.
 */
#include "OrvelVideo/photomodel/PresetNames.h"

#include "OrvelCore/support/Graphemes.h"

#include <memory>
#include <mutex>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace orvel::presetnames {
namespace {

bool isSpace(UChar32 c)
{
    return c < 0 || u_isUWhiteSpace(c) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

} // namespace

std::string trimmed(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // Malformed UTF-8 gives a negative code point, which isSpace would accept. Testing for it
        // first ends the trimming there and keeps the bytes in the name.
        if (c < 0 || !isSpace(c))
            break;
        begin = next;
    }
    std::int32_t end = length;
    // Going back no further than begin makes an all-blank text, which leaves begin at length, come
    // out empty.
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !isSpace(c))
            break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

std::string savedName(std::string_view name)
{
    std::string text = trimmed(name);
    if (graphemeCount(text) <= maximumLength)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status);
    ubrk_setUText(breaks, utext, &status);
    std::int32_t end = ubrk_first(breaks);
    // The text has more than 120 characters here, so 120 steps end just after the 120th.
    for (std::size_t i = 0; i < maximumLength && end != UBRK_DONE; ++i)
        end = ubrk_next(breaks);
    ubrk_close(breaks);
    utext_close(utext);
    if (U_FAILURE(status) || end == UBRK_DONE)
        return text;
    // Offsets of a UTF-8 UText are byte offsets.
    return text.substr(0, static_cast<std::size_t>(end));
}

bool acceptable(std::string_view name)
{
    // The limit counts the name as given: 120 letters and a trailing space are refused here,
    // though savedName would trim them to fit.
    return !trimmed(name).empty() && graphemeCount(name) <= maximumLength;
}

int compare(std::string_view a, std::string_view b)
{
    // One collator for the process; ICU collators are not thread-safe, so
    // comparisons take turns.
    static std::mutex lock;
    static std::unique_ptr<UCollator, CollatorCloser> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCollator, CollatorCloser> made(ucol_open("", &status));
        if (U_SUCCESS(status) && made) {
            ucol_setAttribute(made.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
            // Secondary strength ignores case but not accents: "Look" equals "look", while
            // "résumé" and "resume" differ.
            ucol_setStrength(made.get(), UCOL_SECONDARY);
        }
        return made;
    }();
    if (collator) {
        std::lock_guard guard(lock);
        UErrorCode status = U_ZERO_ERROR;
        const auto order = ucol_strcollUTF8(collator.get(), a.data(), static_cast<std::int32_t>(a.size()),
                                            b.data(), static_cast<std::int32_t>(b.size()), &status);
        if (U_SUCCESS(status))
            return order == UCOL_LESS ? -1 : order == UCOL_GREATER ? 1 : 0;
    }
    return a < b ? -1 : a > b ? 1 : 0;
}

} // namespace orvel::presetnames
