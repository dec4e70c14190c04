#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace orvel {

// The tools of the film treatment, in declaration order. A tool's identifier
// (its case name) is the key of its state in a recipe and in stored JSON.
enum class ToolID {
    raw,
    crop,
    source,
    film,
    developer,
    compression,
    expand,
    print,
    colorHead,
    grain,
    halation,
    bloom,
    damage,
    overscan,
    vignette,
    output,
    optical,
};

inline constexpr std::size_t toolCount = 17;

// Every tool in declaration order.
inline constexpr std::array<ToolID, toolCount> allToolIDs = {
    ToolID::raw,         ToolID::crop,    ToolID::source, ToolID::film,      ToolID::developer,
    ToolID::compression, ToolID::expand,  ToolID::print,  ToolID::colorHead, ToolID::grain,
    ToolID::halation,    ToolID::bloom,   ToolID::damage, ToolID::overscan,  ToolID::vignette,
    ToolID::output,      ToolID::optical,
};

// The tool's identifier, e.g. "colorHead".
std::string_view identifier(ToolID tool);

// The tool with exactly this identifier (case-sensitive), or none.
std::optional<ToolID> toolIDFromIdentifier(std::string_view identifier);

} // namespace orvel
