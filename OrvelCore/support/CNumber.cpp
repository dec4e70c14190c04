#include "OrvelCore/support/CNumber.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

namespace orvel {
namespace {

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Reads the whole text with a strto*_l function in the "C" locale.
template <typename T, typename Convert> std::optional<T> parseWhole(std::string_view text, Convert convert)
{
    // strto*_l needs a terminated string and would skip leading white space,
    // which a number token must not have.
    if (text.empty() || std::strchr(" \t\n\v\f\r", text.front()) != nullptr)
        return std::nullopt;
    char small[64];
    std::string large;
    const char* begin;
    if (text.size() < sizeof small) {
        std::memcpy(small, text.data(), text.size());
        small[text.size()] = '\0';
        begin = small;
    } else {
        large.assign(text);
        begin = large.c_str();
    }
    char* end = nullptr;
    const T value = convert(begin, &end, cLocale());
    if (end != begin + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<float> parseCFloat(std::string_view text)
{
    return parseWhole<float>(text, strtof_l);
}

std::optional<double> parseCDouble(std::string_view text)
{
    return parseWhole<double>(text, strtod_l);
}

} // namespace orvel
