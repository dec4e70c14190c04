#include "OrvelCore/imaging/ImageProperties.h"

#include "OrvelCore/support/NumberText.h"

#include <cmath>

namespace orvel {

std::optional<double> PropertyValue::number() const
{
    if (!numbers.empty())
        return numbers.front();
    // The whole text must be one decimal number, read without the locale.
    return parseDouble(text);
}

std::optional<std::array<double, 2>> PropertyValue::pair() const
{
    if (numbers.size() < 2 || !std::isfinite(numbers[0]) || !std::isfinite(numbers[1]))
        return std::nullopt;
    return std::array<double, 2>{numbers[0], numbers[1]};
}

} // namespace orvel
