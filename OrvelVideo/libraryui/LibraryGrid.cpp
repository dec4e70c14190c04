/*
 * Lays out the model's visible items as rows of equal tiles, paints them into one viewport and
 * turns clicks and keys into model calls or callbacks. Layout, painting and hit testing use the
 * same size functions and the scroll bar's value, so what is drawn and what is hit agree.
 * Scrolling, resizing, showing and a new item list lead to updateLiveTiles(), which compares the
 * wanted rows with live_ and requests or withdraws pictures. Painting uses whatever pictures have
 * arrived by then and keeps prepared pixmaps; those made for an item are dropped when its tile
 * stops being live.
 */
#include "OrvelVideo/libraryui/LibraryGrid.h"

#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/PhotoThumbnail.h"
#include "OrvelVideo/library/LibraryModel.h"
#include "OrvelVideo/libraryui/FilesStyle.h"
#include "OrvelVideo/libraryui/FilesText.h"
#include "OrvelVideo/libraryui/LibraryGridAccessibility.h"
#include "OrvelVideo/photomodel/EditorServices.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace orvel {

namespace {

// The 8-pixel gaps between the rows are written out in tileHeight(), paintTile() and texts(), so a
// changed gap has to be changed in the three together.
constexpr int padding = 9;
constexpr int nameHeight = 16;
constexpr int lineHeight = 13;
constexpr int starSide = 18;
constexpr int starSpacing = 3;

// A tile's facts for a file that could not be read.
const QString cannotReadText = QStringLiteral("Cannot read");

QFont tileFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont f = QGuiApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

SelectionModifier selectionModifiers(Qt::KeyboardModifiers modifiers)
{
    SelectionModifier out = SelectionModifier::none;
    if (modifiers & Qt::ShiftModifier)
        out = out | SelectionModifier::shift;
    if (modifiers & Qt::ControlModifier)
        out = out | SelectionModifier::command;
    return out;
}

// The edited badge: a 10-point symbol padded 6, 7 points in from the
// preview's top trailing corner.
QRect badgeRect(const QRect& preview)
{
    return {preview.right() + 1 - 7 - 22, preview.top() + 7, 22, 22};
}

// The picture area is 4:3 inside the padding: a tile 227 wide leaves 209, and 209 * 3 / 4 is cut
// to 156. tileHeight() and chrome() repeat this integer sum and must agree with it, or the picture
// leaves its drawn area.
QRect previewRect(const QRect& tile)
{
    const int inner = tile.width() - 2 * padding;
    return {tile.left() + padding, tile.top() + padding, inner, inner * 3 / 4};
}

} // namespace

// Changed thumbnails, selection or ratings ask for a repaint alone. A new item list is passed on
// to assistive technology here, while the scroll range and the live tiles wait for itemsChanged().
LibraryGrid::LibraryGrid(LibraryModel& library, PhotoPreviewStore& previews, Callbacks callbacks,
                         QWidget* parent)
    : QAbstractScrollArea(parent), library_(library), previews_(previews), callbacks_(std::move(callbacks))
{
    installLibraryGridAccessibility();
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    connect(&library_, &LibraryModel::thumbnailsChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&library_, &LibraryModel::selectedIDsChanged, viewport(), qOverload<>(&QWidget::update));
    connect(&library_, &LibraryModel::ratingsChanged, viewport(), qOverload<>(&QWidget::update));
    // Assistive technology loses the photographs that leave the list at once,
    // whether or not the grid is shown.
    connect(&library_, &LibraryModel::visibleItemsChanged, this, [this] { libraryGridItemsChanged(*this); });
    previews_.whenImageChanged(viewport(), [view = viewport()] { view->update(); });
}

LibraryGrid::~LibraryGrid()
{
    // Accessibility is told while the grid is still whole; then the open requests are withdrawn.
    // After an earlier hide live_ is already empty.
    libraryGridDestroyed(*this);
    withdrawAll();
}

void LibraryGrid::setEditedIDs(std::set<std::string> ids)
{
    editedIDs_ = std::move(ids);
    viewport()->update();
}

int LibraryGrid::columnCount(int width)
{
    // Fits as many columns as can be 180 wide: n columns need 180n + 16(n - 1) + 44, which is 196n
    // + 28. A width of 1000 gives 972 / 196 = 4. Narrow widths still give one column, so callers
    // may divide by the result.
    return std::max(1, (width - 28) / 196);
}

