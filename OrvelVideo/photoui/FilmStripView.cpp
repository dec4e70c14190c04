/*
 * Draws the film strip as one custom-painted scroll area and puts a header with counters and step
 * buttons above it. Tile positions are never stored: painting, hit testing and the busy indicator
 * derive them from the index, the fixed pitch and the scroll value. Scrolling, resizing and
 * changes of the series pass the nearby tiles to a tracker, whose callbacks request or withdraw
 * thumbnails and previews. Clicks and keys only call the model, and its signals bring the new
 * state back to the strip and the header.
 */
#include "OrvelVideo/photoui/FilmStripView.h"

#include "OrvelVideo/editorkit/BusyIndicator.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/FileReveal.h"
#include "OrvelVideo/editorkit/PhotoThumbnail.h"
#include "OrvelVideo/editorkit/VideoWidgets.h"
#include "OrvelVideo/photomodel/EditorModel.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace orvel {

namespace fs = std::filesystem;

namespace {

QString lastComponent(const fs::path& url)
{
    return QString::fromStdString(url.filename().string());
}

QColor whiteLevel(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace

// The first tracker callback asks for a tile's thumbnail and its "strip" preview. The second
// withdraws both requests and drops the scaled copy, so the two must stay matched.
FilmStripArea::FilmStripArea(EditorModel& model, LibraryModel& library, PhotoPreviewStore& previews,
                             QWidget* parent)
    : QAbstractScrollArea(parent), model_(model), library_(library), previews_(previews),
      tracker_(
          [this](const std::string&, const fs::path& url) {
              library_.requestThumbnail(url);
              previews_.request(url, "strip", false);
          },
          [this](const std::string& id, const fs::path& url) {
              library_.cancelThumbnailRequest(id);
              previews_.release(url, "strip");
              scaled_.erase(id);
          })
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // One scroll step moves by one tile and its gap, 96 pixels.
    horizontalScrollBar()->setSingleStep(pitch);
    viewport()->setAutoFillBackground(false);
    setAccessibleName(QStringLiteral("Film Strip"));
    busy_ = new BusyIndicator(20, viewport());
    busy_->hide();

    connect(&library_, &LibraryModel::thumbnailsChanged, viewport(), qOverload<>(&QWidget::update));
    previews_.whenImageChanged(viewport(), [view = viewport()] { view->update(); });
    connect(&model_, &EditorModel::filmStripURLsChanged, this, &FilmStripArea::seriesChanged);
    connect(&model_, &EditorModel::editedImageIDsChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&model_, &EditorModel::pendingImageIDChanged, this, [this] {
        placeBusy();
        viewport()->update();
    });
    // The strip scrolls before the indicator is placed, because placeBusy() works from the scroll
    // value.
    connect(&model_, &EditorModel::activeImageIDChanged, this, [this] {
        if (const auto index = model_.activeFilmStripIndex())
            centre(int(*index));
        placeBusy();
        viewport()->update();
    });
    updateScrollRange();
}

FilmStripArea::~FilmStripArea()
{
    // The release callback uses scaled_, which is declared after tracker_ and therefore destroyed
    // before it. Clearing here lets go of the demand while every member still exists.
    tracker_.clear();
}

// Centres picture and name together in the viewport, but never closer to the top than the padding.
// With a 12 pixel font height the tile takes 75 + 3 + 12 = 90: a viewport of 110 gives 10, and one
// of 96 gives 3, raised to 6.
int FilmStripArea::tileTop() const
{
    const int height = pictureHeight + nameGap + QFontMetrics(systemFont(9)).height();
    return std::max(padding, (viewport()->height() - height) / 2);
}

QRect FilmStripArea::pictureRect(int index) const
{
    // Tile 3 with the bar at 100 starts at 6 + 3 * 96 - 100 = 194.
    const int x = padding + index * pitch - horizontalScrollBar()->value();
    return {x, tileTop(), tileWidth, pictureHeight};
}

// The inverse of pictureRect(), with the name below the picture counted as part of the tile. With
// the bar at 100, x = 195 becomes 289, which is 1 pixel into tile 3; x = 190 becomes 284, 92
// pixels into tile 2's pitch and so in the gap, giving -1.
int FilmStripArea::indexAt(const QPoint& position) const
{
    const int x = position.x() + horizontalScrollBar()->value() - padding;
    // The negative test is needed: -1 % 96 is -1 and -1 / 96 is 0, so a point in the left padding
    // would otherwise count as tile 0.
    if (x < 0 || x % pitch >= tileWidth)
        return -1;
    const int index = x / pitch;
    if (index >= int(model_.filmStripURLs().size()))
        return -1;
    const int top = tileTop();
    const int bottom = top + pictureHeight + nameGap + QFontMetrics(systemFont(9)).height();
    return position.y() >= top && position.y() < bottom ? index : -1;
}

void FilmStripArea::updateScrollRange()
{
    const int count = int(model_.filmStripURLs().size());
    // Three tiles need 12 + 270 + 12 = 294 pixels, as there is one gap fewer than tiles. An empty
    // series has no content, not even padding.
    const int content = count == 0 ? 0 : 2 * padding + count * tileWidth + (count - 1) * spacing;
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, content - viewport()->width()));
}

