// Dust, hair and scratch patches. Grey is the colour of the dirt (dark; the
// damage stage draws some patches as negatives), alpha its coverage with soft
// edges, as on a scan focused on the emulsion.
#include "Images.h"
#include "Raster.h"

#include <cstdio>

namespace orvel::tools {
namespace {

constexpr double pi = 3.141592653589793;

// Sizes at the 3840-pixel reference width: specks from a few pixels to
// clumps, hairs up to a quarter of the frame, scratches running down much of it.
struct SizeClass {
    const char* kind;
    int width, height, count;
};
// Indices run from 0 to count - 1 within each row, which makes 168 patches in total. A picture is
// seeded by its own symbol, so raising a count adds images without changing the existing ones.
constexpr SizeClass sizeClasses[] = {
    {"dust", 24, 24, 24},        {"dust", 48, 48, 24},       {"dust", 96, 96, 24},
    {"dust", 192, 192, 24},      {"hairs", 128, 128, 12},    {"hairs", 256, 256, 12},
    {"hairs", 512, 512, 12},     {"scratches", 16, 512, 12}, {"scratches", 24, 1024, 12},
    {"scratches", 32, 2048, 12},
};

void speck(GreyAlphaCanvas& canvas, Random& random, const ValueNoise& noise, double cx, double cy,
           double radius, double softness)
{
    double harmonics[6][2];
    for (int k = 0; k < 6; ++k) {
        // Harmonic k gives k + 2 lobes and weakens with k. The amplitudes sum to at most 0.22 *
        // 2.45, about 0.54, so the outline factor r stays positive and the blob never folds
        // through its centre.
        harmonics[k][0] = random.range(0.0, 0.22) / (k + 1);
        harmonics[k][1] = random.range(0.0, 2 * pi);
    }
    double shade = random.range(0.02, 0.14);
    double reach = radius * 1.6 + softness + 2;
    for (int y = std::max(0, int(cy - reach)); y < std::min(canvas.height, int(cy + reach) + 1); ++y)
        for (int x = std::max(0, int(cx - reach)); x < std::min(canvas.width, int(cx + reach) + 1); ++x) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            double theta = std::atan2(dy, dx);
            double r = 1.0;
            for (int k = 0; k < 6; ++k)
                r += harmonics[k][0] * std::cos((k + 2) * theta + harmonics[k][1]);
            // The noise is read along a circle of radius 2.5, so the outline meets itself without
            // a seam where atan2 jumps from pi to -pi. Adding cx and cy gives specks at different
            // places different roughness.
            r *= radius * (0.9 + 0.2 * noise.fractal(std::cos(theta) * 2.5 + cx, std::sin(theta) * 2.5 + cy));
            double d = std::hypot(dx, dy) - r;
            // Coverage is one half exactly on the outline. The softness must be above zero,
            // because smoothstep divides by the width of this band.
            double coverage = 1.0 - smoothstep(-softness, softness, d);
            double density = 0.7 + 0.3 * noise.fractal(x * 6.0 / canvas.width, y * 6.0 / canvas.height);
            // Denser spots are both more opaque and darker: density 1.0 paints 0.3 of the shade,
            // density 0.7 paints 0.6 of it.
            canvas.paint(x, y, float(shade * (1.3 - density)), float(coverage * density));
        }
}

// A smooth random curve of about `length` pixels: the bend drifts slowly, so
// strands curl without kinks.
std::vector<Point> wanderingPath(Random& random, double length, double bend, double step)
{
    std::vector<Point> path{{0, 0}};
    double angle = random.range(0, 2 * pi);
    double curvature = random.normal() * bend;
    for (double travelled = 0; travelled < length; travelled += step) {
        // The factor 0.98 pulls the curvature back towards straight, and the clamp limits the turn
        // per step to 4 * bend * step radians. Callers divide bend by the patch size, so large
        // patches get proportionally wider curls.
        curvature = std::clamp(curvature * 0.98 + random.normal() * bend * 0.35, -4 * bend, 4 * bend);
        angle += curvature * step;
        path.push_back({path.back().x + std::cos(angle) * step, path.back().y + std::sin(angle) * step});
    }
    // The path starts at the origin and may have negative coordinates, so callers must fit or
    // shift it before drawing.
    return path;
}

// Scales a path down (never up) to fit the canvas with a margin, and centres it.
void fitPath(std::vector<Point>& path, double width, double height, double margin)
{
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (const auto& p : path) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // The floor of 1.0 avoids a division by zero for a path with no extent on one axis. A path 232
    // wide on a 128 canvas with margin 6 has 116 available and is halved.
    double scale = std::min({1.0, (width - 2 * margin) / std::max(maxX - minX, 1.0),
                             (height - 2 * margin) / std::max(maxY - minY, 1.0)});
    double ox = width / 2 - (minX + maxX) / 2 * scale, oy = height / 2 - (minY + maxY) / 2 * scale;
    for (auto& p : path)
        p = {p.x * scale + ox, p.y * scale + oy};
}

// Gives one radius per path point, as drawStroke indexes both lists together. Ends keep 0.3 of the
// radius; with taper 0.2, a point at t = 0.05 gets 0.3 + 0.7 * sqrt(0.25) = 0.65 of it. The taper
// must be above zero.
std::vector<double> taperedRadii(std::size_t count, double radius, double taper)
{
    std::vector<double> radii(count);
    for (std::size_t i = 0; i < count; ++i) {
        double t = count > 1 ? double(i) / double(count - 1) : 0.5;
        double end = std::min({1.0, t / taper, (1 - t) / taper});
        radii[i] = radius * (0.3 + 0.7 * std::sqrt(end));
    }
    return radii;
}

void dust(GreyAlphaCanvas& canvas, Random& random, int index)
{
    ValueNoise noise(random);
    double size = canvas.width;
    double softness = 0.6 + size / 110.0;
    // Indices 2, 5, 8 and so on become fibres, 8 of the 24 in each class from 48 pixels up; the
    // 24-pixel class holds specks only.
    if (size >= 48 && index % 3 == 2) {
        // A fibre: a short curved strand with a frayed end or two.
        auto path = wanderingPath(random, size * random.range(0.5, 1.1), 6.0 / size, 0.75);
        fitPath(path, size, size, 3 + softness);
        double radius = random.range(0.5, 1.0) * std::sqrt(size / 48.0);
        float shade = float(random.range(0.03, 0.15));
        drawStroke(canvas, path, taperedRadii(path.size(), radius, 0.2), softness * 0.6, shade,
                   float(random.range(0.75, 1.0)));
        int frays = random.integer(0, 2);
        for (int f = 0; f < frays; ++f) {
            // Taken after fitPath, so the start is in canvas coordinates. A branch can leave from
            // any point of the strand, not just its ends.
            const Point start = path[random.integer(0, int(path.size()) - 1)];
            auto branch = wanderingPath(random, size * random.range(0.08, 0.2), 10.0 / size, 0.75);
            for (auto& p : branch)
                p = {std::clamp(p.x + start.x, 2.0, size - 2), std::clamp(p.y + start.y, 2.0, size - 2)};
            drawStroke(canvas, branch, taperedRadii(branch.size(), radius * 0.5, 0.4), softness * 0.6, shade,
                       0.7f);
        }
        return;
    }
    // A speck: an irregular blob, sometimes with a few crumbs around it.
    double radius = size * random.range(0.14, 0.26);
    speck(canvas, random, noise, size / 2 + random.range(-0.04, 0.04) * size,
          size / 2 + random.range(-0.04, 0.04) * size, radius, softness);
    int crumbs = random.chance(0.5) ? random.integer(1, 4) : 0;
    for (int c = 0; c < crumbs; ++c) {
        // At most 0.26 * 1.7 = 0.44 of the size from the middle, so a crumb's centre stays on the
        // canvas. The 0.8 floor below keeps crumbs of small specks visible: a radius of 3.4 could
        // otherwise give 0.27.
        double angle = random.range(0, 2 * pi), distance = radius * random.range(1.2, 1.7);
        speck(canvas, random, noise, size / 2 + std::cos(angle) * distance,
              size / 2 + std::sin(angle) * distance, std::max(0.8, radius * random.range(0.08, 0.25)),
              softness * 0.8);
    }
}

void hair(GreyAlphaCanvas& canvas, Random& random)
{
    double size = canvas.width;
    auto path = wanderingPath(random, size * random.range(1.0, 2.2), 4.0 / size, 1.5);
    fitPath(path, size, size, 6);
    // Set after the path is fitted, so shrinking a long hair does not thin it. The factor grows
    // slowly: about 0.78 at 128 pixels, 1 at 256 and 1.27 at 512.
    double radius = random.range(0.7, 1.2) * std::pow(size / 256.0, 0.35);
    drawStroke(canvas, path, taperedRadii(path.size(), radius, 0.12), 0.7, float(random.range(0.02, 0.12)),
               float(random.range(0.8, 1.0)));
}

void scratch(GreyAlphaCanvas& canvas, Random& random)
{
    ValueNoise noise(random);
    const double w = canvas.width, h = canvas.height;
    const double radius = random.range(0.35, 1.0) * std::sqrt(w / 24.0);
    const double softness = 0.6;
    const double room = w / 2 - radius - softness - 3;
    // The two amplitudes add up to room, so the centre line keeps the whole width of the main
    // scratch at least 3 pixels from either side.
    const double sway = random.range(0.2, 0.6) * room, wobble = room - sway;
    const double cycles = random.range(0.3, 1.4), phase = random.range(0, 2 * pi);
    const double fadeTop = random.range(0.02, 0.2) * h, fadeBottom = random.range(0.02, 0.2) * h;
    const double breakScale = random.range(30.0, 140.0);
    const bool twin = random.chance(0.3);
    const double twinGap = random.range(2.0, 4.0) * (random.chance(0.5) ? 1 : -1);
    for (int y = 0; y < canvas.height; ++y) {
        // The fixed second coordinates 3.5, 11.5 and 21.5 read separate lattice rows of one noise
        // field, so drift, breaks and strength vary independently.
        double centre = w / 2 + sway * std::sin(2 * pi * cycles * y / h + phase) +
                        wobble * (noise.at(y / (h / 10.0), 3.5) - 0.5) * 2;
        double envelope = smoothstep(0, fadeTop, y) * smoothstep(0, fadeBottom, h - y);
        // Noise below 0.25 interrupts the scratch and above 0.4 leaves it whole; a larger
        // breakScale makes gaps and runs longer.
        double unbroken = smoothstep(0.25, 0.4, noise.at(y / breakScale, 11.5));
        double strength = envelope * unbroken * (0.55 + 0.45 * noise.at(y / 25.0, 21.5));
        for (int x = 0; x < canvas.width; ++x) {
            double d = std::fabs(x + 0.5 - centre) - radius;
            double coverage = 1.0 - smoothstep(-softness, softness, d);
            if (twin) {
                double second = std::fabs(x + 0.5 - std::clamp(centre + twinGap, 1.0, w - 1)) - radius * 0.6;
                // The larger coverage wins instead of the sum, so overlapping lines never exceed
                // full coverage. The twin is thinner and reaches at most 0.6.
                coverage = std::max(coverage, 0.6 * (1.0 - smoothstep(-softness, softness, second)));
            }
            canvas.paint(x, y, 0.06f, float(coverage * strength));
        }
    }
}

} // namespace