int LibraryGrid::tileWidth(int width)
{
    const int columns = columnCount(width);
    // At width 1000 the 4 columns share 1000 - 44 - 48, which is 227 for each. The cap shows at
    // width 400, where one column could take 356 but gets 240.
    const int available = (width - 2 * sideMargin - columnSpacing * (columns - 1)) / columns;
    return std::max(1, std::min(maximumTileWidth, available));
}

int LibraryGrid::tileHeight(int tileWidth)
{
    // The parts other than the preview add up to 110, so a tile 227 wide is 156 + 110 = 266 high.
    // The result is at least 110, which keeps the row pitch that other methods divide by above
    // zero.
    const int inner = std::max(0, tileWidth - 2 * padding);
    const int preview = inner * 3 / 4;
    return padding + preview + 8 + nameHeight + 8 + lineHeight + 8 + lineHeight + 8 + starSide + padding;
}

QRect LibraryGrid::tileRect(int index) const
{
    const int width = viewport()->width();
    const int columns = columnCount(width);
    const int tw = tileWidth(width);
    const int th = tileHeight(tw);
    const int row = index / columns;
    const int column = index % columns;
    return {sideMargin + column * (tw + columnSpacing),
            topMargin + row * (th + rowSpacing) - verticalScrollBar()->value(), tw, th};
}

QRect LibraryGrid::starRect(int index, int star) const
{
    // Stars count from 1 and hang from the tile's bottom edge. QRect::bottom() is the last row of
    // pixels inside, hence the + 1. The steps match those in starRow(), so a click area lies on
    // its drawn star.
    const QRect tile = tileRect(index);
    return {tile.left() + padding + (star - 1) * (starSide + starSpacing),
            tile.bottom() + 1 - padding - starSide, starSide, starSide};
}

int LibraryGrid::indexAt(const QPoint& position) const
{
    const int count = static_cast<int>(library_.visibleItems().size());
    const int width = viewport()->width();
    const int columns = columnCount(width);
    const int tw = tileWidth(width);
    const int th = tileHeight(tw);
    const int y = position.y() + verticalScrollBar()->value() - topMargin;
    const int x = position.x() - sideMargin;
    // Turned away before dividing, because integer division cuts toward zero and would put a point
    // just inside the left margin into column 0.
    if (y < 0 || x < 0)
        return -1;
    const int row = y / (th + rowSpacing);
    const int column = x / (tw + columnSpacing);
    // Points in the gaps miss: with tiles 227 wide, x = 230 divides to column 0, but the remainder
    // 230 lies past the tile.
    if (column >= columns || y % (th + rowSpacing) >= th || x % (tw + columnSpacing) >= tw)
        return -1;
    const int index = row * columns + column;
    // The last row may be partly empty, so a place in the layout need not have an item.
    return index < count ? index : -1;
}

