/*
 * Shows the rows of a folder tree model inside a scroll area while keeping widgets only for those
 * near the view. A change of the rows or of the current folder goes through rebuild, which
 * discards the widgets in live_; placeRows then fills in the range needed, and does so again on
 * scrolling, showing and resizing. It leaves existing widgets as they are, so new row contents
 * need rebuild to appear. Revealing the current folder is a separate request that stays pending
 * until its row exists, and its scroll target then waits for the scroll range to reach it.
 */
#include "OrvelVideo/libraryui/FilesFolderTree.h"

#include "OrvelVideo/editorkit/BusyIndicator.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/FileReveal.h"
#include "OrvelVideo/libraryui/FilesStyle.h"
#include "OrvelVideo/sharedmodel/FolderTreeModel.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace orvel {

namespace {

// The disclosure chevron: invisible and disabled when the row cannot expand,
// but always 15 × 26.
class DisclosureButton final : public QAbstractButton {
public:
    DisclosureButton(const FolderTreeRow& row, QWidget* parent) : QAbstractButton(parent), row_(row)
    {
        // The size is fixed even when nothing is painted, so folder names at the same depth line
        // up whether or not they can expand.
        setFixedSize(15, FilesFolderTree::rowHeight);
        setEnabled(row.canExpand);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QString::fromStdString((row.expanded ? "Collapse " : "Expand ") + row.node.name));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!row_.canExpand)
            return;
        QPainter painter(this);
        EditorTheme::drawSymbol(
            painter, rect(), row_.expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
            FilesStyle::secondary(), 8);
    }

private:
    // A copy, because the button may still exist for a moment after the model has replaced its
    // rows.
    FolderTreeRow row_;
};

// The folder's symbol and name, the whole row clickable.
class FolderButton final : public QAbstractButton {
public:
    FolderButton(const FolderTreeRow& row, QWidget* parent) : QAbstractButton(parent), row_(row)
    {
        setFixedHeight(FilesFolderTree::rowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::NoFocus);
        setText(QString::fromStdString(row.node.name));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The stretch pushes the busy indicator to the right edge; the symbol and name are painted
        // by hand and take no part in the layout.
        layout->addStretch();
        if (row.loading) {
            auto* busy = new BusyIndicator(12, this);
            busy->setObjectName("loading");
            layout->addWidget(busy, 0, Qt::AlignVCenter);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        EditorTheme::drawSymbol(painter, QRectF(0, 0, 14, height()),
                                row_.depth == 0 ? QStringLiteral("internaldrive") : QStringLiteral("folder"),
                                FilesStyle::secondary(), 11);
        painter.setPen(FilesStyle::text());
        const int left = 14 + 7;
        // The 18 pixels cover the 12 of the busy indicator and a gap of 6. A button 200 wide
        // leaves 179 for the name, or 161 while loading, and longer names are shortened in the
        // middle.
        const int available = width() - left - (row_.loading ? 18 : 0);
        painter.drawText(QRect(left, 0, available, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, available));
    }

private:
    FolderTreeRow row_;
};

// One row: insets, highlight and menu.
class TreeRow final : public QWidget {
public:
    // The row keeps its index rather than its data for the menu. That holds because rebuild
    // replaces the widgets whenever the model reports changed rows.
    TreeRow(FilesFolderTree& tree, int index, const FolderTreeRow& row, bool current)
        : QWidget(&tree), tree_(tree), index_(index), current_(current)
    {
        setToolTip(QString::fromStdString(row.node.url.string()));
        setProperty("rowID", QString::fromStdString(row.id()));
        setProperty("highlighted", current);
        setFixedHeight(FilesFolderTree::rowHeight);
        auto* layout = new QHBoxLayout(this);
        // A row at depth 2 starts 2 × 12 + 5 = 29 pixels in.
        layout->setContentsMargins(FilesFolderTree::leadingInset(row.depth), 0, 8, 0);
        layout->setSpacing(4);
        disclosure = new DisclosureButton(row, this);
        folder = new FolderButton(row, this);
        layout->addWidget(disclosure);
        layout->addWidget(folder);
    }

