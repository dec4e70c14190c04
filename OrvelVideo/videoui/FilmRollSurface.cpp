/*
 * Paints the film roll as a horizontally scrolled document and turns pointer, menu and
 * accessibility input into seeks, skims and edits. Time and place are tied by two members: a time
 * t lies at document x = t * scale_, and the scroll bar's value is subtracted to reach the
 * viewport. rollChanged() rebuilds the clips' start times in starts_, then updateFromModel() takes
 * the zoom from the model, sets the scroll range and asks for a repaint. Painting draws what is in
 * view and requests thumbnails for those clips. Edits go to the model, whose signals lead back to
 * these two methods.
 */
#include "OrvelVideo/videoui/FilmRollSurface.h"

#include "OrvelCore/support/Png.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/VideoWidgets.h"
#include "OrvelVideo/media/FilmRollMath.h"
#include "OrvelVideo/videomodel/VideoModel.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QUuid>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace orvel {
namespace {

// For example 0.11 * 255 = 28.05, which gives level 28.
QColor grey(double white)
{
    const int level = int(std::lround(white * 255));
    return QColor(level, level, level);
}

const QColor& systemRed()
{
    static const QColor red(255, 69, 58);
    return red;
}

QUuid toQUuid(const Uuid& id)
{
    const auto& bytes = id.bytes();
    // RFC 4122 byte order here and in fromVariant(), so an id survives the trip through a menu
    // item's data unchanged.
    return QUuid::fromRfc4122(
        QByteArrayView(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}

std::optional<Uuid> fromVariant(const QVariant& value)
{
    // An item without a QUuid in its data gives no id, and act() then does nothing.
    if (value.metaType() != QMetaType::fromType<QUuid>())
        return std::nullopt;
    const QByteArray raw = value.value<QUuid>().toRfc4122();
    Uuid::Bytes bytes{};
    // Checked before the copy, so it cannot run past the fixed array.
    if (raw.size() != qsizetype(bytes.size()))
        return std::nullopt;
    std::copy(raw.begin(), raw.end(), reinterpret_cast<char*>(bytes.data()));
    return Uuid(bytes);
}

// A number with fixed decimals as printf gives it in the C locale.
QString cFixed(double value, int decimals)
{
    char text[64];
    // to_chars ignores the locale, so the decimal sign is a point everywhere. A number too long
    // for the buffer gives an empty string.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(text, result.ec == std::errc() ? qsizetype(result.ptr - text) : 0);
}

enum MenuAction { menuCopy, menuPaste, menuEarlier, menuLater, menuRemove };

} // namespace

FilmRollSurface::FilmRollSurface(VideoModel& model, QWidget* parent)
    : FilmRollSurface(model, VideoPlaybackCalls::of(model), parent)
{
}

FilmRollSurface::FilmRollSurface(VideoModel& model, VideoPlaybackCalls calls, QWidget* parent)
    : QAbstractScrollArea(parent), model_(model), calls_(std::move(calls)),
      scale_(timelinePixelsPerSecond(model))
{
    // Done before any client can ask for this widget's interface.
    installCardAccessibility();
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::ClickFocus);
    // paintDocument() fills the whole visible area first, so Qt need not erase the background
    // before each paint.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, grey(0.11));
    setPalette(palette);
    setAccessibleName(QStringLiteral("Film Roll timeline"));
    resize(800, 128);

    connect(&model_, &VideoModelInterface::rollChanged, this, &FilmRollSurface::rollChanged);
    for (auto signal : {&VideoModel::zoomChanged, &VideoModel::playheadChanged, &VideoModel::isPlayingChanged,
                        &VideoModel::skimTimeChanged})
        connect(&model_, signal, this, &FilmRollSurface::updateFromModel);
    // The active clip is what addCardState() reports as selected, so a change of it is announced
    // for the cards; the loop below also repaints for it.
    connect(&model_, &VideoModelInterface::activeClipChanged, this, [this] {
        QAccessible::State selected;
        selected.selected = true;
        announceCardStates(this, selected);
    });
    for (auto signal : {&VideoModelInterface::activeClipChanged, &VideoModelInterface::skimmingChanged,
                        &VideoModelInterface::copiedEditsChanged, &VideoModelInterface::exportingChanged})
        connect(&model_, signal, this, &FilmRollSurface::updateFromModel);
    // Fills starts_ and the scroll range, on which painting and hit testing rely.
    rollChanged();
}

FilmRollSurface::~FilmRollSurface() = default;

void FilmRollSurface::rollChanged()
{
    // Holds one entry more than the roll, the last being the end: clips of 2 and 3 seconds give 0,
    // 2, 5. Clip i therefore spans starts_[i] to starts_[i + 1].
    starts_.clear();
    starts_.reserve(model_.roll().size() + 1);
    double start = 0;
    for (const VideoClip& clip : model_.roll()) {
        starts_.push_back(start);
        // A clip without a numeric duration takes no room but keeps its entry, so indexes still
        // match the roll.
        if (clip.duration.isNumeric())
            start += clip.seconds();
    }
    starts_.push_back(start);
    // Frames of clips that left the roll go with them.
    for (auto entry = tiles_.begin(); entry != tiles_.end();)
        entry = entry->second.frame.expired() ? tiles_.erase(entry) : std::next(entry);
    updateFromModel();
}

QRectF FilmRollSurface::visibleRect() const
{
    // In document coordinates: x includes the scroll offset, y is the viewport's own.
    return QRectF(horizontalScrollBar()->value(), 0, viewport()->width(), viewport()->height());
}

double FilmRollSurface::documentX(const QPoint& viewportPos) const
{
    return viewportPos.x() + horizontalScrollBar()->value();
}

double FilmRollSurface::pointerTime(double x) const
{
    const double time = x / scale_;
    // Held within the roll, so a pointer left of the start gives 0 and one in the empty space
    // after the last clip gives the roll's end.
    return std::max(std::min(time, rollDuration(model_)), 0.0);
}

void FilmRollSurface::updateFromModel()
{
    // The old scale and the visible area are taken before anything changes, since setRange() below
    // may move the scroll bar.
    const double old = scale_;
    const double next = timelinePixelsPerSecond(model_);
    const QRectF visible = visibleRect();
    const double playhead = model_.playhead();
    // The time to keep in the middle when the zoom changes: the playhead if it is in view,
    // otherwise the time at the view's centre. The lower bound of 0.001 avoids a division by zero.
    const double anchor = visible.contains(QPointF(old * playhead, visible.center().y()))
                              ? playhead
                              : visible.center().x() / std::max(old, 0.001);
    scale_ = next;

    const double duration = rollDuration(model_);
    const double content = viewport()->width();
    // Leaves 40 pixels after the last clip and is never narrower than the viewport. A roll of 30 s
    // at 50 pixels per second is 1540 wide; in a viewport of 800 the scroll range becomes 0 to
    // 740.
    documentWidth_ = std::max(content, next * duration + 40);
    QScrollBar* bar = horizontalScrollBar();
    // Capped just below the largest int, so a very long roll at a high zoom does not overflow the
    // conversion.
    const int limit = int(std::clamp(std::ceil(documentWidth_ - content), 0.0, 2147483000.0));
    bar->setRange(0, limit);
    bar->setPageStep(std::max(1, int(content)));
    bar->setSingleStep(20);

    if (next != old) {
        // Puts the anchor in mid-view. Zooming from 50 to 100 pixels per second in a view 800
        // wide, with the playhead at 10 s, gives 100 * 10 - 400 = 600, so the playhead is drawn at
        // 400.
        double x = next * anchor - 0.5 * visible.width();
        x = std::min(x, documentWidth_ - visible.width());
        x = std::max(x, 0.0);
        // Rounding a value that is not finite to an integer has no defined result.
        if (!std::isfinite(x))
            x = 0;
        bar->setValue(int(std::lround(x)));
    } else if (model_.isPlaying()) {
        // During playback the view stays still until the playhead nears the right edge or is left
        // of the view, then jumps so that the playhead is 40 pixels from the left edge.
        const double p = next * playhead;
        if (p > visible.right() - edgeMargin || p < visible.left())
            bar->setValue(int(std::lround(std::max(p - 40, 0.0))));
    }
    viewport()->update();
}

void FilmRollSurface::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The document's least width and the scroll range both depend on the viewport's width.
    updateFromModel();
}

