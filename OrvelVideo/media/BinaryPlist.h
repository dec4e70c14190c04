#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

// A binary property list ("bplist00") that cannot be read; what() says why.
class BinaryPlistError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One object of the subset this program reads and writes: dictionaries with
// ASCII string keys, arrays, data and ASCII strings. Data and strings are
// views: into the decoded buffer after decodeBinaryPlist, into the caller's
// storage before encodeBinaryPlist.
struct PlistValue {
    enum class Kind { dictionary, array, data, string };

    Kind kind = Kind::data;
    std::string_view bytes;             // data and string
    std::vector<std::string_view> keys; // dictionary keys, index for index with items
    std::vector<PlistValue> items;      // array elements or dictionary values

    static PlistValue data(std::string_view bytes) { return {Kind::data, bytes, {}, {}}; }
    static PlistValue string(std::string_view text) { return {Kind::string, text, {}, {}}; }
    static PlistValue array(std::vector<PlistValue> items) { return {Kind::array, {}, {}, std::move(items)}; }

    // The value under `key` of a dictionary, or null.
    const PlistValue* find(std::string_view key) const;
};

// The whole file: header, objects in depth-first order, offset table and
// trailer, with the smallest offset and reference sizes that fit. Throws
// BinaryPlistError for a string that is not ASCII or a dictionary whose keys
// and values differ in number.
std::string encodeBinaryPlist(const PlistValue& root);

// Reads a whole file. Every size, offset and reference is checked against
// the buffer; a reference back to an object being decoded (a cycle), nesting
// deeper than 64, more than 65,536 decoded objects, a type outside the subset
// and a string that is not ASCII are refused with BinaryPlistError. The
// result's views point into `file`.
PlistValue decodeBinaryPlist(std::string_view file);

} // namespace orvel