    DisclosureButton* disclosure;
    FolderButton* folder;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!current_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(path, QColor(255, 255, 255, 20));
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // popup returns at once, so the menu has to live on the heap and deletes itself on
        // closing. As a child of the row it also goes when the row is deleted.
        auto* menu = tree_.makeMenu(index_, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

private:
    FilesFolderTree& tree_;
    int index_;
    bool current_;
};

} // namespace

FilesFolderTree::FilesFolderTree(FolderTreeModel& tree, std::optional<std::filesystem::path> current,
                                 std::function<void(const std::filesystem::path&)> open,
                                 std::function<void(const std::filesystem::path&)> favorite,
                                 std::function<bool(const std::filesystem::path&)> isFavorite,
                                 QWidget* parent)
    : QWidget(parent), tree_(tree), current_(std::move(current)), open_(std::move(open)),
      favorite_(std::move(favorite)), isFavorite_(std::move(isFavorite))
{
    // The fixed vertical policy makes the height follow sizeHint, which counts all the rows, not
    // just those with widgets.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&tree_, &FolderTreeModel::rowsChanged, this, &FilesFolderTree::rebuild);
    // The first current folder is highlighted but not scrolled to, since only setCurrent sets
    // revealPending_.
    rebuild();
}

void FilesFolderTree::setCurrent(std::optional<std::filesystem::path> current)
{
    if (current == current_)
        return;
    current_ = std::move(current);
    // Set before rebuild, which ends in revealCurrent and may satisfy the request at once.
    // Clearing the current folder cancels it.
    revealPending_ = current_.has_value();
    rebuild();
}

// Scrolls to the current folder's row if it can be done now. The early returns before the pending
// flag is updated leave the request standing, and rebuild and showEvent try again, for instance
// once the model has listed the parent folder.
void FilesFolderTree::revealCurrent()
{
    if (!revealPending_ || !current_ || !isVisible())
        return;
    const auto& rows = tree_.rows();
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const FolderTreeRow& r) { return r.node.url == *current_; });
    if (row == rows.end())
        return;
    QScrollArea* area = nullptr;
    for (QWidget* up = parentWidget(); up && !area; up = up->parentWidget())
        area = qobject_cast<QScrollArea*>(up);
    if (!area || !area->widget())
        return;
    // scrollToTarget works on scrolling_, so that must be this area's bar before a target is set.
    followScrolling();
    // While folders are still being listed, rows may yet come in above it.
    revealPending_ = std::any_of(rows.begin(), rows.end(), [](const FolderTreeRow& r) { return r.loading; });
    // A row out of view comes to the middle of it, clear of the rows that
    // folders still being listed may add around it. The list may not have
    // grown to hold the rows just published yet, so a value beyond the scroll
    // range waits for the range (scrollToTarget).
    QScrollBar* bar = area->verticalScrollBar();
    // Computed from the row's index, as the row may have no widget yet, and expressed in the
    // coordinates of the scrolled content.
    const int top = mapTo(area->widget(), QPoint(0, int(row - rows.begin()) * rowHeight)).y();
    const int height = area->viewport()->height();
    // A row fully in view is left where it is, unless an earlier target is still waiting; then the
    // bar has not arrived yet and the target is worked out again.
    if (top >= bar->value() && top + rowHeight <= bar->value() + height && !scrollTarget_)
        return;
    // With the row at 1140 and a viewport 600 high, the target is 1140 + 13 - 300 = 853. Rows near
    // the top would give a negative value, hence the floor of 0.
    scrollTarget_ = std::max(0, top + rowHeight / 2 - height / 2);
    scrollToTarget();
}

void FilesFolderTree::scrollToTarget()
{
    if (!scrollTarget_ || !scrolling_)
        return;
    // The bar clamps the value to its range. With a target of 853 and a maximum of 500 it stops at
    // 500 and the target is kept; rangeChanged calls this again, and once the maximum reaches 853
    // the target is met and dropped.
    scrolling_->setValue(*scrollTarget_);
    if (scrolling_->value() == *scrollTarget_)
        scrollTarget_.reset();
}

QSize FilesFolderTree::sizeHint() const
{
    // Two hundred rows ask for 5200 pixels, so the scroll bar covers the whole tree although few
    // rows have widgets.
    return {margin * 2 + 100, int(tree_.rows().size()) * rowHeight};
}

QList<QWidget*> FilesFolderTree::rowWidgets() const
{
    // live_ is a map ordered by row index, which gives the widgets from top to bottom.
    QList<QWidget*> out;
    for (const auto& [index, widget] : live_)
        out << widget;
    return out;
}

void FilesFolderTree::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The tree may have been put into its scroll area only after construction, so the bar is
    // looked up again here. revealCurrent comes last because it refuses to act on a hidden tree.
    followScrolling();
    placeRows();
    revealCurrent();
}

