/*
 * Counts user-perceived characters by letting ICU walk the cluster boundaries of the UTF-8 text in
 * place. One status passes through the setup calls and is checked after each, so a failure throws
 * before the iterator is used.
 */
#include "OrvelCore/support/Graphemes.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

namespace orvel {

namespace {

struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
struct TextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

void throwIfFailed(UErrorCode status)
{
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("Text segmentation failed: ") + u_errorName(status));
}

} // namespace

std::size_t graphemeCount(std::string_view utf8)
{
    if (utf8.empty())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UText, TextCloser> text(
        utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status));
    throwIfFailed(status);
    // Declared after text, so it is closed before the text it reads.
    const std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    throwIfFailed(status);
    ubrk_setUText(iterator.get(), text.get(), &status);
    throwIfFailed(status);

    std::size_t count = 0;
    ubrk_first(iterator.get());
    // The start is not counted, so each boundary found ends one cluster: "ab" has boundaries 0, 1
    // and 2 and gives 2.
    while (ubrk_next(iterator.get()) != UBRK_DONE)
        ++count;
    return count;
}

} // namespace orvel
