// Film gates and perforation strips at the resolution of each family's
// reference scan. The look is that of a scanned frame: the unexposed film
// around the picture is near black, slightly lit along the gate's edge, and
// light shines through the perforation holes.
#include "Images.h"
#include "Raster.h"

#include <cstdio>

namespace orvel::tools {
namespace {

constexpr double pi = 3.141592653589793;
constexpr double filmBase = 0.045; // unexposed stock, scanned and inverted
constexpr double edgeGlow = 0.06;  // light spilling past the gate edge

struct ShapeStyle {
    double cornerRadius; // fraction of the inner frame height
    double softness;     // pixels
};

ShapeStyle styleOf(const std::string& shape)
{
    if (shape == "neat_sharp")
        return {0.004, 1.0};
    if (shape == "neat_rounded")
        return {0.12, 4.0};
    return {0.03, 2.5}; // neat_normal
}

// Signed distance to a rounded rectangle of half sizes (hx, hy) around the
// origin: negative inside.
double roundedBoxDistance(double px, double py, double hx, double hy, double radius)
{
    double qx = std::fabs(px) - (hx - radius), qy = std::fabs(py) - (hy - radius);
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

std::string variantSuffix(int variant)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", variant);
    return text;
}

// Variant 1 of a gate has a hair caught in the gate: a dark strand from the
// edge into the picture, as on many real scans.
void gateHair(AssetImage& image, const GateFamily& family, Random& random)
{
    double innerH = family.innerHeight();
    double length = innerH * random.range(0.06, 0.12);
    double x0 = family.upperLeft[0], x1 = family.upperRight[0], y1 = family.lowerLeft[1];
    // Anchor on the lower edge, in the outer thirds, leaning into the picture.
    double anchorX = random.chance(0.5) ? random.range(x0 + 0.1 * (x1 - x0), x0 + 0.3 * (x1 - x0))
                                        : random.range(x0 + 0.7 * (x1 - x0), x0 + 0.9 * (x1 - x0));
    std::vector<Point> path{{anchorX, y1 + innerH * 0.02}};
    double angle = -pi / 2 + random.range(-0.7, 0.7), curvature = random.range(-2.0, 2.0) / length;
    for (double travelled = 0; travelled < length; travelled += 2.0) {
        angle += curvature * 2.0;
        path.push_back({path.back().x + std::cos(angle) * 2.0, path.back().y + std::sin(angle) * 2.0});
    }
    // Draw on a canvas covering the hair only, then lay it over the gate.
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (const auto& p : path)
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y),
        maxY = std::max(maxY, p.y);
    int left = std::max(0, int(minX) - 8), top = std::max(0, int(minY) - 8);
    int right = std::min(image.width, int(maxX) + 9), bottom = std::min(image.height, int(maxY) + 9);
    if (right <= left || bottom <= top)
        return;
    GreyAlphaCanvas canvas(right - left, bottom - top, 0);
    for (auto& p : path)
        p = {p.x - left, p.y - top};
    std::vector<double> radii(path.size());
    for (std::size_t i = 0; i < radii.size(); ++i)
        radii[i] = 2.6 * (1.0 - 0.6 * double(i) / double(radii.size()));
    drawStroke(canvas, path, radii, 1.2, float(filmBase), 1.0f);
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            float a = canvas.alpha[std::size_t(y) * canvas.width + x];
            if (a <= 0)
                continue;
            std::uint8_t* px = &image.samples[(std::size_t(y + top) * image.width + (x + left)) * 2];
            double under = px[1] / 255.0;
            double out = a + under * (1 - a);
            px[0] = toByte((filmBase * a + px[0] / 255.0 * under * (1 - a)) / out);
            px[1] = toByte(out);
        }
}

struct HoleLayout {
    double centreX;       // across the strip
    double halfAcross;    // pixels
    double halfAlong;     // pixels
    double cornerRadius;  // pixels
    double sideArcRadius; // pixels, Bell & Howell only
    double pitch;         // pixels between hole centres
    double firstCentreY;  // centre of one hole; the others follow at the pitch
    PerforationShape shape;
    int stripWidth;
};