void FilesFolderTree::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Widgets that stay need the new width by hand, as no layout manages them; placeRows sets the
    // geometry only of those it makes.
    for (const auto& [index, widget] : live_)
        widget->setGeometry(margin, index * rowHeight, width() - 2 * margin, rowHeight);
    placeRows();
}

void FilesFolderTree::followScrolling()
{
    QScrollArea* area = nullptr;
    for (QWidget* up = parentWidget(); up && !area; up = up->parentWidget())
        area = qobject_cast<QScrollArea*>(up);
    QScrollBar* bar = area ? area->verticalScrollBar() : nullptr;
    // Returning when the bar is unchanged keeps the signals from being connected twice. scrolling_
    // is a QPointer and turns null if the bar is destroyed.
    if (bar == scrolling_)
        return;
    if (scrolling_)
        disconnect(scrolling_, nullptr, this, nullptr);
    scrolling_ = bar;
    if (bar) {
        connect(bar, &QScrollBar::valueChanged, this, &FilesFolderTree::placeRows);
        connect(bar, &QScrollBar::rangeChanged, this, &FilesFolderTree::scrollToTarget);
    }
}

QMenu* FilesFolderTree::makeMenu(int row, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // An index outside the rows gives an empty menu, not a null pointer.
    if (row < 0 || row >= tree_.rows().size())
        return menu;
    // Copied into the actions, because the model's rows may change while the menu is open.
    const auto url = tree_.rows()[row].node.url;
    menu->addAction(QStringLiteral("Open Folder"), this, [this, url] { open_(url); });
    menu->addAction(isFavorite_(url) ? QStringLiteral("Remove from Favorites")
                                     : QStringLiteral("Add to Favorites"),
                    this, [this, url] { favorite_(url); });
    menu->addAction(QStringLiteral("Show in File Manager"), this, [url] { showInFileManager({url}); });
    return menu;
}

void FilesFolderTree::rebuild()
{
    // A row's own click may have led here: its widgets go once it returns.
    for (const auto& [index, widget] : live_) {
        // Deletion waits for the event loop, so the old widgets are hidden now or they would show
        // along with the new ones.
        widget->hide();
        widget->deleteLater();
    }
    live_.clear();
    // The number of rows may have changed, and with it sizeHint; the enclosing layout has to be
    // told.
    updateGeometry();
    placeRows();
    revealCurrent();
}

void FilesFolderTree::placeRows()
{
    const auto& rows = tree_.rows();
    const int count = int(rows.size());
    // The part in view; a tree not shown yet makes its first screenful.
    const QRect shown = visibleRegion().boundingRect();
    // If the visible part spans 1040 to 1639, rows 40 to 63 are in view and 30 to 73 get widgets.
    // Before the tree is shown the range is 0 to 19, cut to the number of rows. Without rows, last
    // is -1, so all widgets are dropped and none made.
    const int first = shown.isEmpty() ? 0 : std::max(0, shown.top() / rowHeight - spareRows);
    const int last = shown.isEmpty() ? std::min(count, 2 * spareRows) - 1
                                     : std::min(count - 1, shown.bottom() / rowHeight + spareRows);
    for (auto it = live_.begin(); it != live_.end();) {
        if (it->first < first || it->first > last) {
            it->second->hide();
            it->second->deleteLater();
            // erase returns the following entry, which keeps the iterator valid while entries are
            // removed.
            it = live_.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i <= last; ++i) {
        if (live_.contains(i))
            continue;
        const auto row = rows[i];
        auto* widget = new TreeRow(*this, i, row, current_ && *current_ == row.node.url);
        // The node is captured by value: toggling can change the rows and lead to rebuild while
        // this handler is still running.
        connect(widget->disclosure, &QAbstractButton::clicked, this, [this, node = row.node] {
            // The user moves on: the tree no longer follows the current folder.
            revealPending_ = false;
            scrollTarget_.reset();
            tree_.toggle(node);
        });
        connect(widget->folder, &QAbstractButton::clicked, this, [this, url = row.node.url] { open_(url); });
        widget->setGeometry(margin, i * rowHeight, width() - 2 * margin, rowHeight);
        widget->show();
        // Recorded under its index, so the next pass skips this row until it leaves the range or
        // rebuild clears the map.
        live_.emplace(i, widget);
    }
}

} // namespace orvel