void FilmRollSurface::scrollContentsBy(int, int)
{
    viewport()->update();
}

QString FilmRollSurface::rulerLabel(double seconds, double step)
{
    // Ticks closer than a second need the decimal: 2.5 gives "2.5s". With wider steps 5 gives "5s"
    // and 75 gives "01:15"; minutes are not split into hours, so 3700 gives "61:40".
    if (step < 1)
        return cFixed(seconds, 1) + QLatin1Char('s');
    if (seconds < 60)
        return cFixed(seconds, 0) + QLatin1Char('s');
    const auto whole = static_cast<long long>(seconds);
    return QString::asprintf("%02d:%02d", int(whole / 60), int(whole % 60));
}

QString FilmRollSurface::clipLabel(const QString& name, double seconds)
{
    return name + QStringLiteral("   ·   ") + cFixed(seconds, 1) + QLatin1Char('s');
}

const QImage& FilmRollSurface::tile(const std::shared_ptr<const Rgba8Image>& frame, qreal ratio)
{
    // Tiles are scaled to device pixels, so moving to a screen with another ratio makes all of
    // them the wrong size.
    if (ratio != tileRatio_) {
        tiles_.clear();
        tileRatio_ = ratio;
    }
    // The key is the frame's address, which a new frame may reuse once the old one is freed.
    // Comparing the locked weak pointer tells the two apart.
    auto found = tiles_.find(frame.get());
    if (found != tiles_.end() && found->second.frame.lock() == frame)
        return found->second.tile;
    // Aspect-filled into the tile, cut from the middle of the frame, scaled
    // once and kept while the frame lives.
    QImage made;
    // A missing frame, or one with fewer bytes than its size needs, gives a null tile. That is
    // cached too, and the painter leaves the strip black there.
    if (frame && frame->width > 0 && frame->height > 0 &&
        frame->pixels.size() >= std::size_t(frame->width) * frame->height * 4) {
        // Wraps the frame's pixels without copying them; copy() below makes the image independent
        // before the wrapper goes.
        const QImage image(frame->pixels.data(), int(frame->width), int(frame->height), int(frame->width) * 4,
                           QImage::Format_RGBA8888);
        // The larger factor makes the frame cover the tile. If the tile were 80 by 60 and the
        // frame 160 by 90, f would be 0.667 and the cut 120 by 90, starting at x = 20.
        const double f = std::max(tileWidth / image.width(), tileHeight / image.height());
        const QSizeF source(tileWidth / f, tileHeight / f);
        const QRect cut(int(std::lround((image.width() - source.width()) / 2)),
                        int(std::lround((image.height() - source.height()) / 2)),
                        std::max(1, int(std::lround(source.width()))),
                        std::max(1, int(std::lround(source.height()))));
        // Premultiplied ARGB is the format Qt's raster painter draws fastest, so the conversion is
        // paid once and not on each paint.
        made = image.copy(cut)
                   .scaled(int(std::lround(tileWidth * ratio)), int(std::lround(tileHeight * ratio)),
                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        made.setDevicePixelRatio(ratio);
    }
    // Replaces a stale entry at the same address as well. The weak pointer does not keep the frame
    // alive, which lets rollChanged() drop the tile afterwards.
    CachedTile& entry = tiles_[frame.get()];
    entry.frame = frame;
    entry.tile = std::move(made);
    return entry.tile;
}

void FilmRollSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QRectF visible = visibleRect();
    // From here on painting uses document coordinates, and the scroll offset is not applied again.
    painter.translate(-visible.left(), 0);
    paintDocument(painter, visible);
}