void LibraryGrid::updateScrollRange()
{
    const int count = static_cast<int>(library_.visibleItems().size());
    const int width = viewport()->width();
    const int columns = columnCount(width);
    const int th = tileHeight(tileWidth(width));
    // Rounds up to whole rows: 10 items in 4 columns take 3. With tiles 266 high the content is 4
    // + 798 + 36 + 24 = 862, so a viewport 600 high scrolls from 0 to 262.
    const int rows = (count + columns - 1) / columns;
    const int content = rows == 0 ? 0 : topMargin + rows * th + (rows - 1) * rowSpacing + bottomMargin;
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

// Works out which tiles should be live, then settles the difference with live_. Tiles that stay
// are left alone, so scrolling does not repeat their requests. A hidden grid wants nothing, so
// whatever is still live is withdrawn.
void LibraryGrid::updateLiveTiles()
{
    std::map<std::string, std::filesystem::path> wanted;
    const auto& items = library_.visibleItems();
    if (isVisible() && !items.empty()) {
        const int width = viewport()->width();
        const int columns = columnCount(width);
        const int pitch = tileHeight(tileWidth(width)) + rowSpacing;
        const int top = verticalScrollBar()->value() - topMargin;
        // At width 1000, height 600 and scroll 0, top is -4: firstRow is clamped from -1 to 0 and
        // lastRow is 596 / 284 + 1 = 3, so up to 16 items become live.
        const int firstRow = std::max(0, top / pitch - marginRows);
        const int lastRow = (top + viewport()->height()) / pitch + marginRows;
        const std::size_t first = static_cast<std::size_t>(firstRow) * static_cast<std::size_t>(columns);
        const std::size_t end =
            std::min(items.size(), static_cast<std::size_t>(lastRow + 1) * static_cast<std::size_t>(columns));
        for (std::size_t i = first; i < end; ++i)
            wanted.emplace(items[i].id(), items[i].url);
    }
    for (auto it = live_.begin(); it != live_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        // The path comes from live_, because the item may already have left the visible list. The
        // "files" name must be the one given to request(). The tile's pixmaps go too, so the
        // caches do not grow with scrolling.
        library_.cancelThumbnailRequest(it->first);
        previews_.release(it->second, "files");
        scaled_.erase(it->first);
        texts_.erase(it->first);
        it = live_.erase(it);
    }
    for (const auto& [id, url] : wanted) {
        if (live_.count(id))
            continue;
        live_.emplace(id, url);
        if (auto item = library_.item(url))
            library_.requestThumbnail(*item);
        previews_.request(url, "files", false);
    }
}

void LibraryGrid::activateTile(const std::string& id)
{
    const auto& items = library_.visibleItems();
    const auto it =
        std::find_if(items.begin(), items.end(), [&](const LibraryItem& item) { return item.id() == id; });
    if (it == items.end())
        return;
    // Copied first, so that the path holds whatever select() does to the visible list.
    const auto url = it->url;
    library_.select(id);
    if (callbacks_.edit)
        callbacks_.edit({url});
}

void LibraryGrid::pressStar(const std::string& id, int star)
{
    const auto& items = library_.visibleItems();
    const auto it =
        std::find_if(items.begin(), items.end(), [&](const LibraryItem& item) { return item.id() == id; });
    if (it == items.end() || star < 1 || star > 5)
        return;
    const auto url = it->url;
    // Pressing the current rating clears it: at 3, star 3 sets 0 and star 4 sets 4.
    // mousePressEvent() follows the same rule.
    library_.setRating(library_.rating(url) == star ? 0 : star, {url});
}

void LibraryGrid::withdrawAll()
{
    for (const auto& [id, url] : live_) {
        library_.cancelThumbnailRequest(id);
        previews_.release(url, "files");
    }
    // With live_ empty a repeated call does nothing, and updateLiveTiles() requests afresh when
    // the grid is next shown. chrome_ and stars_ stay, since they depend on no item.
    live_.clear();
    scaled_.clear();
    texts_.clear();
}

void LibraryGrid::itemsChanged()
{
    // The range comes first: a shorter list can pull the scroll value down, and the live rows are
    // worked out from that value.
    updateScrollRange();
    updateLiveTiles();
    viewport()->update();
}

void LibraryGrid::scrollToItem(const std::string& id)
{
    const auto& items = library_.visibleItems();
    const auto it =
        std::find_if(items.begin(), items.end(), [&](const LibraryItem& item) { return item.id() == id; });
    if (it == items.end())
        return;
    const QRect rect = tileRect(static_cast<int>(it - items.begin()));
    auto* bar = verticalScrollBar();
    // A tile already in view causes no movement. With the bar at 300 and the tile's top at -50,
    // the bar goes to 300 - 50 - 4 = 246, which leaves the top margin above the tile; moving down
    // leaves a row gap below it.
    if (rect.top() < 0)
        bar->setValue(bar->value() + rect.top() - topMargin);
    else if (rect.bottom() >= viewport()->height())
        bar->setValue(bar->value() + rect.bottom() + 1 - viewport()->height() + rowSpacing);
}

QString LibraryGrid::unreadableReason(const LibraryItem& item) const
{
    const auto& unreadable = library_.unreadableItems();
    const auto it = unreadable.find(item.id());
    return it == unreadable.end() ? QString() : QString::fromStdString(it->second);
}

QString LibraryGrid::dimensionsText(const LibraryItem& item) const
{
    const QString reason = unreadableReason(item);
    return reason.isEmpty() ? QString::fromStdString(item.dimensionsText()) : cannotReadText + ": " + reason;
}

QString LibraryGrid::helpText(const LibraryItem& item) const
{
    // The three values go in through one arg() call, so a file name that itself contains %2 is not
    // taken for a placeholder.
    return QStringLiteral("%1\n%2 · %3\nDouble-click to edit")
        .arg(QString::fromStdString(item.name), dimensionsText(item), fileByteCountText(item.byteCount));
}

// Draws from back to front, since the background pixmap covers the whole tile. A preview is taken
// before a thumbnail; with neither, or with a null image, the tile gives the reason the file is
// unreadable or else a photo symbol.
void LibraryGrid::paintTile(QPainter& painter, const LibraryItem& item, const QRect& rect)
{
    const bool selected = library_.selectedIDs().count(item.id()) > 0;
    painter.drawPixmap(rect.topLeft(), chrome(rect.size(), selected));
    const int inner = rect.width() - 2 * padding;
    const QRect preview = previewRect(rect);
    const QImage* image = nullptr;
    if (auto it = previews_.images().find(item.id()); it != previews_.images().end())
        image = &it->second;
    else if (auto thumb = library_.thumbnails().find(item.id()); thumb != library_.thumbnails().end())
        image = &thumb->second;
    if (image && !image->isNull()) {
        const QRectF target =
            PhotoThumbnail::imageRect(image->size(), preview, PhotoThumbnail::ContentMode::fit, 4);
        const QSize size = target.size().toSize();
        auto& scaled = scaled_[item.id()];
        // cacheKey() changes with the image's contents, so a preview that arrives after the
        // thumbnail replaces the scaled copy, as does a new tile size.
        if (scaled.source != image->cacheKey() || scaled.size != size) {
            // imageRect() has already fitted the picture to the area, so the aspect ratio needs no
            // second look. An empty size stores a null image, which is then not drawn.
            scaled = {image->cacheKey(), size,
                      size.isEmpty() ? QImage()
                                     : image->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)};
        }
        if (!scaled.image.isNull())
            painter.drawImage(target.topLeft(), scaled.image);
    } else if (const QString reason = unreadableReason(item); !reason.isEmpty()) {
        // A file that cannot be read says so in place of its picture.
        const int symbolSide = 30;
        const QFont font = tileFont(11);
        const int textHeight = QFontMetrics(font).height() * 2;
        const int top = preview.center().y() - (symbolSide + 6 + textHeight) / 2;
        EditorTheme::drawSymbol(painter, QRect(preview.left(), top, preview.width(), symbolSide),
                                QStringLiteral("exclamationmark.triangle"), FilesStyle::secondary(), 24);
        painter.setFont(font);
        painter.setPen(FilesStyle::secondary());
        QString line = reason;
        line[0] = line[0].toUpper();
        painter.drawText(QRect(preview.left() + 8, top + symbolSide + 6, preview.width() - 16, textHeight),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, line);
    } else
        EditorTheme::drawSymbol(painter, preview, QStringLiteral("photo"), FilesStyle::secondary(), 30);
    if (editedIDs_.count(item.id())) {
        const QRect badge = badgeRect(preview);
        QPainterPath badgeShape;
        badgeShape.addRoundedRect(badge, 4, 4);
        painter.fillPath(badgeShape, QColor(0, 0, 0, 191));
        EditorTheme::drawSymbol(painter, badge, QStringLiteral("slider.horizontal.3"), FilesStyle::text(),
                                10);
    }

    painter.drawPixmap(preview.left(), preview.bottom() + 1 + 8, texts(item, inner));

    // The rating becomes an index into the six entries of stars_, so it is held to 0 to 5 first.
    const auto rating = static_cast<int>(std::clamp<std::int64_t>(library_.rating(item.url), 0, 5));
    painter.drawPixmap(rect.left() + padding, rect.bottom() + 1 - padding - starSide, starRow(rating));
}

