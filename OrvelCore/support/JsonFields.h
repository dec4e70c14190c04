#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvel {

// A stored JSON document that lacks a required member or holds one of the
// wrong type. what() names the member by its dotted path from the root.
class JsonDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value that JSON cannot carry (a non-finite number). Thrown instead of
// writing null, which would make the whole document unreadable later.
class JsonEncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict readers for stored records. `path` is the dotted path of `value` from
// the document root ("" for the root itself) and only serves the messages.
namespace jsonfields {

std::string childPath(std::string_view path, std::string_view key);
// "The JSON document" for the root, else "JSON member \"<path>\"": the subject
// of every message here.
std::string describe(std::string_view path);
// Throws JsonDecodeError saying that the value at `path` must be `kind`
// ("a number", "an object", ...).
[[noreturn]] void wrongType(std::string_view path, std::string_view kind);

// The JSON document held in `text`; `document` names it in the message of the
// JsonDecodeError thrown for text that is not JSON.
nlohmann::json parse(std::string_view text, std::string_view document);

// `value` itself must be an object.
const nlohmann::json& object(const nlohmann::json& value, std::string_view path);
// `value` itself must be an array.
const nlohmann::json& array(const nlohmann::json& value, std::string_view path);
// The member `key` of the object `parent`, which must be present.
const nlohmann::json& member(const nlohmann::json& parent, std::string_view key, std::string_view path);
// The member `key` of the object `parent`, or null when it is absent or holds
// JSON null (both read as "no value").
const nlohmann::json* optionalMember(const nlohmann::json& parent, std::string_view key, std::string_view path);

bool boolean(const nlohmann::json& value, std::string_view path);
// Any JSON number.
double number(const nlohmann::json& value, std::string_view path);
// A number within single-precision range, rounded to single precision.
float float32(const nlohmann::json& value, std::string_view path);
// A whole number within 64-bit signed range (1.0 counts, 1.5 does not).
std::int64_t integer(const nlohmann::json& value, std::string_view path);
std::string string(const nlohmann::json& value, std::string_view path);

// `value` as a JSON number; throws JsonEncodeError when it is not finite.
nlohmann::json finiteNumber(double value, std::string_view path);

// The members of one JSON object, read with the strict readers above and named
// by their dotted paths in messages. Keeps a reference to the value.
class ObjectReader {
public:
    ObjectReader(const nlohmann::json& value, std::string path);
    const std::string& path() const { return path_; }
    const nlohmann::json& value() const { return value_; }
    const nlohmann::json& member(std::string_view key) const;
    std::string string(std::string_view key) const;
    bool boolean(std::string_view key) const;
    double number(std::string_view key) const;
    float float32(std::string_view key) const;
    std::int64_t integer(std::string_view key) const;
    const nlohmann::json& array(std::string_view key) const;
    ObjectReader object(std::string_view key) const;
    std::string pathOf(std::string_view key) const { return childPath(path_, key); }

    // Optional members: nothing when absent or null, JsonDecodeError when
    // present with the wrong type.
    const nlohmann::json* optionalMember(std::string_view key) const;
    std::optional<bool> optionalBoolean(std::string_view key) const;
    std::optional<double> optionalNumber(std::string_view key) const;
    std::optional<std::string> optionalString(std::string_view key) const;

private:
    const nlohmann::json& value_;
    std::string path_;
};

} // namespace jsonfields
} // namespace orvel
