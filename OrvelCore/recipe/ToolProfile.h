#pragma once

#include <string_view>

namespace orvel {

// Every tool state names the tool preset it came from under the option
// "toolProfile" (a preset also leaves its identifier under
// "nativeToolProfileID"). Editors write "Custom" there as soon as the user
// moves one of the tool's sliders, and the default recipe starts every tool so.
inline constexpr std::string_view toolProfileOption = "toolProfile";
inline constexpr std::string_view nativeToolProfileIDOption = "nativeToolProfileID";
inline constexpr std::string_view customToolProfile = "Custom";

} // namespace orvel