const QPixmap& LibraryGrid::texts(const LibraryItem& item, int width)
{
    // Name, facts and date of a live tile, drawn again only when one of
    // them or the width changes.
    const QString dimensions =
        unreadableReason(item).isEmpty() ? QString::fromStdString(item.dimensionsText()) : cannotReadText;
    const QString date =
        item.modifiedDate ? mediumDateText(*item.modifiedDate) : QStringLiteral("Date unavailable");
    const QString signature =
        QStringLiteral("%1\n%2\n%3\n%4").arg(QString::fromStdString(item.name), dimensions, date).arg(width);
    // A new entry has an empty signature, which matches no real one, so it gets drawn. The
    // reference stays valid until the entry is erased, even if the map rehashes.
    auto& cached = texts_[item.id()];
    if (cached.signature == signature)
        return cached.pixmap;
    QPixmap pixmap(std::max(width, 1), nameHeight + 8 + lineHeight + 8 + lineHeight);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(FilesStyle::text());
    painter.setFont(tileFont(12, QFont::Medium));
    painter.drawText(
        QRect(0, 0, width, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
        painter.fontMetrics().elidedText(QString::fromStdString(item.name), Qt::ElideMiddle, width));
    int y = nameHeight + 8;
    painter.setFont(tileFont(10));
    painter.setPen(FilesStyle::secondary());
    const QRect facts(0, y, width, lineHeight);
    painter.drawText(facts, Qt::AlignLeft | Qt::AlignVCenter, dimensions);
    // mid(1) drops the dot, so ".jpeg" reads "JPEG"; without an extension nothing is drawn.
    painter.drawText(facts, Qt::AlignRight | Qt::AlignVCenter,
                     QString::fromStdString(item.url.extension().string()).mid(1).toUpper());
    y += lineHeight + 8;
    painter.drawText(QRect(0, y, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, date);
    painter.end();
    cached = {signature, pixmap};
    return cached.pixmap;
}

const QPixmap& LibraryGrid::chrome(const QSize& size, bool selected)
{
    // The tiles share one size at a time, so one pixmap per selection state is enough; a new tile
    // size replaces it on next use.
    auto& cached = chrome_[selected ? 1 : 0];
    if (cached.size() == size)
        return cached;
    // The tile's rounded background and border and its preview area, drawn
    // once per size: blitting them costs a fraction of filling the paths.
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The path is inset by 1 because the pen is centred on it: the 2-pixel selected border then
    // covers 0 to 2 and is not cut off at the edge.
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1, 1, -1, -1), 8, 8);
    QColor fill = selected ? FilesStyle::accent() : QColor(255, 255, 255);
    fill.setAlphaF(selected ? 0.16f : 0.025f);
    painter.fillPath(shape, fill);
    const QColor stroke = selected ? FilesStyle::accent() : QColor(255, 255, 255, 10);
    painter.setPen(QPen(stroke, selected ? 2 : 1));
    painter.drawPath(shape);
    const int inner = size.width() - 2 * padding;
    QPainterPath area;
    area.addRoundedRect(QRectF(padding, padding, inner, inner * 3 / 4), 5, 5);
    painter.fillPath(area, QColor(18, 18, 18));
    painter.end();
    cached = pixmap;
    return cached;
}

