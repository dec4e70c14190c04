#pragma once

#include "OrvelCore/imaging/FloatImage.h"
#include "OrvelCore/support/Png.h"

#include <QImage>

#include <memory>

namespace orvel {

// Two published pictures are the same when they are the same picture (not
// when their pixels happen to match): a new render is always shown.
struct SamePicture {
    bool operator()(const QImage& a, const QImage& b) const
    {
        return a.isNull() == b.isNull() && a.cacheKey() == b.cacheKey();
    }
};

namespace pictures {
// An 8-bit render as a picture, without copying its pixels.
QImage of(std::shared_ptr<const Rgba8Image> image);
QImage of(const FloatImage& image);
} // namespace pictures

} // namespace orvel
