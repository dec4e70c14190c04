#pragma once

#include "OrvelCore/support/JsonFields.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// Streaming JSON reading for documents too large to hold as a DOM first (the
// lookup tables of profile packages reach millions of numbers). A reader
// takes the events of one value in order and can hand members on to nested
// readers, so a record decodes straight into its final form and can stop as
// soon as the input is wrong, before the rest is read or allocated.
namespace orvel::jsonsax {

enum class EventKind {
    null,
    boolean,
    integer,
    unsignedInteger,
    floating,
    string,
    startObject,
    key,
    endObject,
    startArray,
    endArray
};

struct Event {
    EventKind kind = EventKind::null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    double floating = 0;
    std::string_view text; // a string's or key's text; a floating number as written (empty if unknown)

    bool isNumber() const
    {
        return kind == EventKind::integer || kind == EventKind::unsignedInteger ||
               kind == EventKind::floating;
    }
};

// The reader of one JSON value.
class ValueReader {
public:
    virtual ~ValueReader() = default;
    // Takes the next event of the value and answers whether it was the last.
    // Throws JsonDecodeError (or the record's own error) to stop reading.
    virtual bool feed(const Event& event) = 0;
};

// Parses the whole text, or stream, as one JSON value for `root`. Syntax
// errors and trailing text throw JsonDecodeError; errors of the readers pass
// through unchanged.
void parse(std::string_view text, ValueReader& root);
void parse(std::istream& input, ValueReader& root);
// Feeds a value already held as a DOM (without recursion, however deep).
void feed(const nlohmann::json& value, ValueReader& root);

// A number event as a 32-bit float, rounded once from the text as written.
// Out-of-range values become infinity or zero; callers check finiteness.
float floatOf(const Event& event);

// Any value, ignored (members of other names).
class SkipReader : public ValueReader {
public:
    bool feed(const Event& event) override;

private:
    int depth_ = 0;
};

class StringReader : public ValueReader {
public:
    explicit StringReader(std::string path) : path_(std::move(path)) {}
    bool feed(const Event& event) override;
    std::optional<std::string> value;

private:
    std::string path_;
};

// A whole number in 64-bit signed range (1.0 counts, as for stored records).
class IntegerReader : public ValueReader {
public:
    explicit IntegerReader(std::string path) : path_(std::move(path)) {}
    bool feed(const Event& event) override;
    std::optional<std::int64_t> value;

private:
    std::string path_;
};

// true or false; null leaves the value absent, as an optional member allows.
class OptionalBooleanReader : public ValueReader {
public:
    explicit OptionalBooleanReader(std::string path) : path_(std::move(path)) {}
    bool feed(const Event& event) override;
    std::optional<bool> value;

private:
    std::string path_;
};

// An array of exactly three numbers, as 32-bit floats.
class Float3Reader : public ValueReader {
public:
    explicit Float3Reader(std::string path) : path_(std::move(path)) {}
    bool feed(const Event& event) override;
    std::optional<std::array<float, 3>> value;

private:
    std::string path_;
    std::array<float, 3> numbers_{};
    int count_ = -1; // -1 before the array starts
};

// An object: frames the members and hands each value to the reader that
// `member` chooses for its key.
class ObjectReader : public ValueReader {
public:
    explicit ObjectReader(std::string path) : path_(std::move(path)) {}
    bool feed(const Event& event) final;
    const std::string& path() const { return path_; }

protected:
    // The reader for the value of member `key` (skip() for unknown keys).
    virtual ValueReader& member(std::string_view key) = 0;
    // After the closing brace: check required members, build the result.
    virtual void finish() = 0;
    ValueReader& skip() { return skip_ = SkipReader(); }
    std::string memberPath(std::string_view key) const { return jsonfields::childPath(path_, key); }

private:
    std::string path_;
    SkipReader skip_;
    ValueReader* current_ = nullptr;
    bool started_ = false;
};

} // namespace orvel::jsonsax