const QPixmap& LibraryGrid::starRow(int rating)
{
    // rating must be 0 to 5. The picture depends on nothing else, so it is drawn once and kept for
    // the grid's life.
    auto& cached = stars_[static_cast<std::size_t>(rating)];
    if (!cached.isNull())
        return cached;
    QPixmap pixmap(5 * starSide + 4 * starSpacing, starSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor empty = FilesStyle::secondary();
    empty.setAlphaF(0.6f);
    for (int s = 1; s <= 5; ++s) {
        const bool filled = s <= rating;
        EditorTheme::drawSymbol(painter, QRectF((s - 1) * (starSide + starSpacing), 0, starSide, starSide),
                                filled ? QStringLiteral("star.fill") : QStringLiteral("star"),
                                filled ? FilesStyle::text() : empty, 10);
    }
    painter.end();
    cached = pixmap;
    return cached;
}

// Fills the viewport before looking at the list, so an empty one shows plain background. The rows
// are found as in updateLiveTiles() but without the spare ones.
void LibraryGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(viewport()->rect(), FilesStyle::workspace());
    const auto& items = library_.visibleItems();
    if (items.empty())
        return;
    const int width = viewport()->width();
    const int columns = columnCount(width);
    const int pitch = tileHeight(tileWidth(width)) + rowSpacing;
    const int top = verticalScrollBar()->value() - topMargin;
    const int firstRow = std::max(0, top / pitch);
    const int lastRow = (top + viewport()->height()) / pitch;
    const std::size_t first = static_cast<std::size_t>(firstRow) * static_cast<std::size_t>(columns);
    const std::size_t end =
        std::min(items.size(), static_cast<std::size_t>(lastRow + 1) * static_cast<std::size_t>(columns));
    for (std::size_t i = first; i < end; ++i)
        paintTile(painter, items[i], tileRect(static_cast<int>(i)));
}

void LibraryGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The width sets the column count and tile size, so range and live rows are both out of date.
    // A new range can show or hide the scroll bar, which may change the viewport's width and bring
    // another resize.
    updateScrollRange();
    updateLiveTiles();
}

void LibraryGrid::scrollContentsBy(int, int)
{
    updateLiveTiles();
    viewport()->update();
}

void LibraryGrid::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // Qt already reports the widget as visible here, so updateLiveTiles() can make the requests
    // that a hidden grid does not.
    itemsChanged();
}

void LibraryGrid::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    withdrawAll();
}

