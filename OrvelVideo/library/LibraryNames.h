#pragma once

#include "OrvelVideo/library/LibraryRecords.h"

#include <QString>

#include <string>
#include <vector>

namespace orvel {

// The library's name order, worked out once per name so that sorting a large
// folder compares prepared keys: names in file-browser order (case does not
// decide, runs of digits compare by value), ties by the items' IDs in
// canonical (NFC) form, code point by code point.
class LibraryNameKeys {
public:
    struct Key {
        std::u32string name;
        std::string canonicalID;

        // <0, 0 or >0 as the names compare.
        int compareName(const Key& other) const;
        int compareID(const Key& other) const;
    };

    LibraryNameKeys() = default;
    // Keys for `items`, by position.
    explicit LibraryNameKeys(const std::vector<LibraryItem>& items);
    const Key& operator[](std::size_t position) const { return keys_[position]; }
    std::size_t size() const { return keys_.size(); }

private:
    std::vector<Key> keys_;
};

// Sorts a listing by name alone, keeping the order of equal names.
void sortByName(std::vector<LibraryItem>& items);

// The search field's test: the name contains the text, case-insensitively,
// both in canonical form; the text is used as typed (not trimmed), and
// accents and widths count.
class LibrarySearch {
public:
    explicit LibrarySearch(const std::string& text);
    bool matches(const std::string& name) const;

private:
    QString text_;
};

} // namespace orvel
