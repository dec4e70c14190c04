#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace orvel::tools {

// A deterministic source of randomness for one image: the engine's output is
// fixed by the C++ standard, and the conversions below are our own (the
// standard distributions differ between library implementations).
class Random {
public:
    explicit Random(std::string_view name, std::uint64_t seed = 0x6F72'7665'6C2D'3031ull)
    {
        std::uint64_t hash = 0xCBF29CE484222325ull ^ seed;
        for (unsigned char c : name)
            hash = (hash ^ c) * 0x100000001B3ull;
        engine_.seed(hash);
    }
    double uniform() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }
    double range(double low, double high) { return low + (high - low) * uniform(); }
    int integer(int low, int high) { return low + static_cast<int>(uniform() * (high - low + 1)); }
    bool chance(double p) { return uniform() < p; }
    double normal()
    {
        double u = std::max(uniform(), 1e-300);
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * uniform());
    }

private:
    std::mt19937_64 engine_;
};

inline double smoothstep(double edge0, double edge1, double x)
{
    double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

inline std::uint8_t toByte(double unit)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0));
}

// Smooth value noise: random values on an integer lattice, blended with a
// smoothstep between neighbours. Periodic in neither direction.
class ValueNoise {
public:
    explicit ValueNoise(Random& random, int size = 64) : size_(size), values_(std::size_t(size) * size)
    {
        for (auto& v : values_)
            v = random.uniform();
    }
    // In 0...1, about one feature per unit of x and y.
    double at(double x, double y) const
    {
        double fx = std::floor(x), fy = std::floor(y);
        int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
        double tx = smoothstep(0, 1, x - fx), ty = smoothstep(0, 1, y - fy);
        double a = lattice(ix, iy), b = lattice(ix + 1, iy), c = lattice(ix, iy + 1),
               d = lattice(ix + 1, iy + 1);
        return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
    }
    // Two octaves, for rougher edges and textures.
    double fractal(double x, double y) const
    {
        return (at(x, y) * 2.0 + at(x * 2.7 + 17.0, y * 2.7 + 5.0)) / 3.0;
    }

private:
    double lattice(int x, int y) const
    {
        auto wrap = [this](int v) { return ((v % size_) + size_) % size_; };
        return values_[std::size_t(wrap(y)) * size_ + wrap(x)];
    }
    int size_;
    std::vector<double> values_;
};

// Grey-with-alpha coverage in floating point, quantised once at the end.
struct GreyAlphaCanvas {
    int width = 0;
    int height = 0;
    std::vector<float> grey;  // 0 black ... 1 white
    std::vector<float> alpha; // coverage

    GreyAlphaCanvas(int w, int h, float background)
        : width(w), height(h), grey(std::size_t(w) * h, background), alpha(std::size_t(w) * h, 0)
    {
    }

    // Lays paint of the given grey over the canvas with the given coverage.
    void paint(int x, int y, float value, float coverage)
    {
        if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0)
            return;
        std::size_t i = std::size_t(y) * width + x;
        float a = alpha[i];
        float out = coverage + a * (1 - coverage);
        if (out > 0)
            grey[i] = (value * coverage + grey[i] * a * (1 - coverage)) / out;
        alpha[i] = out;
    }

    std::vector<std::uint8_t> samples() const
    {
        std::vector<std::uint8_t> out(grey.size() * 2);
        for (std::size_t i = 0; i < grey.size(); ++i) {
            out[2 * i] = toByte(grey[i]);
            out[2 * i + 1] = toByte(alpha[i]);
        }
        return out;
    }
};

// Signed distance from a point to a segment, minus a radius that runs from r0
// to r1 along it: negative inside the stroke.
inline double strokeDistance(double px, double py, double ax, double ay, double bx, double by, double r0,
                             double r1)
{
    double dx = bx - ax, dy = by - ay;
    double lengthSquared = dx * dx + dy * dy;
    double t =
        lengthSquared > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / lengthSquared, 0.0, 1.0) : 0.0;
    double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey) - (r0 + (r1 - r0) * t);
}

struct Point {
    double x = 0;
    double y = 0;
};

// A tapered stroke along a polyline: distances to every segment are kept in
// a buffer (only near the stroke), then turned into soft coverage.
inline void drawStroke(GreyAlphaCanvas& canvas, const std::vector<Point>& path,
                       const std::vector<double>& radii, double softness, float value, float opacity)
{
    std::vector<float> distance(canvas.grey.size(), 1e9f);
    double reach = softness + 1.0;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const Point &a = path[i], &b = path[i + 1];
        double r = std::max(radii[i], radii[i + 1]) + reach;
        int x0 = std::max(0, int(std::floor(std::min(a.x, b.x) - r)));
        int x1 = std::min(canvas.width - 1, int(std::ceil(std::max(a.x, b.x) + r)));
        int y0 = std::max(0, int(std::floor(std::min(a.y, b.y) - r)));
        int y1 = std::min(canvas.height - 1, int(std::ceil(std::max(a.y, b.y) + r)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                double d = strokeDistance(x + 0.5, y + 0.5, a.x, a.y, b.x, b.y, radii[i], radii[i + 1]);
                float& kept = distance[std::size_t(y) * canvas.width + x];
                kept = std::min(kept, float(d));
            }
    }
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            float d = distance[std::size_t(y) * canvas.width + x];
            if (d < reach)
                canvas.paint(x, y, value, float(opacity * (1.0 - smoothstep(-softness, softness, d))));
        }
}

} // namespace orvel::tools
