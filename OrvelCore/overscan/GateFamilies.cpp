// The film gate families of the overscan tool and the lookups of their gate
// and perforation images in the damage asset store.
#include "OrvelCore/damage/DamageAssetStore.h"

#include <algorithm>
#include <cmath>

namespace orvel {
namespace {

using Pair = DamageAssetStore::FrameBounds::Pair;

// Position ((index mod n) + n) mod n, with mod keeping the dividend's sign.
const DamageAssetStore::Asset& folded(const std::vector<DamageAssetStore::Asset>& group, std::int64_t index)
{
    // The size is made signed first, since an unsigned one would turn a negative index into a huge
    // number. With 4 assets, index -1 folds to 3 and index 9 to 1. An empty group would divide by
    // zero, so gate() and perforation() rule it out before they call this.
    const auto n = static_cast<std::int64_t>(group.size());
    return group[static_cast<std::size_t>(((index % n) + n) % n)];
}

} // namespace

const std::vector<DamageAssetStore::GateFamily>& DamageAssetStore::gateFamilies()
{
    // The third string of each entry is a key of frameBounds(). selectOverscan() falls back to the
    // entry titled "Super 35mm 1.37:1", so that title has to stay in the list.
    static const std::vector<GateFamily> families = {
        {"film_gates_super_8mm_133", "Super 8mm 1.33:1", "8mm_133"},
        {"film_gates_standard_16mm_137", "Standard 16mm 1.37:1", "16mm_137"},
        {"film_gates_super_16mm_166", "Super 16mm 1.66:1", "16mm_166"},
        {"film_gates_ultra_16mm_185", "Ultra 16mm 1.85:1", "16mm_185"},
        {"film_gates_academy_super_35mm_137", "Super 35mm 1.37:1", "35mm_137"},
        {"film_gates_widescreen_35mm_185", "Widescreen 35mm 1.85:1", "35mm_185"},
        {"film_gates_ultra_panavision_65mm_276", "Ultra Panavision 65mm 2.76:1", "65mm_276"},
    };
    return families;
}

const std::array<std::string, 4>& DamageAssetStore::gateShapes()
{
    // gate() refuses any name that is not listed here, so a new shape must be added before its
    // images can be looked up.
    static const std::array<std::string, 4> shapes = {"neat_normal", "neat_sharp", "neat_rounded", "empty"};
    return shapes;
}

const std::map<std::string, DamageAssetStore::FrameBounds>& DamageAssetStore::frameBounds()
{
    // outer, upperLeft, lowerLeft, lowerRight, upperRight
    static const std::map<std::string, FrameBounds> bounds = {
        {"8mm_133", {{4096, 2254}, {780, 50}, {780, 2204}, {3640, 2204}, {3640, 50}}},
        {"16mm_137", {{4096, 2254}, {620, 50}, {620, 2204}, {3490, 2204}, {3490, 50}}},
        {"16mm_166", {{4420, 2254}, {580, 50}, {580, 2204}, {4260, 2204}, {4260, 50}}},
        {"16mm_185", {{4096, 2254}, {380, 200}, {380, 2050}, {3740, 2050}, {3740, 200}}},
        {"35mm_137", {{4096, 2254}, {620, 50}, {620, 2204}, {3490, 2204}, {3490, 50}}},
        {"35mm_185", {{4096, 1654}, {624, 36}, {624, 1616}, {3490, 1616}, {3490, 36}}},
        {"65mm_276", {{8400, 2808}, {590, 50}, {590, 2750}, {7800, 2750}, {7800, 50}}},
    };
    return bounds;
}

Pair DamageAssetStore::FrameBounds::inner() const
{
    // Two corners differences are enough because the frame is an upright rectangle: 8mm_133 gives
    // 3640 - 780 = 2860 by 2204 - 50 = 2154.
    return {upperRight.x - upperLeft.x, lowerLeft.y - upperLeft.y};
}

Pair DamageAssetStore::FrameBounds::center() const
{
    return {(upperLeft.x + upperRight.x) * 0.5f / outer.x, (upperLeft.y + lowerLeft.y) * 0.5f / outer.y};
}

// Takes the larger of the two ratios, so that the inner frame covers the canvas in both
// directions, then enlarges it by the square root of the worse off-centre distance. For 8mm_133
// with canvas and frameDesc both 4096 x 2254, k is 1, a is 4096 / 2860 = 1.432, the centre lies at
// 0.5396, and the result is 1.432 * 1.199 = 1.717.
float DamageAssetStore::FrameBounds::maxRescale(Pair canvas, Pair frameDesc) const
{
    const float k = canvas.x / frameDesc.x;
    const Pair in = inner();
    const float a = std::max(canvas.x / (in.x * k), canvas.y / (in.y * k));
    const Pair middle = center();
    return a * std::max(1.0f + std::sqrt(std::fabs(middle.x - 0.5f)),
                        1.0f + std::sqrt(std::fabs(middle.y - 0.5f)));
}

float DamageAssetStore::FrameBounds::rescale(float scaleUI, Pair canvas, Pair frameDesc) const
{
    // Linear from 1 at scaleUI 0 to the maximum at 100; a maximum of 1.717 gives about 1.36 at 50.
    return scaleUI / 100.0f * (maxRescale(canvas, frameDesc) - 1.0f) + 1.0f;
}

float DamageAssetStore::FrameBounds::lensZoom(float zoomUI, Pair canvas, Pair frameDesc) const
{
    const float r = maxRescale(canvas, frameDesc);
    // Folds r into a factor of at most 1: 1.717 becomes 0.582, and a value of 0 or below becomes a
    // neutral 1. A zoomUI of 100 then gives 1, and 0 gives w itself.
    const float w = r <= 0 ? 1.0f : (r >= 1 ? 1.0f / r : r);
    return (1.0f - zoomUI / 100.0f) * (w - 1.0f) + 1.0f;
}

DamageAssetStore::Asset DamageAssetStore::gate(const GateFamily& family, std::string_view shape,
                                               std::int64_t index) const
{
    const auto& shapes = gateShapes();
    // The shape is checked before the lookup, so an unknown name is reported as invalidGroup and a
    // known one without images as absentAsset.
    if (std::find(shapes.begin(), shapes.end(), shape) == shapes.end())
        throw Failure(Failure::Kind::invalidGroup, std::string(shape));
    auto assets = group(family.gatePrefix() + "_" + std::string(shape));
    if (assets.empty())
        throw Failure(Failure::Kind::absentAsset, family.id + "/" + std::string(shape));
    // The result is copied out by value, because folded() returns a reference into the local
    // vector.
    return folded(assets, index);
}

DamageAssetStore::Asset DamageAssetStore::perforation(const GateFamily& family, bool negative,
                                                      std::int64_t index) const
{
    auto assets = group(family.perforationPrefix() + (negative ? "_negative" : "_positive"));
    // This has to come before folded(), which takes the index modulo the number of assets.
    if (assets.empty())
        throw Failure(Failure::Kind::absentAsset, family.id + "/perforation");
    return folded(assets, index);
}

} // namespace orvel
