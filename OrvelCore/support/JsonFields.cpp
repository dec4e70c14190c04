#include "OrvelCore/support/JsonFields.h"

#include <cmath>
#include <limits>

namespace orvel::jsonfields {

namespace {

std::string describe(std::string_view path)
{
    if (path.empty())
        return "The JSON document";
    return "JSON member \"" + std::string(path) + "\"";
}

[[noreturn]] void wrongType(std::string_view path, std::string_view kind)
{
    throw JsonDecodeError(describe(path) + " must be " + std::string(kind));
}

} // namespace

std::string childPath(std::string_view path, std::string_view key)
{
    std::string result(path);
    if (!result.empty())
        result += '.';
    result += key;
    return result;
}

const nlohmann::json& object(const nlohmann::json& value, std::string_view path)
{
    if (!value.is_object())
        wrongType(path, "an object");
    return value;
}

const nlohmann::json& member(const nlohmann::json& parent, std::string_view key, std::string_view path)
{
    const auto& checked = object(parent, path);
    const auto found = checked.find(key);
    if (found == checked.end())
        throw JsonDecodeError(describe(childPath(path, key)) + " is missing");
    return *found;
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
    return value.get<double>();
}

std::int64_t integer(const nlohmann::json& value, std::string_view path)
{
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(unsignedValue);
    } else if (value.is_number_float()) {
        // 2^63 is exactly representable; the range check must exclude it.
        const double floating = value.get<double>();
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

} // namespace orvel::jsonfields
