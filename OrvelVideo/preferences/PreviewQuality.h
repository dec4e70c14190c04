#pragma once

#include <array>
#include <string_view>

namespace orvel {

// One choice of the playback preview scale, as the settings window and the
// transport bar offer it.
struct PreviewQualityOption {
    std::string_view label;
    double scale;
};

// The one list of preview qualities, in menu order.
inline constexpr std::array<PreviewQualityOption, 3> previewQualityOptions{{
    {"Full", 1.0},
    {"Half", 0.5},
    {"Quarter", 0.25},
}};

} // namespace orvel
