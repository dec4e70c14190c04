/*
 * Shows the folder tree as a painted list with its own mouse and keyboard handling, framed by a
 * header, a toolbar and a footer. On each rowsChanged signal the tree's rows are taken into a flat
 * list model, which the delegate, the input handlers and the accessibility methods all read
 * through rowAt. A press, Return or an accessibility action either toggles a folder in the tree
 * model or opens it through VideoModel. The list changes no row itself: what it shows follows from
 * rowsChanged and folderURLChanged.
 */
#include "OrvelVideo/videoui/VideoFolderSidebar.h"

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/VideoWidgets.h"
#include "OrvelVideo/sharedmodel/FolderTreeModel.h"
#include "OrvelVideo/videomodel/VideoModel.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvel {

// The rows of the folder tree, as the list shows them.
class FolderRowsModel : public QAbstractListModel {
public:
    // Read directly by the list, but replaced only in reset(), which tells the view about the
    // change.
    QList<FolderTreeRow> rows;

    // The list is flat: a row has no child rows, and a folder's depth is only an indent when it is
    // painted.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rows.size())
            return {};
        const FolderTreeRow& row = rows[index.row()];
        // Painting does not use this role. It serves the base view, whose type-to-find search
        // matches on the display text.
        if (role == Qt::DisplayRole)
            return QString::fromStdString(row.node.name);
        return {};
    }
    // Takes over the new rows with as little disturbance to the view as possible: nothing for
    // equal rows, a repaint for the same number of rows, a full reset otherwise.
    void reset(const QList<FolderTreeRow>& next)
    {
        if (next == rows)
            return;
        // A model reset drops the current index, and with it the keyboard position. When the count
        // is unchanged, for example because a row only began loading, dataChanged keeps it.
        if (next.size() == rows.size()) {
            rows = next;
            // The list cannot be empty here, since two empty lists are equal and returned above,
            // so both indexes are valid.
            emit dataChanged(index(0), index(int(rows.size()) - 1));
            return;
        }
        beginResetModel();
        rows = next;
        endResetModel();
    }
};

namespace {

// Paints a row from its FolderTreeRow instead of the model's roles, because depth, expansion and
// loading are not offered as roles. The list is the delegate's parent, so the reference lasts as
// long as the delegate.
class FolderRowDelegate : public QStyledItemDelegate {
public:
    explicit FolderRowDelegate(VideoFolderList& list) : QStyledItemDelegate(&list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const FolderTreeRow* row = list_.rowAt(index.row());
        if (!row)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect box = option.rect;
        // The highlight follows the model's open folder, not the view's selection, which is
        // switched off. The keyboard position has its own dotted outline below, so the two can sit
        // on different rows.
        if (list_.isCurrent(*row)) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(255, 255, 255, qRound(0.1 * 255)));
            painter->drawRoundedRect(QRectF(box), 4, 4);
        }
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(QColor(255, 255, 255, 90), 1, Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
            // The half-pixel inset centres the 1-pixel pen inside the row, so the outline is not
            // cut at its edges.
            painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
        // The same rectangle decides in mousePressEvent what counts as a chevron click, so the
        // drawn and the clickable place stay together.
        const QRect chevron = VideoFolderList::chevronRect(row->depth).translated(box.left(), box.top());
        if (row->canExpand) {
            painter->save();
            // Turns the symbol about its own centre: 90 degrees makes the right-pointing chevron
            // point down.
            painter->translate(QRectF(chevron).center());
            painter->rotate(row->expanded ? 90 : 0);
            painter->translate(-QRectF(chevron).center());
            EditorTheme::drawSymbol(*painter, chevron, QStringLiteral("chevron.right"),
                                    EditorTheme::secondary(), 13);
            painter->restore();
        }
        // The gap is 5 after the chevron and 6 at the right edge. At depth 2 in a row 200 wide
        // starting at 0, the chevron covers x 30 to 42, so this area runs from 48 to 193; the
        // folder symbol then moves the name's start to 69.
        QRect label(chevron.right() + 1 + 5, box.top(), box.right() - 6 - chevron.right() - 5, box.height());
        const QRect symbol(label.left(), box.top() + (box.height() - 16) / 2, 16, 16);
        EditorTheme::drawSymbol(*painter, symbol, QStringLiteral("folder"), EditorTheme::secondary(), 15);
        label.setLeft(symbol.right() + 1 + 5);
        if (row->loading) {
            const QRect spinner(label.right() - 10, box.top() + (box.height() - 10) / 2, 10, 10);
            painter->setPen(QPen(EditorTheme::secondary(), 1.5));
            // Qt counts arc angles in sixteenths of a degree: this starts at the top and sweeps
            // three quarters of a circle. It is a still mark, with no animation behind it.
            painter->drawArc(spinner, 90 * 16, 270 * 16);
            // The name gives up the spinner's room, so a long name is elided before it instead of
            // running under it.
            label.setRight(spinner.left() - 5);
        }
        painter->setPen(EditorTheme::primary());
        painter->setFont(option.font);
        painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(QString::fromStdString(row->node.name),
                                                        Qt::ElideRight, label.width()));
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Only the height matters for a row; the width is nominal.
        return {100, VideoFolderList::rowHeight};
    }