HoleLayout holeLayout(const GateFamily& family, bool negative)
{
    const Perforation& hole = negative ? family.negative : family.positive;
    const double across = family.pixelsPerMmAcross(), along = family.pixelsPerMmAlong();
    HoleLayout layout;
    layout.halfAcross = hole.acrossMm / 2 * across;
    layout.halfAlong = hole.alongMm / 2 * along;
    layout.cornerRadius = hole.cornerRadiusMm * std::min(across, along);
    layout.sideArcRadius = hole.cornerRadiusMm * across;
    layout.shape = hole.shape;
    layout.pitch = family.pitchMm * along;
    const double frameCentreY = (family.upperLeft[1] + family.lowerLeft[1]) / 2.0;
    layout.firstCentreY = frameCentreY + family.phase * layout.pitch;
    // The distance of a hole's centre from the scan's edge, from the frame's
    // centre and the hole's published offset; the strip is twice that wide,
    // and never narrower than the hole with a little film around it.
    const double frameCentreX = (family.upperLeft[0] + family.upperRight[0]) / 2.0;
    double fromLeft = frameCentreX - family.holeOffsetMm * across;
    double fromRight = family.outer[0] - (frameCentreX + family.holeOffsetMm * across);
    double fromEdge = family.doublePerforated ? std::min(fromLeft, fromRight) : fromLeft;
    fromEdge = std::max(fromEdge, layout.halfAcross + 3.0);
    layout.stripWidth = int(std::ceil(2 * fromEdge));
    layout.centreX = layout.stripWidth / 2.0;
    return layout;
}

double holeDistance(const HoleLayout& layout, double dx, double dy)
{
    if (layout.shape == PerforationShape::roundedRectangle)
        return roundedBoxDistance(dx, dy, layout.halfAcross, layout.halfAlong, layout.cornerRadius);
    // Straight along the top and bottom; the sides are arcs through the hole's
    // widest point, so the corners sit a little inside it.
    double arcCentre = layout.sideArcRadius - layout.halfAcross;
    double sides =
        std::max(std::hypot(dx - arcCentre, dy), std::hypot(dx + arcCentre, dy)) - layout.sideArcRadius;
    return std::max(sides, std::fabs(dy) - layout.halfAlong);
}

} // namespace

int gateVariantCount()
{
    return 2;
}

int perforationVariantCount()
{
    return 3;
}

AssetImage drawGate(const GateFamily& family, const std::string& shape, int variant)
{
    AssetImage image{symbolPrefix + "film_gates_" + family.stem + "_" + shape + groupSeparator +
                         variantSuffix(variant),
                     int(family.outer[0]),
                     int(family.outer[1]),
                     {}};
    image.samples.assign(std::size_t(image.width) * image.height * 2, 0);
    if (shape == "empty")
        return image; // no edge at all: the whole scan is see-through

    // The seed depends on the frame and shape only, so families that share a
    // frame share their gates (and the store keeps one file for both).
    char seedText[96];
    std::snprintf(seedText, sizeof seedText, "gate %g %g %g %g %g %g %s %d", family.outer[0], family.outer[1],
                  family.upperLeft[0], family.upperLeft[1], family.upperRight[0], family.lowerLeft[1],
                  shape.c_str(), variant);
    Random random(seedText);
    const ShapeStyle style = styleOf(shape);
    const double innerH = family.innerHeight();
    const double radius = style.cornerRadius * innerH;
    const double x0 = family.upperLeft[0], x1 = family.upperRight[0];
    const double y0 = family.upperLeft[1], y1 = family.lowerLeft[1];
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
    const double glowWidth = 0.012 * innerH;
    // A worn gate's edge is not perfectly straight: a gentle waviness.
    const double wobble = variant == 0 ? 0.0 : 0.0025 * innerH;
    double waves[4][2];
    for (auto& wave : waves)
        wave[0] = random.range(0.002, 0.02), wave[1] = random.range(0, 2 * pi);
    // Pixels farther than this from the edge are flat film base or flat opening.
    const double band = style.softness + wobble + glowWidth * 6 + 2;
    const std::uint8_t flatBase = toByte(filmBase);

    for (int y = 0; y < image.height; ++y) {
        const double py = y + 0.5;
        const bool rowInside = py > y0 + band && py < y1 - band;
        const bool rowOutside = py < y0 - band || py > y1 + band;
        std::uint8_t* row = &image.samples[std::size_t(y) * image.width * 2];
        for (int x = 0; x < image.width; ++x) {
            const double px = x + 0.5;
            std::uint8_t grey = flatBase, alpha = 255;
            if (!rowOutside && px > x0 - band && px < x1 + band) {
                if (rowInside && px > x0 + band && px < x1 - band) {
                    alpha = 0;
                } else {
                    double d = roundedBoxDistance(px - cx, py - cy, hx, hy, radius);
                    if (wobble > 0)
                        d += wobble *
                             (0.6 * std::sin(px * waves[0][0] + waves[0][1]) +
                              0.4 * std::sin(px * waves[1][0] + waves[1][1]) +
                              0.6 * std::sin(py * waves[2][0] + waves[2][1]) +
                              0.4 * std::sin(py * waves[3][0] + waves[3][1])) /
                             2;
                    alpha = toByte(smoothstep(-style.softness, style.softness, d));
                    grey = toByte(filmBase + edgeGlow * std::exp(-std::max(d, 0.0) / glowWidth));
                }
            }
            row[2 * x] = alpha == 0 ? flatBase : grey;
            row[2 * x + 1] = alpha;
        }
    }
    if (variant == 1)
        gateHair(image, family, random);
    return image;
}

