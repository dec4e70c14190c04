/*
 * Reads a photograph again as if its stored values belonged to a chosen bundled profile.
 * reinterpret() decodes the file, gets the profile from colorSpace(), converts the pixels in place
 * and turns them upright last. An empty result means that no override applies, while problems are
 * thrown. No result is kept here between calls.
 */
#include "OrvelVideo/render/color/SourceColorProfiles.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileRead.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelVideo/render/color/ColorConversion.h"
#include "OrvelVideo/render/sources/PhotoDecoding.h"
#include "OrvelVideo/render/sources/RenderSource.h"

#include <utility>

namespace orvel {
namespace {

// The bundled source profiles are matrix-shaper profiles of a few kilobytes.
constexpr std::size_t maxBundledProfileBytes = 1 << 20;

// The names must match those in names() letter for letter: one offered there without an entry
// here, as "Embedded" is, makes colorSpace() throw.
constexpr std::pair<std::string_view, const char*> profileFiles[] = {
    {"sRGB IEC61966-2.1", "sRGB Profile.icc"},
    {"Adobe RGB (1998)", "AdobeRGB1998.icc"},
    {"ProPhoto RGB", "ROMM RGB.icc"},
    {"Display P3", "Display P3.icc"},
    {"Beta RGB", "BetaRGB.icc"},
};

constexpr const char* cannotAssignMessage = "Cannot assign the source color profile";

} // namespace

const std::vector<std::string>& SourceColorProfiles::names()
{
    static const std::vector<std::string> list = {"Embedded",     "sRGB IEC61966-2.1", "Adobe RGB (1998)",
                                                  "ProPhoto RGB", "Display P3",        "Beta RGB"};
    return list;
}

ProfileHandle SourceColorProfiles::colorSpace(std::string_view name)
{
    const char* file = nullptr;
    for (const auto& [profileName, fileName] : profileFiles)
        if (profileName == name)
            file = fileName;
    if (!file)
        throw RenderError("Unknown source color profile");
    const std::string bytes = readFileBytes(resourceDirectory() / "ICC" / file, maxBundledProfileBytes);
    ProfileHandle profile = openProfile({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    if (!profile)
        throw RenderError("Cannot load the source ICC profile");
    return profile;
}

std::optional<FloatImage> SourceColorProfiles::reinterpret(const RenderSource& source, std::string_view name)
{
    if (source.isRaw || name.empty() || name == "Embedded")
        return std::nullopt;
    StoredPhoto stored;
    // Only a RenderError from decoding gets the general message. colorSpace() is called outside
    // the try, so its more exact messages reach the caller.
    try {
        stored = decodeStoredPhoto(source.url);
    } catch (const RenderError&) {
        throw RenderError(cannotAssignMessage);
    }
    const ProfileHandle profile = colorSpace(name);
    // Grey pixels need a grey profile and colour pixels an RGB one; a mismatch returns false and
    // ends here.
    if (!convertToEngineEncoding(stored.pixels, stored.gray, profile.get()))
        throw RenderError(cannotAssignMessage);
    // Pixels the decoder has already turned must not be turned a second time. Otherwise a missing
    // orientation counts as 1, the EXIF value for upright.
    if (stored.upright)
        return std::move(stored.pixels);
    return orientedImage(std::move(stored.pixels), source.metadata.orientation.value_or(1));
}

} // namespace orvel
