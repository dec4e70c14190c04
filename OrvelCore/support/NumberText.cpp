#include "OrvelCore/support/NumberText.h"

#include <charconv>

namespace orvel {

std::optional<double> parseDouble(std::string_view text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') {
        ++begin; // from_chars refuses a leading plus; decimal text may carry one
        if (begin != end && *begin == '-')
            return std::nullopt;
    }
    if (begin == end)
        return std::nullopt;
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace orvel