int perforationStripWidth(const GateFamily& family, bool negative)
{
    return holeLayout(family, negative).stripWidth;
}

AssetImage drawPerforationStrip(const GateFamily& family, bool negative, int variant)
{
    const HoleLayout layout = holeLayout(family, negative);
    AssetImage image{symbolPrefix + "film_perforations_" + family.stem +
                         (negative ? "_negative" : "_positive") + groupSeparator + variantSuffix(variant),
                     layout.stripWidth,
                     int(family.outer[1]),
                     {}};
    // Strips of the same film look the same in both modes when the holes are
    // the same; seeding by the hole layout lets the store share those files.
    char seedText[128];
    std::snprintf(seedText, sizeof seedText, "strip %d %d %.3f %.3f %.3f %.3f %d %d", image.width,
                  image.height, layout.halfAcross, layout.halfAlong, layout.pitch, layout.firstCentreY,
                  int(layout.shape), variant);
    Random random(seedText);
    ValueNoise noise(random);
    GreyAlphaCanvas canvas(image.width, image.height, 1.0f);
    const double softness = 1.2;
    const double roughness = variant == 1 ? 0.8 : 0.0;
    const double brightness = variant == 2 ? 0.94 : 1.0;
    const double reach = layout.halfAlong + softness + 2;
    // Every hole that touches the strip, above and below the first.
    double first =
        layout.firstCentreY - std::ceil((layout.firstCentreY + reach) / layout.pitch) * layout.pitch;
    for (double centreY = first; centreY - reach < image.height; centreY += layout.pitch) {
        for (int y = std::max(0, int(centreY - reach)); y < std::min(image.height, int(centreY + reach) + 1);
             ++y)
            for (int x = 0; x < image.width; ++x) {
                double dx = x + 0.5 - layout.centreX, dy = y + 0.5 - centreY;
                double d = holeDistance(layout, dx, dy);
                if (roughness > 0)
                    d += roughness * (noise.at(x * 0.15, y * 0.15) - 0.5) * 2;
                double coverage = 1.0 - smoothstep(-softness, softness, d);
                // The hole's wall catches a little less light than its middle.
                double light = brightness * (1.0 - 0.08 * smoothstep(-6.0, 0.0, d));
                canvas.paint(x, y, float(light), float(coverage));
            }
    }
    if (variant == 2) {
        // A speck of dirt stuck in one hole.
        double centreY = layout.firstCentreY;
        while (centreY - layout.pitch > 0)
            centreY -= layout.pitch;
        while (centreY < layout.halfAlong && centreY + layout.pitch < image.height)
            centreY += layout.pitch;
        double sx = layout.centreX + random.range(-0.5, 0.5) * layout.halfAcross;
        double sy = centreY + random.range(-0.5, 0.5) * layout.halfAlong;
        double r = std::max(1.5, layout.halfAlong * random.range(0.06, 0.12));
        for (int y = std::max(0, int(sy - 2 * r)); y < std::min(image.height, int(sy + 2 * r) + 1); ++y)
            for (int x = std::max(0, int(sx - 2 * r)); x < std::min(image.width, int(sx + 2 * r) + 1); ++x) {
                double d =
                    std::hypot(x + 0.5 - sx, y + 0.5 - sy) - r * (0.85 + 0.3 * noise.at(x * 0.3, y * 0.3));
                std::size_t i = std::size_t(y) * image.width + x;
                double cover = 1.0 - smoothstep(-1.0, 1.0, d);
                if (cover > 0 && canvas.alpha[i] > 0)
                    canvas.grey[i] = float(canvas.grey[i] * (1 - cover) + 0.05 * cover);
            }
    }
    image.samples = canvas.samples();
    return image;
}

} // namespace orvel::tools
