/*
 * Prepares item names and IDs for comparison so that different Unicode spellings of the same text
 * agree. Sort keys are built once per list and looked up by position, while a search normalizes
 * its text once and then each name it tests.
 */
#include "OrvelVideo/library/LibraryNames.h"

#include "OrvelCore/support/FileNameOrder.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace orvel {

namespace {

std::string canonical(const std::string& text)
{
    // Plain ASCII, the common case, is its own canonical form.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return text;
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfc = icu::Normalizer2::getNFCInstance(status);
    // On an ICU failure the text goes back unchanged, so the ID still has a usable key.
    if (U_FAILURE(status))
        return text;
    const auto normalized = nfc->normalize(icu::UnicodeString::fromUTF8(text), status);
    if (U_FAILURE(status))
        return text;
    std::string out;
    normalized.toUTF8String(out);
    return out;
}

int sign(int value)
{
    // For 7 this is 1 - 0 = 1, for -3 it is 0 - 1 = -1.
    return (value > 0) - (value < 0);
}

} // namespace

int LibraryNameKeys::Key::compareName(const Key& other) const
{
    // Without the bytes, names that differ only in case compare the same.
    return sign(filenameorder::compareKeys(name, {}, other.name, {}));
}

int LibraryNameKeys::Key::compareID(const Key& other) const
{
    // Bytes compare as unsigned, and UTF-8 byte order equals code point order, so no decoding is
    // needed.
    return sign(canonicalID.compare(other.canonicalID));
}

LibraryNameKeys::LibraryNameKeys(const std::vector<LibraryItem>& items)
{
    keys_.reserve(items.size());
    // Key i belongs to items[i]; reordering the list afterwards breaks that match.
    for (const auto& item : items)
        keys_.push_back({filenameorder::key(item.name), canonical(item.id())});
}

void sortByName(std::vector<LibraryItem>& items)
{
    // The explicit reference return type avoids copying a string per call.
    filenameorder::sort(items, [](const LibraryItem& item) -> const std::string& { return item.name; });
}

LibrarySearch::LibrarySearch(const std::string& text)
    : text_(QString::fromStdString(text).normalized(QString::NormalizationForm_C))
{
}

bool LibrarySearch::matches(const std::string& name) const
{
    if (text_.isEmpty())
        return true;
    // Composing first turns "e" plus a combining acute into "é", so a search for "e" does not
    // match it.
    return QString::fromStdString(name).normalized(QString::NormalizationForm_C).contains(text_, Qt::CaseInsensitive);
}

} // namespace orvel