void FilmStripArea::centre(int index)
{
    const int middle = padding + index * pitch + tileWidth / 2;
    // The scroll bar clamps the value to its range, so tiles near either end stay off centre. Tile
    // 3 in a viewport of 400 asks for 339 - 200 = 139.
    horizontalScrollBar()->setValue(middle - viewport()->width() / 2);
}

void FilmStripArea::seriesChanged()
{
    // The range comes first because the next two calls read the scroll value, which a shorter
    // series may have clamped. They are called here as well because scrollContentsBy() does not
    // run when the value stays the same.
    updateScrollRange();
    updateDemand();
    placeBusy();
    viewport()->update();
}

void FilmStripArea::updateDemand()
{
    // A hidden strip holds no demand; showEvent() brings it back.
    if (!isVisible()) {
        tracker_.clear();
        return;
    }
    const auto& urls = model_.filmStripURLs();
    // The last argument is one pitch here and 0 in paintEvent(), so demand reaches beyond the
    // tiles being painted and a picture can be requested before it scrolls in.
    const auto [first, end] =
        VisibilityTracker<fs::path>::range(horizontalScrollBar()->value(), viewport()->width(), padding, pitch,
                                           tileWidth, urls.size(), pitch);
    VisibilityTracker<fs::path>::Items items;
    items.reserve(end - first);
    for (std::size_t i = first; i < end; ++i)
        items.emplace_back(EditorModel::imageID(urls[i]), urls[i]);
    tracker_.update(items);
}

// Puts the indicator on the tile of the photograph that is being opened. It is hidden when nothing
// is pending or the pending image is not in the series. As a child widget it does not follow the
// painted tiles, so whatever moves them must call this again.
void FilmStripArea::placeBusy()
{
    const auto& pending = model_.pendingImageID();
    const auto& urls = model_.filmStripURLs();
    int index = -1;
    if (pending) {
        for (std::size_t i = 0; i < urls.size(); ++i) {
            if (EditorModel::imageID(urls[i]) == *pending) {
                index = int(i);
                break;
            }
        }
    }
    if (index < 0) {
        setVisibleIfChanged(busy_, false);
        return;
    }
    const QRect picture = pictureRect(index);
    busy_->move(picture.center() - QPoint(busy_->width() / 2, busy_->height() / 2));
    setVisibleIfChanged(busy_, true);
}

// Keeps one scaled copy per tile so that repaints don't rescale. The copy is remade when the
// source's cache key changes, for example when a preview replaces the thumbnail, or when the pixel
// size does. The reference points into scaled_ and lasts until that entry is erased.
const QImage& FilmStripArea::scaledPicture(const std::string& id, const QImage& source, QSize size)
{
    Scaled& entry = scaled_[id];
    // Scaled in device pixels to stay sharp: 90 x 75 at a ratio of 2 becomes 180 x 150.
    const QSize pixels = size * devicePixelRatioF();
    // A new entry has an invalid size, so its first use takes this branch.
    if (entry.source != source.cacheKey() || entry.size != pixels) {
        entry.source = source.cacheKey();
        entry.size = pixels;
        // The picture covers the tile and may overhang it: a 3:2 source comes out about 112 wide
        // at a height of 75, and paintEvent() clips the rest.
        entry.image = source.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        entry.image.setDevicePixelRatio(devicePixelRatioF());
    }
    return entry.image;
}

