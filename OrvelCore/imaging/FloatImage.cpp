/*
 * Allocates zeroed RGBA pictures after a size check, and turns stored pictures upright. The turn
 * walks the output in row order and looks up the stored pixel for each position, so every output
 * pixel is written exactly once. Of the two overloads, the one taking an rvalue moves the picture
 * through when no turn is needed and otherwise hands over to the copying one.
 */
#include "OrvelCore/imaging/FloatImage.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace orvel {

FloatImage::FloatImage(std::int64_t width, std::int64_t height)
{
    constexpr std::int64_t maxSamples = std::numeric_limits<std::int64_t>::max() / 16;
    // Dividing the limit instead of multiplying the sizes keeps the check itself from overflowing,
    // and testing width > 0 first avoids a division by zero. Sizes are stored only after the
    // allocation succeeds.
    if (width < 0 || height < 0 || (width > 0 && height > maxSamples / 4 / width))
        throw std::length_error("FloatImage size out of range");
    samples_.assign(static_cast<std::size_t>(width * height * 4), 0.0f);
    width_ = width;
    height_ = height;
}

FloatImage orientedImage(FloatImage&& image, int orientation)
{
    if (orientation < 2 || orientation > 8)
        return std::move(image);
    return orientedImage(static_cast<const FloatImage&>(image), orientation);
}

FloatImage orientedImage(const FloatImage& image, int orientation)
{
    if (orientation < 2 || orientation > 8)
        return image;
    const std::int64_t w = image.width();
    const std::int64_t h = image.height();
    // With the axes exchanged, x runs up to h - 1 and y up to w - 1, which is why the cases from 5
    // on take sx from y and sy from x.
    const bool swaps = orientation >= 5;
    FloatImage out(swaps ? h : w, swaps ? w : h);
    for (std::int64_t y = 0; y < out.height(); ++y) {
        float* target = out.row(y);
        for (std::int64_t x = 0; x < out.width(); ++x, target += 4) {
            // Where the upright pixel (x, y) lies in the stored picture.
            std::int64_t sx = x;
            std::int64_t sy = y;
            switch (orientation) {
            case 2:
                sx = w - 1 - x;
                break;
            case 3:
                sx = w - 1 - x;
                sy = h - 1 - y;
                break;
            case 4:
                sy = h - 1 - y;
                break;
            case 5:
                sx = y;
                sy = x;
                break;
            case 6:
                // For a stored picture 3 wide and 2 high the output is 2 wide and 3 high: upright
                // (0, 0) reads stored (0, 1), the bottom left pixel, and upright (1, 0) reads
                // stored (0, 0).
                sx = y;
                sy = h - 1 - x;
                break;
            case 7:
                sx = w - 1 - y;
                sy = h - 1 - x;
                break;
            case 8:
                sx = w - 1 - y;
                sy = x;
                break;
            default:
                break;
            }
            const float* source = image.pixel(sx, sy);
            std::copy(source, source + 4, target);
        }
    }
    return out;
}

} // namespace orvel
