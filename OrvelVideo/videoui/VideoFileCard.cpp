/*
 * Paints one video clip as a card and measures its parts, without keeping state between calls. The
 * layout runs from top to bottom: picture, name, a line with size and codec, and a line with rate
 * and sound. height() adds up the same fonts and spacings that paint() steps through, so a change
 * to one must be made in the other. paint() draws the field and border first, then the picture and
 * its length chip under a clip path, then the text.
 */
#include "OrvelVideo/videoui/VideoFileCard.h"

#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/VideoWidgets.h"
#include "OrvelVideo/media/FilmRollMath.h"
#include "OrvelVideo/media/VideoClip.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace orvel {

namespace {

// The three font helpers serve both measuring and painting, which keeps the reserved height equal
// to the height drawn.
QFont nameFont()
{
    return EditorTheme::font(13, QFont::Medium);
}

QFont captionFont()
{
    return EditorTheme::systemFont(EditorTheme::TextStyle::caption);
}

QFont chipFont()
{
    return EditorTheme::font(10, QFont::Medium);
}

} // namespace

// The fixed parts come to 10 + 138 + 9 + 9 + 9 + 10 = 185; one name line and two caption lines are
// added to that.
int VideoFileCard::height()
{
    const int name = QFontMetrics(nameFont()).height();
    const int caption = QFontMetrics(captionFont()).height();
    return padding + pictureHeight + spacing + name + spacing + caption + spacing + caption + padding;
}

// A box 240 wide leaves a picture 220 wide; the height stays 138 whatever the box.
QRect VideoFileCard::pictureRect(const QRect& box)
{
    return {box.left() + padding, box.top() + padding, box.width() - 2 * padding, pictureHeight};
}

// Returns an empty rectangle when the clip has no first thumbnail, whether the list is empty or
// its first entry is null.
QRectF VideoFileCard::frameRect(const QRect& box, const VideoClip& clip)
{
    if (clip.thumbnails.empty() || !clip.thumbnails.front())
        return {};
    const auto& frame = *clip.thumbnails.front();
    return StillImage::fitted(QSizeF(frame.width, frame.height), QRectF(pictureRect(box)));
}

QString VideoFileCard::lengthText(double seconds)
{
    return QString::fromStdString(FilmRollMath::label(seconds));
}

QString VideoFileCard::pictureText(const VideoClip& clip)
{
    return pixelSizeText(clip.size.width, clip.size.height);
}

QString VideoFileCard::rateText(const VideoClip& clip)
{
    QString text = fixedDecimals(clip.fps(), 3) + QStringLiteral(" fps");
    if (clip.hasAudio)
        text += QStringLiteral(" · Audio");
    return text;
}

void VideoFileCard::paint(QPainter& painter, const QRect& box, const VideoClip& clip, bool selected)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // Card field and border, the border drawn inside the edge.
    const qreal line = selected ? 2 : 1;
    // A pen is centred on its path, so the path moves in by half the line width and the stroke
    // stays inside the box. For a selected card that is 1 on each side, with the corner radius
    // reduced from 10 to 9 to follow the field.
    const QRectF field = QRectF(box).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    QColor fill = selected ? EditorTheme::accent() : EditorTheme::panel();
    if (selected)
        fill.setAlphaF(0.14f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(box), 10, 10);
    painter.setPen(QPen(selected ? EditorTheme::accent() : QColor(255, 255, 255, qRound(0.05 * 255)), line));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(field, 10 - line / 2, 10 - line / 2);

    // The picture, letterboxed on black, clipped to its rounded shape.
    const QRect picture = pictureRect(box);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(picture), 6, 6);
    // This inner save bounds the clip path; without the matching restore the text below the
    // picture would be clipped away.
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(picture, Qt::black);
    if (!clip.thumbnails.empty()) {
        const QImage frame = thumbnailImage(clip.thumbnails.front());
        if (!frame.isNull())
            painter.drawImage(frameRect(box, clip), frame);
    }
    // The length chip, 5 from the lower right corner.
    const QString length = lengthText(clip.seconds());
    painter.setFont(chipFont());
    const QFontMetrics chipMetrics(painter.font());
    const QSize chip(chipMetrics.horizontalAdvance(length) + 8, chipMetrics.height() + 8);
    // QRect::right() and bottom() name the last pixel inside, so 1 is added to get the true edge.
    // A picture with left 10 and width 220 has right() 229, and the chip then ends at 230 - 5 =
    // 225.
    const QRect chipRect(picture.right() + 1 - 5 - chip.width(), picture.bottom() + 1 - 5 - chip.height(),
                         chip.width(), chip.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, qRound(0.75 * 255)));
    painter.drawRoundedRect(QRectF(chipRect), 3, 3);
    painter.setPen(EditorTheme::primary());
    painter.drawText(chipRect, Qt::AlignCenter, length);
    painter.restore();

    // The three lines of text.
    const int left = box.left() + padding;
    // The name is elided to this width, while the size and codec share one rectangle and are
    // aligned to its opposite ends.
    const int width = box.width() - 2 * padding;
    int top = picture.bottom() + 1 + spacing;
    painter.setFont(nameFont());
    const QFontMetrics nameMetrics(painter.font());
    painter.setPen(EditorTheme::primary());
    painter.drawText(QRect(left, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(QString::fromStdString(clip.name()), Qt::ElideRight, width));
    top += nameMetrics.height() + spacing;
    painter.setFont(captionFont());
    const QFontMetrics captionMetrics(painter.font());
    painter.setPen(EditorTheme::secondary());
    const QRect pictureLine(left, top, width, captionMetrics.height());
    painter.drawText(pictureLine, Qt::AlignLeft | Qt::AlignVCenter, pictureText(clip));
    painter.drawText(pictureLine, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(clip.codec));
    top += captionMetrics.height() + spacing;
    painter.drawText(QRect(left, top, width, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     rateText(clip));
    painter.restore();
}

} // namespace orvel
