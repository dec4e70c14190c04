/*
 * Keeps a colour table in memory, evaluates it on the host, hands it to a device and picks the
 * file reader for it. sample() and makeTexture() work from the same shared, read-only entry list,
 * so host lookups and the uploaded texture start from the same numbers. Construction accepts
 * whatever it is given, which is why sample() tests size and entry count before it indexes.
 * atExposure() uses no table; it derives a blending weight from an exposure value.
 */
#include "OrvelCore/tables/FilmLUT.h"

#include "OrvelCore/tables/RecoveredFilmParameters.h"

#include <algorithm>
#include <cmath>

namespace orvel {

FilmLUT::FilmLUT(std::string title, std::int64_t size, Rgb domainMin, Rgb domainMax, Entries rgba,
                 bool nativeSampling)
    : FilmLUT(std::move(title), size, domainMin, domainMax, std::make_shared<const Entries>(std::move(rgba)),
              nativeSampling)
{
}

// A null list becomes an empty one, because rgba() and sample() dereference the pointer without a
// test.
FilmLUT::FilmLUT(std::string title, std::int64_t size, Rgb domainMin, Rgb domainMax,
                 std::shared_ptr<const Entries> rgba, bool nativeSampling)
    : title_(std::move(title)), size_(size), domainMin_(domainMin), domainMax_(domainMax),
      textureIdentity_(Uuid::random()), rgba_(rgba ? std::move(rgba) : std::make_shared<const Entries>()),
      nativeSampling_(nativeSampling)
{
}

FilmLUT::Rgb FilmLUT::sample(Rgb rgb) const
{
    const auto& entries = *rgba_;
    const std::int64_t n = size_;
    // A table that was built unchecked with a wrong entry count is left alone
    // rather than read out of bounds.
    if (n < 1 || n > maximumSize || static_cast<std::int64_t>(entries.size()) != n * n * n)
        return rgb;

    std::array<std::int64_t, 3> i0{}, i1{};
    std::array<float, 3> f{};
    for (int c = 0; c < 3; ++c) {
        const float value = std::isnan(rgb[c]) ? 0.0f : rgb[c];
        // Maps the value to 0..1 across the domain and then to a lattice position. With n = 3,
        // domain 0..1 and value 0.75, p is 1.5, so the cell runs from point 1 to point 2 with
        // fraction 0.5.
        float t = (value - domainMin_[c]) / (domainMax_[c] - domainMin_[c]);
        // Written so that a NaN (an overflowing or degenerate domain) lands on 0.
        if (!(t >= 0.0f))
            t = 0.0f;
        if (t > 1.0f)
            t = 1.0f;
        const float p = t * static_cast<float>(n - 1);
        i0[c] = static_cast<std::int64_t>(p);
        // At the top of the domain p equals n - 1, so the upper neighbour is held at the last
        // point; the fraction is then 0.
        i1[c] = std::min<std::int64_t>(i0[c] + 1, n - 1);
        f[c] = p - static_cast<float>(i0[c]);
    }
    auto at = [&](std::int64_t r, std::int64_t g, std::int64_t b) -> const Entry& {
        return entries[static_cast<std::size_t>(r + n * (g + n * b))];
    };
    auto mix = [](float a, float b, float t) { return a + (b - a) * t; };
    Rgb out{};
    // Red is interpolated first, along four edges of the cell, then green, then blue. The entry's
    // alpha is not used.
    for (int c = 0; c < 3; ++c) {
        const float c00 = mix(at(i0[0], i0[1], i0[2])[c], at(i1[0], i0[1], i0[2])[c], f[0]);
        const float c10 = mix(at(i0[0], i1[1], i0[2])[c], at(i1[0], i1[1], i0[2])[c], f[0]);
        const float c01 = mix(at(i0[0], i0[1], i1[2])[c], at(i1[0], i0[1], i1[2])[c], f[0]);
        const float c11 = mix(at(i0[0], i1[1], i1[2])[c], at(i1[0], i1[1], i1[2])[c], f[0]);
        out[c] = mix(mix(c00, c10, f[1]), mix(c01, c11, f[1]), f[2]);
    }
    return out;
}

std::shared_ptr<LutTexture> FilmLUT::makeTexture(LutTextureDevice& device) const
{
    const auto& entries = *rgba_;
    LutTextureRequest request;
    request.label = title_;
    request.size = size_;
    request.domainMin = domainMin_;
    request.domainMax = domainMax_;
    // The span borrows the table's own floats, four to an entry. front() may not be called on an
    // empty vector, hence the null branch.
    request.rgba =
        std::span<const float>(entries.empty() ? nullptr : entries.front().data(), entries.size() * 4);
    auto texture = device.makeLutTexture(request);
    if (!texture)
        throw FilmLUTError::allocation();
    return texture;
}

FilmLUT FilmLUT::loadUnencrypted(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    // ASCII only: the locale's case rules must not decide which reader runs.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (extension == ".cube")
        return loadCube(path);
    if (extension == ".png")
        return loadHaldPNG(path);
    throw FilmLUTError::invalid("Поддерживаются открытые .cube и Hald .png таблицы.");
}

RecoveredFilmParameters RecoveredFilmParameters::atExposure(float exposure, float opacity,
                                                            bool compressionEnabled, float compressionImpact,
                                                            bool compensatePaper)
{
    RecoveredFilmParameters parameters;
    parameters.opacity = opacity;
    parameters.isoIndex = exposure;
    const float spread = 2.0f * exposure;
    // A bell curve equal to exp(-2 · exposure²): 1 at exposure 0, about 0.135 at 1 or -1, about
    // 0.0003 at 2 or -2.
    parameters.mixingOpacity = std::exp(-0.5f * spread * spread);
    parameters.compressionEnabled = compressionEnabled ? 1u : 0u;
    parameters.compressionImpact = compressionImpact;
    parameters.compensatePaper = compensatePaper ? 1u : 0u;
    return parameters;
}

} // namespace orvel
