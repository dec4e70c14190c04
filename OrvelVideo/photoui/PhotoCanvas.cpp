/*
 * Stacks the zoom surface, crop surface, empty state, badge and drop outline over one area and
 * picks the visible ones from the stored content. New state enters through setContent, which keeps
 * it, hands it to the surface that will show it, and ends in arrange(). Size and display scale
 * leave through report(), which stays silent until the first show has set shown_. The canvas
 * itself holds the keyboard focus during crop editing, since its own key handler finishes the crop
 * or nudges the frame.
 */
#include "OrvelVideo/photoui/PhotoCanvas.h"

#include "OrvelVideo/editorkit/BusyIndicator.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/photoui/ZoomCanvasSurface.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace orvel {
namespace {

// The rounded black badge in the top right corner while a render runs.
class RenderingBadge final : public QWidget {
public:
    explicit RenderingBadge(QWidget* parent) : QWidget(parent)
    {
        // The badge lies above the surfaces, so clicks must pass through it to whatever is
        // underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(9, 9, 9, 9);
        row->setSpacing(7);
        row->addWidget(new BusyIndicator(16, this));
        auto* text = new QLabel(QStringLiteral("Rendering"), this);
        text->setFont(EditorTheme::font(11));
        text->setStyleSheet(QStringLiteral("color: white"));
        row->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Alpha 179 of 255 is black at about 70 percent.
        painter.setBrush(QColor(0, 0, 0, 179));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

// The cyan outline while files hover over the canvas.
class DropHighlight final : public QWidget {
public:
    explicit DropHighlight(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor cyan(50, 173, 230);
        cyan.setAlphaF(0.8f);
        painter.setPen(QPen(cyan, 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-wide pen is centred on a path inset by 8, so the stroke covers 7 to 9 from each
        // edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(8, 8, -8, -8), 6, 6);
    }
};

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    result->setFont(font);
    result->setAlignment(Qt::AlignCenter);
    result->setStyleSheet(QStringLiteral("color: %1").arg(colour.name()));
    return result;
}

} // namespace

PhotoCanvas::PhotoCanvas(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks))
{
    // Qt no longer clears the background with this set, so paintEvent has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    // Only the starting policy: setContent switches it whenever crop editing begins or ends.
    setFocusPolicy(Qt::NoFocus);

    zoom_ = new ZoomCanvasSurface(this);
    crop_ = new CropCanvasSurface(this);
    // Gives the crop surface a way to put the focus on the canvas, without which keyPressEvent
    // ignores the crop keys.
    crop_->setFocusCanvas([this] { setFocus(Qt::MouseFocusReason); });

    empty_ = new QWidget(this);
    auto* stack = new QVBoxLayout(empty_);
    stack->setSpacing(16);
    stack->addStretch();
    auto* symbol = new QLabel(empty_);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(
        EditorTheme::icon(QStringLiteral("photo.on.rectangle.angled"), QColor(153, 153, 153)).pixmap(44, 44));
    stack->addWidget(symbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(label(QStringLiteral("Open a photograph"), EditorTheme::font(20, QFont::Medium),
                           EditorTheme::primary(), empty_));
    texts->addWidget(label(QStringLiteral("Drop an image here to begin your film treatment."),
                           EditorTheme::font(12), QColor(166, 166, 166), empty_));
    stack->addLayout(texts);
    openButton_ = new QPushButton(QStringLiteral("Open Image…"), empty_);
    openButton_->setFont(EditorTheme::font(13, QFont::Medium));
    // A button's shortcut works only while the button is visible, so this one is active only with
    // the empty state showing.
    openButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    openButton_->setMinimumHeight(30);
    openButton_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; "
                       "padding: 4px 16px; }")
            .arg(EditorTheme::accent().name()));
    connect(openButton_, &QPushButton::clicked, this, [this] {
        if (callbacks_.open)
            callbacks_.open();
    });
    stack->addWidget(openButton_, 0, Qt::AlignHCenter);
    stack->addStretch();