// The result is catalog name, file name and random seed at once, so changing its format redraws
// every patch. Size 24 by 24 with index 5 ends in "024_05", size 16 by 512 in "16x512_05".
std::string PatchRequest::symbol() const
{
    char size[32];
    if (width == height)
        std::snprintf(size, sizeof size, "%03d", width);
    else
        std::snprintf(size, sizeof size, "%dx%d", width, height);
    char number[8];
    std::snprintf(number, sizeof number, "%02d", index);
    return symbolPrefix + kind + groupSeparator + size + "_" + number;
}

std::vector<PatchRequest> patchRequests()
{
    std::vector<PatchRequest> requests;
    for (const auto& sizeClass : sizeClasses)
        for (int i = 0; i < sizeClass.count; ++i)
            requests.push_back({sizeClass.kind, sizeClass.width, sizeClass.height, i});
    return requests;
}

AssetImage drawPatch(const PatchRequest& request)
{
    AssetImage image{request.symbol(), request.width, request.height, {}};
    Random random(image.symbol);
    // The background grey survives only where nothing is painted, since the first paint on a pixel
    // with zero alpha replaces it entirely.
    GreyAlphaCanvas canvas(request.width, request.height, 0.08f);
    if (request.kind == "dust")
        dust(canvas, random, request.index);
    else if (request.kind == "hairs")
        hair(canvas, random);
    else
        scratch(canvas, random);
    image.samples = canvas.samples();
    return image;
}

} // namespace orvel::tools