private:
    VideoFolderList& list_;
};

// Makes a flat toolbar button. Its parent owns it.
QToolButton* symbolButton(const QString& symbol, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(EditorTheme::icon(symbol));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    return button;
}

} // namespace

// --- Tree rows -----------------------------------------------------------------------

VideoFolderList::VideoFolderList(VideoModel& model, FolderTreeModel& tree, QWidget* parent)
    : QListView(parent), model_(model), tree_(tree), rows_(new FolderRowsModel)
{
    installCardAccessibility();
    setAccessibleName(QStringLiteral("Folders"));
    // The model is created without a parent in the initialiser list, so the list takes ownership
    // here.
    rows_->setParent(this);
    setModel(rows_);
    setItemDelegate(new FolderRowDelegate(*this));
    // Without a selection, the current index serves only as the keyboard position. Which row looks
    // open is decided by isCurrent.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    // The view may measure one row and use its size for all, which holds because sizeHint is
    // constant.
    setUniformItemSizes(true);
    setViewportMargins(treePadding, treePadding, treePadding, treePadding);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Long names are elided in the delegate, so there is nothing to scroll to sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(&tree_, &FolderTreeModel::rowsChanged, this, &VideoFolderList::refresh);
    // Opening another folder moves the highlight but changes no row, so a repaint and an
    // announcement of the selected state are enough.
    connect(&model_, &VideoModel::folderURLChanged, this, [this] {
        viewport()->update();
        QAccessible::State selected;
        selected.selected = true;
        announceCardStates(this, selected);
    });
    // Picks up rows the tree already holds, for which no signal will come.
    refresh();
}

// Gives text for the accessible name only; other kinds of text and rows out of range yield an
// empty string.
QString VideoFolderList::cardText(int row, QAccessible::Text kind) const
{
    const FolderTreeRow* entry = rowAt(row);
    return entry && kind == QAccessible::Name ? QStringLiteral("Open folder ") + QString::fromStdString(entry->node.name)
                                              : QString();
}

void VideoFolderList::addCardState(int row, QAccessible::State& state) const
{
    const FolderTreeRow* entry = rowAt(row);
    if (!entry)
        return;
    state.selected = isCurrent(*entry);
    // A folder without sub-folders gets none of the three flags, so it is not read as a collapsed
    // one.
    if (entry->canExpand) {
        state.expandable = true;
        state.expanded = entry->expanded;
        state.collapsed = !entry->expanded;
    }
    state.busy = entry->loading;
}

QStringList VideoFolderList::cardActionNames(int row) const
{
    const FolderTreeRow* entry = rowAt(row);
    // Pressing is offered for each row; the second action is the one that fits the row's present
    // state, so expanding and collapsing are not offered together.
    QStringList names{QAccessibleActionInterface::pressAction()};
    if (entry && entry->canExpand)
        names.append(entry->expanded ? collapseAction : expandAction);
    return names;
}

void VideoFolderList::doCardAction(int row, const QString& name)
{
    const FolderTreeRow* entry = rowAt(row);
    if (!entry)
        return;
    // A copy, because opening or toggling can lead to refresh(), which replaces the rows the
    // pointer refers to.
    const FolderTreeRow chosen = *entry;
    // The name must match the row's state at this moment. A late "Expand" for a row that is
    // already expanded does nothing, where a plain toggle would collapse it.
    if (name == QAccessibleActionInterface::pressAction())
        open(chosen);
    else if (chosen.canExpand && name == (chosen.expanded ? collapseAction : expandAction))
        tree_.toggle(chosen.node);
}

QRect VideoFolderList::chevronRect(int depth)
{
    // Each level indents by 12 after a first 6, and the 22-high box is centred in the 28-high row:
    // depth 0 gives x 6, depth 2 gives x 30, both at y 3.
    return {depth * 12 + 6, (rowHeight - 22) / 2, 13, 22};
}

QRect VideoFolderList::rowRect(int row) const
{
    return visualRect(rows_->index(row));
}

// Returns null for a row out of range, including the -1 of an invalid index, so callers can pass
// an index's row unchecked. The pointer is good only until the next reset() of the rows.
const FolderTreeRow* VideoFolderList::rowAt(int row) const
{
    if (row < 0 || row >= rows_->rows.size())
        return nullptr;
    return &rows_->rows[row];
}

bool VideoFolderList::isCurrent(const FolderTreeRow& row) const
{
    // With no folder open, no row is current.
    return model_.folderURL() && row.node.url == *model_.folderURL();
}

void VideoFolderList::refresh()
{
    rows_->reset(tree_.rows());
    QAccessible::State opened;
    // Expanded and collapsed are both set, which addCardState does for no row: the flags name the
    // states to announce, not the state of one row.
    opened.expanded = true;
    opened.collapsed = true;
    opened.busy = true;
    announceCardStates(this, opened);
}

void VideoFolderList::open(const FolderTreeRow& row)
{
    // Text editing is ended before the load starts, so it does not run on into the new folder.
    model_.endTextEditing();
    model_.loadFolder(row.node.url);
}