void FilmStripArea::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& urls = model_.filmStripURLs();
    const auto [first, end] = VisibilityTracker<fs::path>::range(
        horizontalScrollBar()->value(), viewport()->width(), padding, pitch, tileWidth, urls.size(), 0);
    const auto& active = model_.activeImageID();
    const auto& pending = model_.pendingImageID();
    const QFont nameFont = systemFont(9);
    const QFontMetrics metrics(nameFont);
    for (std::size_t i = first; i < end; ++i) {
        const fs::path& url = urls[i];
        const std::string id = EditorModel::imageID(url);
        const bool isActive = active == id;
        const bool isPending = pending == id;
        const QRect picture = pictureRect(int(i));

        QPainterPath shape;
        shape.addRoundedRect(QRectF(picture), 4, 4);
        // The clip rounds the corners of the picture and the badge. It is undone before the border
        // is drawn, since the border straddles the shape's edge and its outer half would be cut
        // off.
        painter.save();
        painter.setClipPath(shape);
        painter.fillRect(picture, Qt::black);
        const QImage* image = nullptr;
        // The preview wins over the library thumbnail. An entry holding a null image counts as
        // absent and falls through to the next choice.
        if (auto it = previews_.images().find(id); it != previews_.images().end() && !it->second.isNull())
            image = &it->second;
        else if (auto th = library_.thumbnails().find(id); th != library_.thumbnails().end() && !th->second.isNull())
            image = &th->second;
        if (image) {
            const QImage& scaled = scaledPicture(id, *image, picture.size());
            // Dividing by the pixel ratio turns the copy's size back into the logical units of the
            // tile.
            const QRectF drawn = PhotoThumbnail::imageRect(QSizeF(scaled.size()) / scaled.devicePixelRatio(),
                                                           QRectF(picture), PhotoThumbnail::ContentMode::fill, 0);
            painter.drawImage(drawn, scaled);
        } else {
            // A file the library could not read is marked as such.
            const bool unreadable = library_.unreadableItems().contains(id);
            EditorTheme::drawSymbol(painter, QRectF(picture),
                                    unreadable ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("photo"),
                                    whiteLevel(0.5), 22);
        }
        if (model_.editedImageIDs().contains(id)) {
            // QRect::right() and bottom() are the last pixels inside, hence the + 1. The badge is
            // 22 x 20 and sits 3 pixels in from the lower right corner.
            const QRectF mark(picture.right() + 1 - 3 - 22, picture.bottom() + 1 - 3 - 20, 22, 20);
            QPainterPath badge;
            badge.addRoundedRect(mark, 3, 3);
            painter.fillPath(badge, QColor(0, 0, 0, 178));
            EditorTheme::drawSymbol(painter, mark.adjusted(3, 3, -3, -3), QStringLiteral("slider.horizontal.3"),
                                    EditorTheme::primary(), 12);
        }
        painter.restore();
        if (isActive || isPending) {
            // White wins when a tile is both open and pending.
            painter.setPen(QPen(isActive ? QColor(Qt::white) : whiteLevel(0.6), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(shape);
        }
        const QRect name(picture.left(), picture.bottom() + 1 + nameGap, tileWidth, metrics.height());
        painter.setFont(nameFont);
        painter.setPen(isActive ? QColor(Qt::white) : whiteLevel(0.7));
        // Eliding in the middle keeps the start of the name and its extension readable.
        painter.drawText(name, Qt::AlignHCenter | Qt::AlignVCenter,
                         metrics.elidedText(lastComponent(url), Qt::ElideMiddle, tileWidth));
    }
}

void FilmStripArea::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    updateDemand();
    placeBusy();
}

// The tiles are painted at an offset, so no contents need moving here; demand, the indicator and
// the picture all follow the new value.
void FilmStripArea::scrollContentsBy(int, int)
{
    updateDemand();
    placeBusy();
    viewport()->update();
}

void FilmStripArea::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    updateDemand();
}

void FilmStripArea::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    // Clears directly instead of through updateDemand(): a minimised window sends a hide event
    // while isVisible() is still true.
    tracker_.clear();
}

void FilmStripArea::mousePressEvent(QMouseEvent* event)
{
    const int index = indexAt(event->position().toPoint());
    // Other buttons, and presses in the gaps, go to the base class and leave the selection alone.
    if (event->button() != Qt::LeftButton || index < 0)
        return QAbstractScrollArea::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    model_.selectFilmStripImage(model_.filmStripURLs()[std::size_t(index)]);
}

