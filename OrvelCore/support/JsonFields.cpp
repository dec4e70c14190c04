/*
 * Checks the type of nlohmann JSON values before reading them and turns a mismatch into a
 * JsonDecodeError that names the member by its dotted path. The free functions hold the rules:
 * describe and wrongType build the messages, childPath extends the path, and the typed readers
 * test a value before converting it. ObjectReader binds one object to its path and forwards to
 * those functions. It holds a reference, so the JSON document has to outlive the reader and the
 * references or pointers taken through it.
 */
#include "OrvelCore/support/JsonFields.h"

#include <cmath>
#include <limits>

namespace orvel::jsonfields {

std::string describe(std::string_view path)
{
    if (path.empty())
        return "The JSON document";
    return "JSON member \"" + std::string(path) + "\"";
}

void wrongType(std::string_view path, std::string_view kind)
{
    throw JsonDecodeError(describe(path) + " must be " + std::string(kind));
}

std::string childPath(std::string_view path, std::string_view key)
{
    // The root has an empty path, so its members get no leading dot: key "a" in the root gives
    // "a", and key "b" below that gives "a.b".
    std::string result(path);
    if (!result.empty())
        result += '.';
    result += key;
    return result;
}

nlohmann::json parse(std::string_view text, std::string_view document)
{
    // parse_error derives from json::exception, so its handler has to come first; the broader one
    // would otherwise take syntax errors too and report them as a number out of range.
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        throw JsonDecodeError(std::string(document) + " is not valid JSON: " + error.what());
    } catch (const nlohmann::json::exception&) {
        // The parser's other refusals (a number beyond double's range) are
        // as much a malformed document as a syntax error.
        throw JsonDecodeError(std::string(document) + " is not valid JSON: a number is out of range");
    }
}

const nlohmann::json& object(const nlohmann::json& value, std::string_view path)
{
    if (!value.is_object())
        wrongType(path, "an object");
    return value;
}

const nlohmann::json& array(const nlohmann::json& value, std::string_view path)
{
    if (!value.is_array())
        wrongType(path, "an array");
    return value;
}

const nlohmann::json& member(const nlohmann::json& parent, std::string_view key, std::string_view path)
{
    const auto& checked = object(parent, path);
    // A member holding null counts as present here and is returned; a typed reader given it then
    // refuses it by type.
    const auto found = checked.find(key);
    if (found == checked.end())
        throw JsonDecodeError(describe(childPath(path, key)) + " is missing");
    return *found;
}

const nlohmann::json* optionalMember(const nlohmann::json& parent, std::string_view key, std::string_view path)
{
    const auto& checked = object(parent, path);
    const auto found = checked.find(key);
    if (found == checked.end() || found->is_null())
        return nullptr;
    // Points into the parent, so it is usable only while that object lives and keeps the member.
    return &*found;
}

bool boolean(const nlohmann::json& value, std::string_view path)
{
    if (!value.is_boolean())
        wrongType(path, "true or false");
    return value.get<bool>();
}

double number(const nlohmann::json& value, std::string_view path)
{
    if (!value.is_number())
        wrongType(path, "a number");
    // Integers convert too, but beyond 2^53 they may be rounded: 9007199254740993 reads as
    // 9007199254740992.
    return value.get<double>();
}

float float32(const nlohmann::json& value, std::string_view path)
{
    const double wide = number(value, path);
    // The comparison is negated so that NaN, which compares false with everything, is refused as
    // well. It is made in double because the cast below is undefined for values float cannot span:
    // 1e39 stops here.
    if (!(std::fabs(wide) <= static_cast<double>(std::numeric_limits<float>::max())))
        wrongType(path, "a number within single-precision range");
    return static_cast<float>(wide);
}

std::int64_t integer(const nlohmann::json& value, std::string_view path)
{
    // is_number_integer is also true for unsigned values, so they are excluded here and get their
    // own bound below: 9223372036854775807 passes, 9223372036854775808 is refused.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(unsignedValue);
    } else if (value.is_number_float()) {
        // 2^63 is exactly representable; the range check must exclude it.
        const double floating = value.get<double>();
        // trunc leaves a whole number unchanged, so 3.0 returns 3 while 1.5 falls through to
        // wrongType.
        if (std::isfinite(floating) && std::trunc(floating) == floating && floating >= -0x1p63 &&
            floating < 0x1p63)
            return static_cast<std::int64_t>(floating);
    }
    wrongType(path, "a whole number");
}

std::string string(const nlohmann::json& value, std::string_view path)
{
    if (!value.is_string())
        wrongType(path, "a string");
    return value.get<std::string>();
}

nlohmann::json finiteNumber(double value, std::string_view path)
{
    if (!std::isfinite(value))
        throw JsonEncodeError(describe(path) + " cannot hold the non-finite number " +
                              (std::isnan(value) ? std::string("nan")
                               : value > 0       ? "inf"
                                                 : "-inf"));
    return value;
}

// value_ is declared before path_ and so is initialised first, which lets object() use path in its
// message before path is moved from. The order of the two members in the class matters for this.
ObjectReader::ObjectReader(const nlohmann::json& value, std::string path)
    : value_(jsonfields::object(value, path)), path_(std::move(path))
{
}

const nlohmann::json& ObjectReader::member(std::string_view key) const
{
    // The qualifier is needed: inside the class the plain name finds ObjectReader::member, which
    // hides the free function. The same holds for the forwarders below.
    return jsonfields::member(value_, key, path_);
}

std::string ObjectReader::string(std::string_view key) const
{
    return jsonfields::string(member(key), childPath(path_, key));
}

bool ObjectReader::boolean(std::string_view key) const
{
    return jsonfields::boolean(member(key), childPath(path_, key));
}

double ObjectReader::number(std::string_view key) const
{
    return jsonfields::number(member(key), childPath(path_, key));
}

float ObjectReader::float32(std::string_view key) const
{
    return jsonfields::float32(member(key), childPath(path_, key));
}

std::int64_t ObjectReader::integer(std::string_view key) const
{
    return jsonfields::integer(member(key), childPath(path_, key));
}

const nlohmann::json& ObjectReader::array(std::string_view key) const
{
    return jsonfields::array(member(key), childPath(path_, key));
}

ObjectReader ObjectReader::object(std::string_view key) const
{
    return ObjectReader(member(key), childPath(path_, key));
}

const nlohmann::json* ObjectReader::optionalMember(std::string_view key) const
{
    return jsonfields::optionalMember(value_, key, path_);
}

std::optional<bool> ObjectReader::optionalBoolean(std::string_view key) const
{
    const auto* found = optionalMember(key);
    // A null pointer stands for both an absent member and JSON null. Other values must pass the
    // strict check, so a string under this key throws instead of reading as nothing.
    return found ? std::optional(jsonfields::boolean(*found, pathOf(key))) : std::nullopt;
}

std::optional<double> ObjectReader::optionalNumber(std::string_view key) const
{
    const auto* found = optionalMember(key);
    return found ? std::optional(jsonfields::number(*found, pathOf(key))) : std::nullopt;
}

std::optional<std::string> ObjectReader::optionalString(std::string_view key) const
{
    const auto* found = optionalMember(key);
    return found ? std::optional(jsonfields::string(*found, pathOf(key))) : std::nullopt;
}

} // namespace orvel::jsonfields