void FilmRollSurface::paintDocument(QPainter& painter, const QRectF& visible)
{
    // Draws back to front: background, ruler, clips, playhead, skim line. Expects a painter
    // already moved to document coordinates, with `visible` as the part to draw.
    const double s = scale_;
    painter.fillRect(visible, grey(0.11));

    // Ruler: only the ticks in view.
    const double step = FilmRollMath::tickStep(s);
    painter.setFont(EditorTheme::font(10));
    const int lineHeight = painter.fontMetrics().height();
    const QColor tickColour = grey(0.35);
    const QColor labelColour = grey(0.72);
    // Starts at the last tick at or before the left edge, as its label can reach into view. With
    // the edge at 130, 50 pixels per second and a step of 1 s, floor(2.6) = 2 puts it at 100.
    for (double index = std::floor(visible.left() / s / step);; index += 1) {
        // Multiplied rather than added up, so rounding errors do not grow along the ruler.
        const double t = index * step;
        // Written as a negation so that a position that is not a number, as from a scale of zero,
        // ends the loop too.
        if (!(t * s < visible.right()))
            break;
        painter.fillRect(QRectF(t * s, 18, 1, 8), tickColour);
        painter.setPen(labelColour);
        painter.drawText(QRectF(t * s + 5, 2, 200, lineHeight), Qt::AlignLeft | Qt::AlignTop,
                         rulerLabel(t, step));
    }

    // Clips: from the first that reaches into view.
    const std::vector<VideoClip>& roll = model_.roll();
    std::vector<Uuid> visibleIDs;
    QStringList signature;
    const QFont labelFont = EditorTheme::font(11, QFont::Medium);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const std::optional<Uuid> active = model_.activeID();
    std::size_t first = 0;
    // The search relies on starts_ describing this roll and on a usable scale. Otherwise painting
    // begins at clip 0, and the loop's two bounds keep it within both lists.
    if (roll.size() + 1 == starts_.size() && s > 0) {
        const double from = visible.left() / s;
        // Finds the first clip starting after the left edge and takes the one before it. With
        // starts 0, 2, 5 and an end of 9, an edge at 3 s finds 5, the start of clip 2, so painting
        // begins with clip 1.
        const auto after = std::upper_bound(starts_.begin() + 1, starts_.end() - 1, from);
        first = std::size_t(after - starts_.begin()) - 1;
        // Goes back further when the found clip starts at or right of the edge, so rounding in the
        // division cannot hide a clip that reaches into view.
        while (first > 0 && starts_[first] * s >= visible.left())
            --first;
    }
    for (std::size_t index = first; index < roll.size() && index + 1 < starts_.size(); ++index) {
        const VideoClip& clip = roll[index];
        // Taken from starts_ and not from the clip, so a clip without a numeric duration has
        // length 0 here as well.
        const double length = starts_[index + 1] - starts_[index];
        const QRectF block(starts_[index] * s, blockTop, length * s, blockHeight);
        // Starts never decrease, so no later clip can be in view either.
        if (block.left() >= visible.right())
            break;
        // Also skips clips of no width, which intersect nothing; no thumbnails are requested for
        // them.
        if (!block.intersects(visible))
            continue;
        visibleIDs.push_back(clip.id);
        // Changes when a clip enters or leaves the view, when its source stamp changes or when its
        // number of thumbnails does. Each of these lets a new request through.
        signature.append(QString::fromStdString(clip.id.text() + clip.sourceStamp.value_or(std::string()) +
                                                std::to_string(clip.thumbnails.size())));

        painter.save();
        QPainterPath shape;
        // A block narrower than 2 pixels would get a negative width from the inset; normalized()
        // turns it round.
        shape.addRoundedRect(block.adjusted(1, 0, -1, 0).normalized(), 4, 4);
        // Intersected with the clip already set, so painting stays within the area being updated.
        // It also cuts the tiles and the label at the block's rounded edge.
        painter.setClipPath(shape, Qt::IntersectClip);
        painter.fillRect(block, grey(0.24));
        const QRectF strip(block.left(), stripTop, block.width(), tileHeight);
        painter.fillRect(strip, Qt::black);

        const auto n = clip.thumbnails.size();
        if (n > 0) {
            // Limits the work to tiles in view, however long the clip is. The last index is
            // inclusive and may lie one past the block's end, where the clip path hides it.
            const long firstTile = std::max(0L, long((visible.left() - block.left()) / tileWidth));
            const long fit = long(std::ceil(block.width() / tileWidth));
            const long reach = long(std::ceil((visible.right() - block.left()) / tileWidth));
            const long lastTile = std::min(reach, fit);
            for (long j = firstTile; j <= lastTile; ++j) {
                // Each tile shows the thumbnail for the time at its centre. In a block 4 tiles
                // wide with 10 thumbnails the centres are 0.125, 0.375, 0.625 and 0.875, giving
                // thumbnails 1, 3, 6 and 8. The clamp catches the tile whose centre lies past the
                // block's end.
                const double centre = (double(j) * tileWidth + tileWidth / 2) / std::max(block.width(), 1.0);
                const auto frameIndex = std::size_t(
                    std::clamp(static_cast<long long>(centre * double(n)), 0LL, (long long)n - 1));
                const QImage& image = tile(clip.thumbnails[frameIndex], ratio);
                if (!image.isNull())
                    painter.drawImage(
                        QRectF(block.left() + double(j) * tileWidth, stripTop, tileWidth, tileHeight), image);
            }
        }

        painter.setFont(labelFont);
        painter.setPen(Qt::white);
        // Wider than the block on purpose: a long name is cut by the clip path instead of by this
        // rectangle.
        painter.drawText(QRectF(block.left() + 7, blockTop + 3, std::max(block.width(), 1.0) + 400, 16),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         clipLabel(QString::fromStdString(clip.name()), length));
        // Lifts the clip path before the outline is drawn, which it would otherwise trim.
        painter.restore();

        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        // Each outline is inset by half its pen's width, so the stroke stays inside the block: 1
        // pixel for the pen of 2, half a pixel for the pen of 1.
        if (active && *active == clip.id) {
            painter.setPen(QPen(Qt::white, 2));
            painter.drawRoundedRect(block.adjusted(1, 1, -1, -1), 4, 4);
        } else {
            painter.setPen(QPen(grey(0.1), 1));
            painter.drawRoundedRect(block.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
        painter.restore();
    }
    // Called on every paint, also with an empty list when no clip is in view; the signature
    // decides whether anything is sent.
    requestContactFrames(visibleIDs, signature.join(QLatin1Char('|')));

    // Playhead.
    const double p = model_.playhead() * s;
    painter.fillRect(QRectF(p - 1, 10, 2, 103), Qt::white);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const QPointF marker[] = {{p - 5, 4}, {p + 5, 4}, {p + 5, 12}, {p, 17}, {p - 5, 12}};
    painter.drawPolygon(marker, 5);
    painter.restore();

    // Skim line.
    if (const std::optional<double> skim = model_.skimTime();
        skim && model_.skimming() && !model_.isPlaying())
        painter.fillRect(QRectF(*skim * s - 0.5, 25, 1, 88), systemRed());
}

void FilmRollSurface::requestContactFrames(const std::vector<Uuid>& visible, const QString& signature)
{
    // Without this each repaint, and so every move of the playhead, would send the same request
    // again.
    if (signature == contactRequest_)
        return;
    // Stored now and not in the queued call, so a second paint before that call runs does not
    // queue another.
    contactRequest_ = signature;
    // After the paint, never from inside it.
    QPointer<FilmRollSurface> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, visible] {
            if (self && self->calls_.requestContactFrames)
                self->calls_.requestContactFrames(visible);
        },
        Qt::QueuedConnection);
}