void FilmStripArea::keyPressEvent(QKeyEvent* event)
{
    // Combinations with Control, Alt or Meta are passed on; Shift does not stop the arrow keys
    // from working.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return QAbstractScrollArea::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Left:
        model_.nextFilmStripImage(-1);
        return;
    case Qt::Key_Right:
        model_.nextFilmStripImage(1);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Swallowed, so the base class does not treat them as vertical scrolling.
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

QMenu* FilmStripArea::tileMenu(int index, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // Copied by value because the actions run later, when the series may have changed and the
    // index may mean another photograph. at() throws for an index outside the series.
    const fs::path url = model_.filmStripURLs().at(std::size_t(index));
    const bool active = model_.activeImageID() == EditorModel::imageID(url);
    EditorModel* model = &model_;
    menu->addAction(QStringLiteral("Edit Image"), menu, [model, url] { model->selectFilmStripImage(url); });
    if (active)
        menu->addAction(QStringLiteral("Copy Edits"), menu, [model] { model->copyCurrentEdits(); });
    // Whether there are edits to paste is read once, when the menu is built.
    menu->addAction(QStringLiteral("Paste Edits"), menu, [model, url] { model->pasteImageEdits({url}); })
        ->setEnabled(model_.hasCopiedEdits());
    menu->addAction(QStringLiteral("Clear Edits"), menu, [model, url] { model->clearImageEdits({url}); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Export Image\u2026"), menu, [model, url] { model->exportImages({url}); });
    menu->addAction(QStringLiteral("Show in File Manager"), menu, [url] { showInFileManager({url}); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Remove from Film Strip"), menu,
                    [model, url] { model->removeFilmStripImage(url); });
    return menu;
}

void FilmStripArea::contextMenuEvent(QContextMenuEvent* event)
{
    const int index = indexAt(viewport()->mapFrom(this, event->pos()));
    if (index < 0)
        return;
    QMenu* menu = tileMenu(index, this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QString FilmStripArea::tileHelp(int index) const
{
    const fs::path& url = model_.filmStripURLs()[std::size_t(index)];
    const auto& unreadable = library_.unreadableItems();
    const auto it = unreadable.find(EditorModel::imageID(url));
    if (it == unreadable.end())
        return lastComponent(url);
    return lastComponent(url) + QStringLiteral("\nCannot read: ") + QString::fromStdString(it->second);
}

bool FilmStripArea::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = indexAt(help->pos());
        if (index >= 0)
            QToolTip::showText(help->globalPos(), tileHelp(index), viewport());
        else
            QToolTip::hideText();
        // Handled in both cases; over a gap the previous tile's tip is taken down.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

FilmStripView::FilmStripView(EditorModel& model, LibraryModel& library, PhotoPreviewStore& previews,
                             QWidget* parent)
    : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("filmStrip"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new RoundedPanel(whiteLevel(55.0 / 255), 0);
    header->setFixedHeight(headerHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Film Strip"));
    title->setFont(systemFont(12, QFont::Medium));
    count_ = new QLabel;
    count_->setFont(systemFont(10));
    count_->setStyleSheet(QStringLiteral("color: rgb(178,178,178)"));
    index_ = new QLabel;
    QFont digits = EditorTheme::font(10);
    index_->setFont(digits);
    index_->setStyleSheet(QStringLiteral("color: rgb(178,178,178)"));
    auto chevron = [](const QString& symbol, const QString& label) {
        auto* button = new QToolButton;
        button->setAutoRaise(true);
        button->setIcon(EditorTheme::icon(symbol));
        button->setIconSize({14, 14});
        button->setAccessibleName(label);
        // Clicking a chevron leaves the keyboard focus where it is, so the strip's arrow keys go
        // on working.
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    previous_ = chevron(QStringLiteral("chevron.left"), QStringLiteral("Previous image in Film Strip"));
    next_ = chevron(QStringLiteral("chevron.right"), QStringLiteral("Next image in Film Strip"));
    connect(previous_, &QAbstractButton::clicked, this, [this] { model_.nextFilmStripImage(-1); });
    connect(next_, &QAbstractButton::clicked, this, [this] { model_.nextFilmStripImage(1); });
    row->addWidget(title);
    row->addWidget(count_);
    row->addStretch(1);
    row->addWidget(index_);
    row->addWidget(previous_);
    row->addWidget(next_);
    column->addWidget(header);

    strip_ = new FilmStripArea(model, library, previews);
    column->addWidget(strip_, 1);

    // The header depends on just these two facts, the series and the open photograph.
    for (auto signal : {&EditorModel::filmStripURLsChanged, &EditorModel::activeImageIDChanged})
        connect(&model_, signal, this, &FilmStripView::refresh);
    refresh();
}

void FilmStripView::refresh()
{
    const std::size_t count = model_.filmStripURLs().size();
    setTextIfChanged(count_, QStringLiteral("%1 images").arg(count));
    const auto active = model_.activeFilmStripIndex();
    // Shown counting from one: index 2 of 10 reads "3 / 10". Without an open photograph the text
    // is empty and the label hidden.
    setTextIfChanged(index_, active ? QStringLiteral("%1 / %2").arg(*active + 1).arg(count) : QString());
    setVisibleIfChanged(index_, active.has_value());
    setEnabledIfChanged(previous_, active.has_value() && *active > 0);
    // With nothing open the position counts as 0, so the next button needs at least two images. At
    // index 9 of 10 the test is 10 < 10 and the button is off.
    const std::size_t position = active.value_or(0);
    setEnabledIfChanged(next_, count > 0 && position + 1 < count);
}

void FilmStripView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 9, 9);
    painter.fillPath(shape, whiteLevel(28.0 / 255));
}

} // namespace orvel
