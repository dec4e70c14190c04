#pragma once

#include "OrvelCore/imaging/FloatImage.h"
#include "OrvelVideo/render/color/ColorSpaces.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

struct RenderSource;

// The profiles a photograph can be read in instead of its embedded one (the
// source tool's option "inputProfile"). Only constant tables; safe from any
// thread.
struct SourceColorProfiles {
    // "Embedded" (no override), then the five assignable profiles.
    static const std::vector<std::string>& names();

    // The profile of that name, read from the "ICC" folder of the resource
    // directory. Throws RenderError "Unknown source color profile" for a name
    // without a file ("Embedded" included), FileReadError when the file
    // cannot be read, RenderError "Cannot load the source ICC profile" when
    // it is not a profile.
    static ProfileHandle colorSpace(std::string_view name);

    // The source's file decoded again with the named profile assigned: the
    // stored values are kept and read as values of that profile, then
    // converted into the engine's encoding and turned upright by the source's
    // orientation. None, without touching the file, for RAW sources, an empty
    // name and "Embedded". Throws RenderError "Cannot assign the source color
    // profile" when the file cannot be decoded or the profile does not fit
    // its pixels; colorSpace's errors pass through.
    static std::optional<FloatImage> reinterpret(const RenderSource& source, std::string_view name);
};

} // namespace orvel