    badge_ = new RenderingBadge(this);
    highlight_ = new DropHighlight(this);
    highlight_->hide();
    // Has to come last, because arrange() dereferences every child created above.
    arrange();
}

PhotoCanvas::~PhotoCanvas() = default;

// A 1000 × 700 canvas gives 976 × 680, or 976 × 632 while cropping; a 20 × 15 one would go
// negative and is held at 1 × 1.
SizeD PhotoCanvas::reportedViewport(SizeD size, bool cropping)
{
    return {std::max(size.width - 24, 1.0), std::max(size.height - (cropping ? 68 : 20), 1.0)};
}

void PhotoCanvas::setContent(Content content)
{
    // Read before content_ is replaced; the comparison of old and new mode below depends on it.
    const bool wasCropping = content_.crop.has_value();
    content_ = std::move(content);
    const bool cropping = content_.crop.has_value();

    if (content_.crop)
        crop_->setConfiguration(*content_.crop);
    // The zoom surface is fed only when it is about to be shown. During a crop, or with a null
    // image, it keeps its last content and arrange() merely hides it.
    if (!content_.image.isNull() && !cropping) {
        ZoomCanvasSurface::Content zoom;
        zoom.image = content_.image;
        zoom.original = content_.original;
        zoom.comparison = content_.comparison;
        zoom.actualSize = content_.actualSize;
        zoom.displayScale = displayScale_;
        zoom.onToggleZoom = callbacks_.onToggleZoom;
        zoom_->setContent(std::move(zoom));
    }
    arrange();

    // Runs only when the mode changes, so content refreshed in the middle of a crop neither grabs
    // the focus again nor reports again.
    if (cropping != wasCropping) {
        // Entering crop editing focuses the canvas; leaving drops the focus.
        setFocusPolicy(cropping ? Qt::StrongFocus : Qt::NoFocus);
        if (cropping)
            setFocus(Qt::OtherFocusReason);
        else
            clearFocus();
        // The reported height loses 68 while cropping and 20 otherwise, so a mode change alters
        // the viewport at an unchanged size. Before the first show this is left to showEvent.
        if (shown_)
            report();
    }
    updateAccessibleName();
}

// Crop editing wins over the photograph, and the photograph over the empty state. The empty state
// also waits while a render runs, so a first render shows the badge and no invitation.
void PhotoCanvas::arrange()
{
    const bool cropping = content_.crop.has_value();
    const bool hasImage = !content_.image.isNull();
    crop_->setGeometry(rect());
    zoom_->setGeometry(rect());
    empty_->setGeometry(rect());
    crop_->setVisible(cropping);
    zoom_->setVisible(!cropping && hasImage);
    empty_->setVisible(!cropping && !hasImage && !content_.isRendering);
    // The size must be settled before the move, which uses the badge's width: a 100-wide badge on
    // an 800-wide canvas starts at x = 800 - 12 - 100 = 688.
    badge_->adjustSize();
    badge_->move(width() - 12 - badge_->width(), 12);
    badge_->setVisible(content_.isRendering && !cropping);
    badge_->raise();
    highlight_->setGeometry(rect());
    highlight_->setVisible(dropTarget_);
    // Raised after the badge, so the drop outline ends up on top of everything.
    highlight_->raise();
}

// Sends the current values without checking whether they changed; that is left to the callers.
void PhotoCanvas::report()
{
    if (callbacks_.viewportChanged)
        callbacks_.viewportChanged(
            reportedViewport({double(width()), double(height())}, content_.crop.has_value()), displayScale_);
}

void PhotoCanvas::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs at every show, as the native window may not have existed earlier or may be a different
    // one now.
    followScreen();
    if (!shown_) {
        shown_ = true;
        const double scale = devicePixelRatioF();
        if (scale != displayScale_) {
            // Content set before the canvas was on a screen went to the
            // zoom surface at the old scale.
            displayScale_ = scale;
            // The mode stays the same in this call, so it passes on the new scale without touching
            // the focus or reporting. With a crop open it is skipped; the setContent that ends the
            // crop carries the scale over.
            if (!content_.image.isNull() && !content_.crop)
                setContent(content_);
        }
        // Remembered so that a resize event with this same size does not report a second time.
        reported_ = SizeD{double(width()), double(height())};
        report();
    }
}

// Follows the native window from screen to screen. window_ holds the handle already connected, so
// repeated shows of the same window do not add a second connection.
void PhotoCanvas::followScreen()
{
    QWindow* handle = window()->windowHandle();
    if (!handle || handle == window_)
        return;
    window_ = handle;
    connect(handle, &QWindow::screenChanged, this, [this] {
        const double scale = devicePixelRatioF();
        if (scale == displayScale_)
            return;
        displayScale_ = scale;
        if (!content_.image.isNull() && !content_.crop)
            setContent(content_);
        // Needed here because setContent reports only on a mode change, and this is a change of
        // scale alone.
        report();
    });
}