// --- Pointer -----------------------------------------------------------------------

void FilmRollSurface::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Until the left button is released, moves and edge scrolling seek instead of skimming.
    dragging_ = true;
    if (calls_.seek)
        calls_.seek(pointerTime(documentX(event->position().toPoint())));
    updateEdgeTimer();
}

void FilmRollSurface::mouseMoveEvent(QMouseEvent* event)
{
    // With no button held, moves arrive only while mouse tracking is on, which event() controls.
    const double time = pointerTime(documentX(event->position().toPoint()));
    if (dragging_) {
        if (calls_.seek)
            calls_.seek(time);
    } else if (calls_.skim) {
        calls_.skim(time);
    }
    updateEdgeTimer();
}

void FilmRollSurface::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button leaves a drag with the left one going.
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = false;
    stopEdgeTimer();
}

bool FilmRollSurface::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave) {
        stopEdgeTimer();
        // Tells the receiver that no time is being skimmed any more. A drag keeps its position
        // when the pointer leaves.
        if (!dragging_ && calls_.skim)
            calls_.skim(std::nullopt);
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool FilmRollSurface::event(QEvent* event)
{
    // The pointer is followed only while the window is the active one.
    const QEvent::Type type = event->type();
    // Showing the widget turns tracking on only if its window is already active; other events
    // leave the setting as it is.
    if (type == QEvent::WindowActivate || type == QEvent::WindowDeactivate || type == QEvent::Show)
        viewport()->setMouseTracking(type == QEvent::WindowActivate ||
                                     (type == QEvent::Show && isActiveWindow()));
    return QAbstractScrollArea::event(event);
}

void FilmRollSurface::updateEdgeTimer()
{
    // A running timer is left alone, otherwise steady pointer moves would keep putting off its
    // tick.
    if (!edgeTimer_)
        armEdgeTimer();
}

void FilmRollSurface::armEdgeTimer()
{
    // One tick every edgeInterval until stopped, also from the tick itself.
    edgeTimer_ = model_.clock()->after(this, std::chrono::milliseconds(edgeInterval), [this] {
        // Armed before the tick, because edgeTick() may call stopEdgeTimer(), which must cancel
        // the new timer. The other way round, arming would undo the stop.
        armEdgeTimer();
        edgeTick();
    });
}

void FilmRollSurface::stopEdgeTimer()
{
    if (edgeTimer_)
        edgeTimer_->cancel();
    edgeTimer_.reset();
}

// Scrolls while the pointer rests near the left or right edge. The cursor is asked for directly,
// since a pointer that does not move sends no events.
void FilmRollSurface::edgeTick()
{
    // Playback moves the view itself, so the tick does nothing, but the timer runs on and resumes
    // scrolling afterwards.
    if (!window() || model_.isPlaying())
        return;
    const QRectF visible = visibleRect();
    const QPoint local = viewport()->mapFromGlobal(QCursor::pos());
    const QPointF p(documentX(local), local.y());
    // Outside the band the timer ends; the next press or move over the widget starts it again.
    if (p.x() < visible.left() || p.x() >= visible.right() || p.y() < 0 || p.y() >= edgeBand ||
        p.y() >= visible.bottom()) {
        stopEdgeTimer();
        return;
    }
    int delta = 0;
    if (p.x() > visible.right() - edgeMargin)
        delta = edgeStep;
    else if (p.x() < visible.left() + edgeMargin)
        delta = -edgeStep;
    if (delta == 0)
        return;
    QScrollBar* bar = horizontalScrollBar();
    const int x = std::clamp(bar->value() + delta, 0, bar->maximum());
    // At either end of the document nothing moves, so no repeated seek or skim is sent.
    if (x == bar->value())
        return;
    bar->setValue(x);
    // The time under the pointer, within the roll.
    const double time = pointerTime(documentX(viewport()->mapFromGlobal(QCursor::pos())));
    if (dragging_) {
        if (calls_.seek)
            calls_.seek(time);
    } else if (calls_.skim) {
        calls_.skim(time);
    }
}

// --- Clip menu -----------------------------------------------------------------------

std::unique_ptr<QMenu> FilmRollSurface::clipMenu(double x)
{
    // Durations come from starts_, so the clip hit is the one painted at that place. With no clip
    // there the result is null and no menu opens.
    std::vector<double> durations;
    durations.reserve(model_.roll().size());
    for (std::size_t index = 0; index + 1 < starts_.size(); ++index)
        durations.push_back(starts_[index + 1] - starts_[index]);
    const std::optional<std::size_t> index = FilmRollMath::index(pointerTime(x), durations);
    if (!index || *index >= model_.roll().size())
        return nullptr;
    const QUuid id = toQUuid(model_.roll()[*index].id);
    auto menu = std::make_unique<QMenu>(this);
    for (const ClipEntry& entry : clipEntries()) {
        QAction* item = menu->addAction(entry.title);
        // The item carries the clip's id and not its index, so it still acts on the right clip if
        // the roll changes while the menu is open.
        item->setData(QVariant::fromValue(id));
        item->setEnabled(entry.enabled);
        connect(item, &QAction::triggered, this, [this, item, what = entry.what] { act(item, what); });
        if (entry.what == menuPaste)
            menu->addSeparator();
    }
    return menu;
}

std::vector<FilmRollSurface::ClipEntry> FilmRollSurface::clipEntries() const
{
    // The one list behind both the context menu and the accessibility actions, so both offer the
    // same entries under the same rules. Pasting needs copied edits and no export in progress.
    return {
        {QStringLiteral("Copy Edits"), menuCopy, true},
        {QStringLiteral("Paste Edits"), menuPaste, model_.hasCopiedEdits() && !model_.exporting()},
        {QStringLiteral("Move Earlier"), menuEarlier, true},
        {QStringLiteral("Move Later"), menuLater, true},
        {QStringLiteral("Remove from Film Roll"), menuRemove, true},
    };
}

void FilmRollSurface::act(QAction* item, int what)
{
    if (const std::optional<Uuid> id = fromVariant(item->data()))
        act(*id, what);
}

void FilmRollSurface::act(const Uuid& id, int what)
{
    // The last argument of moveClip() is the direction: -1 towards the start of the roll, 1
    // towards its end.
    switch (what) {
    case menuCopy:
        model_.copyEdits(id);
        break;
    case menuPaste:
        model_.pasteEdits({id});
        break;
    case menuEarlier:
        model_.moveClip(id, -1);
        break;
    case menuLater:
        model_.moveClip(id, 1);
        break;
    case menuRemove:
        model_.removeClip(id);
        break;
    }
}

// --- Accessibility -------------------------------------------------------------------

int FilmRollSurface::cardCount() const
{
    // Counts only clips that have both a roll entry and a place in starts_. If the roll has grown
    // to 4 clips while starts_ still describes 3, min(5, 4) - 1 gives 3, and indexes below that
    // are valid in both lists.
    return int(std::min(model_.roll().size() + 1, starts_.size())) - 1;
}

QRect FilmRollSurface::cardRect(int card) const
{
    if (card < 0 || card >= cardCount())
        return {};
    // From document to viewport coordinates, then below to the widget's own. toAlignedRect()
    // rounds outwards to whole pixels.
    const double left = starts_[std::size_t(card)] * scale_ - horizontalScrollBar()->value();
    const double right = starts_[std::size_t(card) + 1] * scale_ - horizontalScrollBar()->value();
    const QRect block = QRectF(left, blockTop, right - left, blockHeight).toAlignedRect();
    return {viewport()->mapTo(this, block.topLeft()), block.size()};
}

QString FilmRollSurface::cardText(int card, QAccessible::Text kind) const
{
    if (card < 0 || card >= cardCount())
        return {};
    const VideoClip& clip = model_.roll()[std::size_t(card)];
    if (kind == QAccessible::Name)
        return QString::fromStdString(clip.name());
    if (kind == QAccessible::Value)
        return QString::fromStdString(FilmRollMath::label(clip.seconds()));
    return {};
}

void FilmRollSurface::addCardState(int card, QAccessible::State& state) const
{
    // Written for every card, false included, and guarded because a card may be asked for after
    // the roll has shrunk.
    state.selected = card >= 0 && card < cardCount() && model_.activeID() == model_.roll()[std::size_t(card)].id;
}

QStringList FilmRollSurface::cardActionNames(int) const
{
    // The same for every card; apart from the press, the names are the menu's titles, which
    // doCardAction() matches again.
    QStringList names{QAccessibleActionInterface::pressAction()};
    for (const ClipEntry& entry : clipEntries())
        if (entry.enabled)
            names.append(entry.title);
    return names;
}

void FilmRollSurface::doCardAction(int card, const QString& name)
{
    if (card < 0 || card >= cardCount())
        return;
    // Pressing a card seeks to the clip's start.
    if (name == QAccessibleActionInterface::pressAction()) {
        if (calls_.seek)
            calls_.seek(starts_[std::size_t(card)]);
        return;
    }
    // A copy, not a reference: removing the clip changes the roll that the id came from.
    const Uuid id = model_.roll()[std::size_t(card)].id;
    for (const ClipEntry& entry : clipEntries())
        if (entry.enabled && entry.title == name) {
            act(id, entry.what);
            return;
        }
}

int FilmRollSurface::focusedCard() const
{
    if (!hasFocus())
        return -1;
    // No separate focus index is kept: the focused card is the active clip, and there is none
    // while the widget lacks the keyboard focus.
    for (int card = 0; card < cardCount(); ++card)
        if (model_.activeID() == model_.roll()[std::size_t(card)].id)
            return card;
    return -1;
}

void FilmRollSurface::focusCard(int card)
{
    setFocus(Qt::OtherFocusReason);
    // Focusing a card therefore means seeking to its clip, the same as pressing it; an index out
    // of range only moves the keyboard focus.
    doCardAction(card, QAccessibleActionInterface::pressAction());
}

void FilmRollSurface::contextMenuEvent(QContextMenuEvent* event)
{
    // Opening the menu neither seeks nor selects.
    std::unique_ptr<QMenu> menu = clipMenu(documentX(event->pos()));
    // exec() returns after the menu has closed, so the menu can be freed at the end of this
    // method.
    if (menu)
        menu->exec(event->globalPos());
}

} // namespace orvel