void LibraryGrid::mousePressEvent(QMouseEvent* event)
{
    // Focus is taken before the hit test, so a click in a gap also readies the arrow keys while
    // the selection stays as it is.
    setFocus(Qt::MouseFocusReason);
    const int index = indexAt(event->position().toPoint());
    if (index < 0 || event->button() != Qt::LeftButton)
        return;
    const auto& item = library_.visibleItems()[static_cast<std::size_t>(index)];
    // Stars come before the tile, so a press on one rates the photograph without going on to
    // select().
    for (int s = 1; s <= 5; ++s) {
        if (starRect(index, s).contains(event->position().toPoint())) {
            library_.setRating(library_.rating(item.url) == s ? 0 : s, {item.url});
            return;
        }
    }
    library_.select(item.id(), selectionModifiers(event->modifiers()));
}

void LibraryGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int index = indexAt(event->position().toPoint());
    if (index < 0 || event->button() != Qt::LeftButton)
        return;
    const auto item = library_.visibleItems()[static_cast<std::size_t>(index)];
    // Qt sends this event in place of the second press of a quick pair. Returning on a star keeps
    // the rating the first press set and does not open the editor.
    for (int s = 1; s <= 5; ++s)
        if (starRect(index, s).contains(event->position().toPoint()))
            return;
    setFocus(Qt::MouseFocusReason);
    library_.select(item.id());
    if (callbacks_.edit)
        callbacks_.edit({item.url});
}

void LibraryGrid::contextMenuEvent(QContextMenuEvent* event)
{
    const int index = indexAt(viewport()->mapFrom(this, event->pos()));
    if (index < 0 || !callbacks_.contextMenu)
        return;
    // A copy, so that the item stays whole if the callback changes the visible list.
    const auto item = library_.visibleItems()[static_cast<std::size_t>(index)];
    callbacks_.contextMenu(item, event->globalPos());
}

bool LibraryGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = indexAt(help->pos());
        if (index >= 0) {
            const auto& item = library_.visibleItems()[static_cast<std::size_t>(index)];
            // Stars and badge lie inside the tile, so they are tested before its general help,
            // which would otherwise answer for them.
            for (int s = 1; s <= 5; ++s) {
                if (starRect(index, s).contains(help->pos())) {
                    QToolTip::showText(help->globalPos(),
                                       QStringLiteral("%1 %2; click again to clear")
                                           .arg(s)
                                           .arg(s == 1 ? QStringLiteral("star") : QStringLiteral("stars")),
                                       viewport());
                    return true;
                }
            }
            if (editedIDs_.count(item.id()) && badgeRect(previewRect(tileRect(index))).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), QStringLiteral("This photograph has edits"), viewport());
                return true;
            }
            QToolTip::showText(help->globalPos(), helpText(item), viewport());
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// Keys handled here are accepted; the rest go to the base class, which scrolls on Page Up and Page
// Down. Return, Delete and the digits need a selection and are passed on without one.
void LibraryGrid::keyPressEvent(QKeyEvent* event)
{
    const auto modifiers = event->modifiers();
    const bool extending = modifiers & Qt::ShiftModifier;
    const int columns = this->columns();
    std::int64_t step = 0;
    switch (event->key()) {
    case Qt::Key_Up:
        step = -columns;
        break;
    case Qt::Key_Down:
        step = columns;
        break;
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Right:
        step = 1;
        break;
    default:
        break;
    }
    if (step != 0) {
        // With 4 columns, Down is a step of 4 and so aims at the same column one row below.
        library_.moveSelection(step, std::nullopt, extending);
        if (auto focused = library_.focusedID())
            scrollToItem(*focused);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        library_.clearSelection();
        event->accept();
        return;
    }
    if ((modifiers & Qt::ControlModifier) && event->key() == Qt::Key_A) {
        library_.selectAll();
        event->accept();
        return;
    }
    const auto selected = library_.selectedURLs();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !selected.empty()) {
        if (callbacks_.edit)
            callbacks_.edit(selected);
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) && !selected.empty()) {
        // While trashing is under way the key is still accepted, but no second request is sent.
        if (!library_.isTrashing() && callbacks_.trash)
            callbacks_.trash(selected);
        event->accept();
        return;
    }
    const QString text = event->text();
    // Needs no modifier at all, so Ctrl+3 is not a rating. 0 clears the rating, and 6 to 9 are
    // passed on.
    if (modifiers == Qt::NoModifier && text.size() == 1 && text[0] >= QLatin1Char('0') &&
        text[0] <= QLatin1Char('5') && !selected.empty()) {
        library_.setRating(text[0].unicode() - '0', selected);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

} // namespace orvel
