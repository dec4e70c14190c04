#pragma once

#include <QRect>
#include <QString>

class QPainter;

namespace orvel {

struct VideoClip;

// One clip of the Files grid: its first contact frame letterboxed on black
// with the length in the lower right corner, the file name, the picture size
// and codec, the frame rate and whether it has sound. Selected, it sits on a
// faint accent field inside an accent border; nothing else changes.
class VideoFileCard {
public:
    VideoFileCard() = delete;

    static constexpr int padding = 10;
    static constexpr int pictureHeight = 138;
    static constexpr int spacing = 9;

    // The card's height for any width.
    static int height();
    // Paints the card into `box`.
    static void paint(QPainter& painter, const QRect& box, const VideoClip& clip, bool selected);
    // The picture area of a card in `box`, and where the frame lands in it.
    static QRect pictureRect(const QRect& box);
    static QRectF frameRect(const QRect& box, const VideoClip& clip);

    static QString lengthText(double seconds);
    static QString pictureText(const VideoClip& clip);
    static QString rateText(const VideoClip& clip);
};

} // namespace orvel