void VideoFolderList::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const FolderTreeRow* row = rowAt(index.row());
    // Other buttons and presses beside the rows are swallowed, leaving focus and the current row
    // as they were.
    if (!row || event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    setCurrentIndex(index);
    // Copied for the same reason as in doCardAction.
    const FolderTreeRow clicked = *row;
    const QPoint inRow = event->position().toPoint() - visualRect(index).topLeft();
    if (chevronRect(clicked.depth).contains(inRow)) {
        // A press at the chevron's place in a row without sub-folders does nothing; it does not
        // open the folder.
        if (clicked.canExpand)
            tree_.toggle(clicked.node);
        return;
    }
    open(clicked);
}

// Qt delivers the second press of a double click here and not to mousePressEvent, so a quick
// second click neither toggles nor opens again.
void VideoFolderList::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

// Kept from the base view, so moving with the button held starts none of its drag handling.
void VideoFolderList::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void VideoFolderList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Without a current row, the key falls through to the base view, as do the arrow keys,
        // which move the current row without opening it.
        if (const FolderTreeRow* row = rowAt(currentIndex().row())) {
            open(FolderTreeRow(*row));
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}

// --- Sidebar -------------------------------------------------------------------------

VideoFolderSidebar::VideoFolderSidebar(VideoModel& model, FolderTreeModel& tree, QWidget* parent)
    : QWidget(parent), model_(model), choose_(symbolButton(QStringLiteral("folder.badge.plus"), this)),
      up_(symbolButton(QStringLiteral("arrow.up"), this)),
      refresh_(symbolButton(QStringLiteral("arrow.clockwise"), this)),
      openVideos_(new QPushButton(QStringLiteral("Open Videos…"), this)),
      list_(new VideoFolderList(model, tree, this)), footer_(new QLabel(footerText(), this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The sidebar paints the header's raised band inside its own rounded shape.
    auto* header = new QWidget(this);
    // Kept for paintEvent, which fills the band behind it. As a direct child, its geometry is in
    // the sidebar's coordinates.
    header_ = header;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 12, 12, 12);
    auto* title = new QLabel(QStringLiteral("Folders"), header);
    title->setFont(EditorTheme::font(13, QFont::Medium));
    headerRow->addWidget(title);
    headerRow->addStretch();
    // The button was made as a child of the sidebar, before the header existed.
    choose_->setParent(header);
    choose_->setToolTip(QStringLiteral("Choose Folder"));
    choose_->setAccessibleName(QStringLiteral("Choose Folder"));
    up_->setToolTip(QStringLiteral("Parent Folder"));
    up_->setAccessibleName(QStringLiteral("Parent Folder"));
    refresh_->setToolTip(QStringLiteral("Refresh Folder"));
    refresh_->setAccessibleName(QStringLiteral("Refresh Folder"));
    headerRow->addWidget(choose_);
    column->addWidget(header);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 12, 12, 12);
    toolbar->addWidget(up_);
    toolbar->addWidget(refresh_);
    toolbar->addStretch();
    openVideos_->setFlat(true);
    toolbar->addWidget(openVideos_);
    column->addLayout(toolbar);

    // The only stretch in the column: the list takes all spare height.
    column->addWidget(list_, 1);

    footer_->setFont(EditorTheme::font(10));
    footer_->setContentsMargins(12, 12, 12, 12);
    QPalette secondary = footer_->palette();
    secondary.setColor(QPalette::WindowText, EditorTheme::secondary());
    footer_->setPalette(secondary);
    column->addWidget(footer_);

    connect(choose_, &QToolButton::clicked, this, [this] { model_.chooseFolder(); });
    connect(up_, &QToolButton::clicked, this, [this] {
        if (const auto& folder = model_.folderURL()) {
            std::filesystem::path parent = *folder;
            // A path ending in a separator has no file name, and its parent_path() is the same
            // folder without the separator. "/a/b/" is first cut to "/a/b" and then to "/a";
            // without this step the button would load "/a/b" again.
            if (!parent.has_filename())
                parent = parent.parent_path();
            model_.loadFolder(parent.parent_path());
        }
    });
    connect(refresh_, &QToolButton::clicked, this, [this] { model_.refreshFolder(); });
    connect(openVideos_, &QPushButton::clicked, this, [this] { model_.openClips(); });
    connect(&model_, &VideoModel::folderURLChanged, this, &VideoFolderSidebar::refresh);
    refresh();
}

QString VideoFolderSidebar::footerText()
{
    return QStringLiteral("Orvel Video ") + QString::fromStdString(AppIdentity::version()) +
           QStringLiteral(" · Local processing");
}

void VideoFolderSidebar::refresh()
{
    // Without an open folder there is no parent to go to. The other buttons do not depend on one
    // here.
    setEnabledIfChanged(up_, model_.folderURL().has_value());
}

void VideoFolderSidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, EditorTheme::panel());
    // The clip keeps the header's square fill inside the rounded top corners.
    painter.setClipPath(shape);
    painter.fillRect(header_->geometry(), EditorTheme::raised());
}

} // namespace orvel
