#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvel {

// A picture in host memory: RGBA samples as 32-bit floats, four per pixel,
// rows from top to bottom without padding. Values are not limited to 0...1.
class FloatImage {
public:
    FloatImage() = default;
    // Zero-filled. Throws std::length_error for a negative size or one whose
    // sample count does not fit in memory arithmetic.
    FloatImage(std::int64_t width, std::int64_t height);

    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }
    std::size_t byteCount() const { return samples_.size() * sizeof(float); }

    float* data() { return samples_.data(); }
    const float* data() const { return samples_.data(); }
    float* row(std::int64_t y) { return samples_.data() + static_cast<std::size_t>(y * width_) * 4; }
    const float* row(std::int64_t y) const
    {
        return samples_.data() + static_cast<std::size_t>(y * width_) * 4;
    }
    float* pixel(std::int64_t x, std::int64_t y) { return row(y) + x * 4; }
    const float* pixel(std::int64_t x, std::int64_t y) const { return row(y) + x * 4; }

    bool operator==(const FloatImage&) const = default;

private:
    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
    std::vector<float> samples_;
};

// The picture turned upright for an EXIF orientation (1 as stored, 2 mirrored,
// 3 half turn, 4 flipped, 5 transposed, 6 stored turned a quarter left so it
// is shown turned right, 7 transversed, 8 the opposite of 6). Orientations
// 5 to 8 swap width and height; any value outside 2...8 returns a copy.
FloatImage orientedImage(const FloatImage& image, int orientation);
// The same, taking the picture over: one already upright is handed back as it
// is, with no copy of a picture that may be gigabytes.
FloatImage orientedImage(FloatImage&& image, int orientation);

} // namespace orvel
