#pragma once

#include <QImage>

namespace orvel {

// Two published pictures are the same when they are the same picture (not
// when their pixels happen to match): a new render is always shown.
struct SamePicture {
    bool operator()(const QImage& a, const QImage& b) const
    {
        return a.isNull() == b.isNull() && a.cacheKey() == b.cacheKey();
    }
};

} // namespace orvel
