#pragma once

#include "OrvelCore/imaging/ImageProperties.h"
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/Geometry.h"

#include <string>
#include <string_view>

namespace orvel {

// Names of the crop tool's source frames (its option "sourceFrame"): the
// whole sensor, or the part the camera framed. A crop that is neither reads
// as custom.
inline constexpr std::string_view sourceFrameFull = "Full";
inline constexpr std::string_view sourceFrameAsShot = "As Shot";
inline constexpr std::string_view sourceFrameCustom = "Custom";

// The picture a RAW file's camera meant to show, when the file records more
// of the sensor than that: a rectangle normalized to the oriented picture
// (origin top left), with a short text saying where it came from for the
// user. Read once when a RAW source opens; nothing here fails, and anything
// unreadable means the whole picture.
struct CameraCropMetadata {
    RectD frame{0.0, 0.0, 1.0, 1.0};
    std::string evidence = "No embedded camera framing";

    bool operator==(const CameraCropMetadata&) const = default;

    // The whole picture, with no embedded framing.
    static CameraCropMetadata full();

    // Whether the framing is other than the whole picture.
    bool hasCrop() const;

    // The framing of a source from its image properties: the DNG default crop
    // when it is usable, else the largest centred rectangle of the shape of
    // the EXIF pixel dimensions, else the whole picture. Only RAW sources
    // have one.
    static CameraCropMetadata read(const ImageProperties& properties, SizeD orientedSize, bool isRaw);

    // Which source frame a recipe's crop shows: "Full", "As Shot" or "Custom".
    static std::string sourceFrameMode(const EditRecipe& recipe, const CameraCropMetadata& metadata);

    // Width ÷ height in pixels of the source frame named by mode, as it shows
    // once turned by the crop's rotation (rounded to quarter turns).
    double originalAspectRatio(SizeD orientedSize, std::string_view mode, double degrees) const;

    // The recipe with its crop tool set to show a source frame ("Full", or
    // "As Shot" for any other text) with no rotation or perspective; a recipe
    // without a crop tool comes back unchanged.
    static EditRecipe applying(std::string_view mode, EditRecipe recipe, const CameraCropMetadata& metadata);
};

} // namespace orvel
