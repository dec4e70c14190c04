#pragma once

#include "FilmGauges.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvel::tools {

// One generated grey-with-alpha image and the catalog symbol it is stored under.
struct AssetImage {
    std::string symbol;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> samples; // grey, alpha; rows top to bottom
};

// Every catalog symbol starts with this; the store drops it by length.
inline const std::string symbolPrefix = "_kevrandi_";
inline const std::string groupSeparator = "_default_patches_";

// Dust specks and fibres, hairs and scratches at the 3840-pixel reference
// width, in several size classes each.
struct PatchRequest {
    std::string kind; // "dust", "hairs", "scratches"
    int width;
    int height;
    int index;
    std::string symbol() const;
};
std::vector<PatchRequest> patchRequests();
AssetImage drawPatch(const PatchRequest& request);

// The gate of a family in one shape: the film base outside the picture
// opening (opaque, dark, lit slightly along the edge), the opening at the
// family's inner frame bounds with the shape's corners (transparent).
int gateVariantCount();
AssetImage drawGate(const GateFamily& family, const std::string& shape, int variant);

// A perforation strip for one film edge: white holes at the gauge's pitch
// along a strip as high as the reference scan, transparent around them. The
// holes are centred across the strip, so the same image serves the left and
// the right edge.
int perforationVariantCount();
AssetImage drawPerforationStrip(const GateFamily& family, bool negative, int variant);
int perforationStripWidth(const GateFamily& family, bool negative);

} // namespace orvel::tools
