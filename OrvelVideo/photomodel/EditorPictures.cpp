/*
 * Turns rendered pixels into QImages: an 8-bit buffer is wrapped in place, a float one is
 * converted into new memory, and an empty input gives a null QImage.
 */
#include "OrvelVideo/photomodel/EditorPictures.h"

#include <algorithm>
#include <cmath>

namespace orvel::pictures {

QImage of(std::shared_ptr<const Rgba8Image> image)
{
    if (!image || image->width == 0 || image->height == 0)
        return {};
    // The QImage only points at the pixels, so this extra owner on the heap keeps them alive until
    // the cleanup function deletes it.
    auto* keep = new std::shared_ptr<const Rgba8Image>(image);
    return QImage(
        image->pixels.data(), int(image->width), int(image->height), int(image->width) * 4,
        QImage::Format_RGBA8888,
        [](void* info) { delete static_cast<std::shared_ptr<const Rgba8Image>*>(info); }, keep);
}

QImage of(const FloatImage& picture)
{
    if (picture.empty())
        return {};
    QImage image(int(picture.width()), int(picture.height()), QImage::Format_RGBA8888);
    for (std::int64_t y = 0; y < picture.height(); ++y) {
        const float* in = picture.row(y);
        uchar* out = image.scanLine(int(y));
        for (std::int64_t i = 0; i < picture.width() * 4; ++i) {
            // NaN and both infinities become 0; 0.5 gives 127.5, which is stored as 128.
            const float value = std::isfinite(in[i]) ? std::clamp(in[i], 0.0f, 1.0f) : 0.0f;
            out[i] = static_cast<uchar>(std::lround(value * 255.0f));
        }
    }
    return image;
}

} // namespace orvel::pictures