void PhotoCanvas::resizeEvent(QResizeEvent*)
{
    // The children are placed by hand and not by a layout, so each resize has to arrange them,
    // even before the first show.
    arrange();
    const SizeD size{double(width()), double(height())};
    if (shown_ && reported_ != size) {
        reported_ = size;
        report();
    }
}

void PhotoCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), EditorTheme::workspace());
}

void PhotoCanvas::updateAccessibleName()
{
    if (content_.crop)
        setAccessibleName(QStringLiteral(
            "Crop photograph. Drag the frame to move it, or drag a corner to resize. Return finishes."));
    else if (content_.comparison)
        setAccessibleName(QStringLiteral("Photo comparison. Original on the left, edited on the right."));
    else
        setAccessibleName(QStringLiteral("Edited photograph"));
}

// ---- Keys.

void PhotoCanvas::keyPressEvent(QKeyEvent* event)
{
    // Guards every use of content_.crop below: it is true only when a crop is present.
    const bool focused = hasFocus() && content_.crop.has_value();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Without a finish handler the key falls through to the end and is ignored like any other.
        if (focused && content_.crop->finish) {
            content_.crop->finish();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (focused) {
            if (!content_.crop->image.isNull()) {
                // One source pixel is passed as a fraction of the photograph: at 4000 pixels wide
                // a step is 1 / 4000 = 0.00025. The floor of 1 prevents a division by zero.
                const double w = std::max(content_.crop->pixelSize.width, 1.0);
                const double h = std::max(content_.crop->pixelSize.height, 1.0);
                switch (event->key()) {
                case Qt::Key_Left:
                    nudge(-1 / w, 0);
                    break;
                case Qt::Key_Right:
                    nudge(1 / w, 0);
                    break;
                case Qt::Key_Up:
                    nudge(0, -1 / h);
                    break;
                default:
                    nudge(0, 1 / h);
                    break;
                }
            }
            // Arrows are consumed even when the crop has no image yet, so they do not travel on to
            // a parent widget.
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    event->ignore();
    QWidget::keyPressEvent(event);
}

// Makes each key press a complete begin, update, end sequence. The crop must be present, which
// keyPressEvent has checked. The moved frame is not stored here: the next press starts from
// whatever frame setContent last delivered.
void PhotoCanvas::nudge(double dx, double dy)
{
    const CropCanvasConfiguration& crop = *content_.crop;
    if (crop.begin)
        crop.begin();
    if (crop.update)
        crop.update(CropInteractionGeometry::moved(crop.frame, {dx, dy}, crop.pixelSize));
    if (crop.end)
        crop.end();
}

// ---- Drops.

namespace {

// The first URL of a drag, when it names a local file.
std::optional<std::filesystem::path> firstFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    // Only the front URL counts, so a web link followed by a local file yields nothing.
    if (urls.isEmpty() || !urls.front().isLocalFile())
        return std::nullopt;
    return std::filesystem::path(urls.front().toLocalFile().toStdString());
}

} // namespace

void PhotoCanvas::setDropTarget(bool on)
{
    // Kept as state as well, so that arrange() leaves the outline showing if the canvas is resized
    // during a drag.
    dropTarget_ = on;
    highlight_->setVisible(on);
    highlight_->raise();
}

void PhotoCanvas::dragEnterEvent(QDragEnterEvent* event)
{
    if (firstFile(event->mimeData())) {
        event->acceptProposedAction();
        setDropTarget(true);
    } else {
        event->ignore();
    }
}

void PhotoCanvas::dragMoveEvent(QDragMoveEvent* event)
{
    if (firstFile(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PhotoCanvas::dragLeaveEvent(QDragLeaveEvent*)
{
    setDropTarget(false);
}

void PhotoCanvas::dropEvent(QDropEvent* event)
{
    // Cleared before anything else, because Qt sends no leave event after a drop and the refusal
    // below returns early.
    setDropTarget(false);
    const auto file = firstFile(event->mimeData());
    if (!file) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The host hears of it from the event loop, not inside the drop.
    QMetaObject::invokeMethod(
        this,
        [this, path = *file] {
            // The path was copied into the closure, since the event's data does not outlive the
            // drop. With the canvas as context, the queued call is discarded if the canvas is
            // destroyed first.
            if (callbacks_.drop)
                callbacks_.drop(path);
        },
        Qt::QueuedConnection);
}

} // namespace orvel
