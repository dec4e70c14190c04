/*
 * Shows the model's filtered clips as a grid of cards, with a header, a search field, an empty
 * page and a status line around it. The video model owns the selection, the search and the file
 * list; the grid keeps only a copy of the shown rows. Input on a card goes from the grid through
 * its callbacks to the view, which changes the model, and the model's signals then call the
 * refresh methods that bring the widgets up to date. Because a callback can end in the rows being
 * replaced, the grid copies a clip before handing it out.
 */
#include "OrvelVideo/videoui/VideoFilesView.h"

#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/FileReveal.h"
#include "OrvelVideo/editorkit/FileSelectionCommand.h"
#include "OrvelVideo/editorkit/VideoWidgets.h"
#include "OrvelVideo/videomodel/VideoModel.h"
#include "OrvelVideo/videoui/VideoFileCard.h"
#include "OrvelVideo/videoui/VideoFolderSidebar.h"

#include <QAbstractListModel>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace orvel {

// The clips the grid shows: the model's filtered files.
class FilesGridModel : public ValueListModel<VideoClip> {
public:
    FilesGridModel() : ValueListModel<VideoClip>(&describe) {}

    // Serves only the name, for display and for assistive tools; the delegate reads everything
    // else straight from the rows.
    static QVariant describe(const VideoClip& clip, int role)
    {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return QString::fromStdString(clip.name());
        return {};
    }
};

namespace {

// Draws from the row's clip and takes the selected state from the video model, since the list view
// itself selects nothing.
class FileCardDelegate : public QStyledItemDelegate {
public:
    FileCardDelegate(VideoModel& model, FilesGridModel& cards, QObject* parent)
        : QStyledItemDelegate(parent), model_(model), cards_(cards)
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A row past the end of the list is skipped rather than read.
        if (index.row() >= int(cards_.rows.size()))
            return;
        const VideoClip& clip = cards_.rows[std::size_t(index.row())];
        VideoFileCard::paint(*painter, option.rect, clip, model_.selectedFiles().contains(clip.id));
        // The dotted ring marks the card with keyboard focus, which can differ from the selected
        // cards. The painter is shared between items, so its state is put back afterwards.
        if (option.state & QStyle::State_HasFocus) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            QPen pen(QColor(255, 255, 255, 90), 1, Qt::DotLine);
            painter->setPen(pen);
            painter->drawRoundedRect(QRectF(option.rect).adjusted(3.5, 3.5, -3.5, -3.5), 8, 8);
            painter->restore();
        }
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The parent is the grid that created this delegate. Each grid cell includes the gap, so
        // the card is the cell width less that gap.
        const auto* grid = qobject_cast<const QListView*>(parent());
        const int width =
            grid ? grid->gridSize().width() - VideoFilesGrid::gap : VideoFilesGrid::minimumColumn;
        return {width, VideoFileCard::height()};
    }

private:
    VideoModel& model_;
    FilesGridModel& cards_;
};

QLabel* captionLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(EditorTheme::systemFont(EditorTheme::TextStyle::caption));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, EditorTheme::secondary());
    label->setPalette(palette);
    return label;
}

const char* prominentButton =
    "QPushButton { background: white; color: black; border-radius: 5px; padding: 4px 12px; }"
    "QPushButton:disabled { background: rgba(255, 255, 255, 90); color: rgba(0, 0, 0, 140); }";

} // namespace

// --- Grid --------------------------------------------------------------------------

VideoFilesGrid::VideoFilesGrid(VideoModel& model, FilesGridModel& cards, QWidget* parent)
    : QListView(parent), model_(model), cards_(cards)
{
    installCardAccessibility();
    setAccessibleName(QStringLiteral("Videos"));
    // The base class gets the same rows that clipAt() and the delegate index directly, so a view
    // row is also a position in cards_.rows.
    setModel(&cards_);
    setItemDelegate(new FileCardDelegate(model_, cards_, this));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setUniformItemSizes(true);
    // Selection lives in the video model; a second one kept by Qt could disagree with it.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMouseTracking(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Sets a first cell size now, because the delegate derives its size hint from gridSize().
    updateColumns();
}

// Finds how many minimum-width cards fit and shares the width among them. n cards need only n - 1
// gaps, hence the gap added to the width before dividing. If the minimum were 200 and the gap 10,
// a width of 640 would give 650 / 210 = 3 columns and cards of (640 - 20) / 3 = 206.
int VideoFilesGrid::columnWidth(int width)
{
    const int columns = std::max(1, (width + gap) / (minimumColumn + gap));
    const int card = (width - gap * (columns - 1)) / columns;
    // In a viewport narrower than the minimum column the lower bound falls to the viewport width,
    // but not below 1.
    return std::clamp(card, std::min(minimumColumn, std::max(width, 1)), maximumColumn);
}

// Turns the viewport width into a grid cell size. With a minimum of 200, a gap of 10 and a width
// of 640, card plus gap would be 216, but three of those need 648, so the cell is capped at 640 /
// 3 = 213. The column count must be computed as in columnWidth(), or the cap would not match the
// card width.
void VideoFilesGrid::updateColumns()
{
    const int width = viewport()->width();
    const int columns = std::max(1, (width + gap) / (minimumColumn + gap));
    const int card = columnWidth(width);
    // Each cell holds its card and the gap after it; the last gap falls
    // past the right edge, so `columns` cells always fit.
    const QSize cell(std::min(card + gap, std::max(width / columns, 1)), VideoFileCard::height() + gap);
    // Setting the grid size makes the list lay out its items again, so an unchanged size is left
    // alone.
    if (gridSize() != cell)
        setGridSize(cell);
}

// Returns null for an invalid or out-of-range index. The pointer reaches into cards_.rows and
// holds only until those rows are replaced.
const VideoClip* VideoFilesGrid::clipAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= int(cards_.rows.size()))
        return nullptr;
    return &cards_.rows[std::size_t(index.row())];
}

// Spells the picture size out for speech, such as "1920 by 1080", between the length and the
// codec. Any fraction in the size is cut off.
QString VideoFilesGrid::accessibleValue(const VideoClip& clip)
{
    return VideoFileCard::lengthText(clip.seconds()) + QStringLiteral(", ") +
           QString::number(static_cast<long long>(clip.size.width)) + QStringLiteral(" by ") +
           QString::number(static_cast<long long>(clip.size.height)) + QStringLiteral(", ") +
           QString::fromStdString(clip.codec);
}

// Answers the name and the value of a card; other kinds of text, and rows without a clip, give an
// empty string.
QString VideoFilesGrid::cardText(int row, QAccessible::Text kind) const
{
    const VideoClip* clip = clipAt(cards_.index(row));
    if (!clip)
        return {};
    if (kind == QAccessible::Name)
        return QString::fromStdString(clip->name());
    if (kind == QAccessible::Value)
        return accessibleValue(*clip);
    return {};
}

// Reads the selection from the model, because the list view would report none. A row without a
// clip counts as not selected.
void VideoFilesGrid::addCardState(int row, QAccessible::State& state) const
{
    const VideoClip* clip = clipAt(cards_.index(row));
    state.selected = clip && model_.selectedFiles().contains(clip->id);
}

// doCardAction() compares against these same names, so an action added here needs a branch there.
QStringList VideoFilesGrid::cardActionNames(int) const
{
    return {QAccessibleActionInterface::pressAction(), editClipAction};
}

// Pressing a card through accessibility takes the same path as a plain left click, and the edit
// action has its own callback. An unknown name or an unset callback does nothing.
void VideoFilesGrid::doCardAction(int row, const QString& name)
{
    const VideoClip* clip = clipAt(cards_.index(row));
    if (!clip)
        return;
    const VideoClip copy = *clip;
    if (name == QAccessibleActionInterface::pressAction() && clicked)
        clicked(copy, Qt::NoModifier);
    else if (name == editClipAction && editRequested)
        editRequested(copy);
}

// Searches row by row and returns an invalid index when the clip is not shown, for instance when
// the search hides it.
QModelIndex VideoFilesGrid::indexOf(const Uuid& id) const
{
    for (std::size_t row = 0; row < cards_.rows.size(); ++row)
        if (cards_.rows[row].id == id)
            return cards_.index(int(row));
    return {};
}

void VideoFilesGrid::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // The number of columns follows the viewport width, so it is worked out again after every
    // resize.
    updateColumns();
}

// The base class is not called, so Qt's own press handling does not run; focus and the current
// index are therefore set here by hand.
void VideoFilesGrid::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const VideoClip* clip = clipAt(index);
    // A press beside the cards, or with another button, is consumed without touching the selection
    // or the current card.
    if (!clip || event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    setCurrentIndex(index);
    const VideoClip copy = *clip;
    if (clicked)
        clicked(copy, event->modifiers());
}

// Qt delivers the second press of a double click here instead of to mousePressEvent(). It is
// reported as a click first, so a double click gives two calls of clicked and then one of
// doubleClicked.
void VideoFilesGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const VideoClip* clip = clipAt(indexAt(event->position().toPoint()));
    if (!clip || event->button() != Qt::LeftButton)
        return;
    const VideoClip copy = *clip;
    if (clicked)
        clicked(copy, event->modifiers());
    if (doubleClicked)
        doubleClicked(copy);
}

void VideoFilesGrid::mouseMoveEvent(QMouseEvent* event)
{
    // No rubber band and no dragging: a card is chosen by clicks only.
    event->accept();
}

// Return and Enter act on the current card and are consumed even when no callback is set. Other
// keys, such as the arrows, and Return without a current card go on to the base class.
void VideoFilesGrid::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (const VideoClip* clip = clipAt(currentIndex())) {
            const VideoClip copy = *clip;
            if (returnPressed)
                returnPressed(copy);
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void VideoFilesGrid::contextMenuEvent(QContextMenuEvent* event)
{
    const VideoClip* clip = clipAt(indexAt(event->pos()));
    // There is no menu for the empty area around the cards.
    if (!clip || !menuRequested)
        return;
    const VideoClip copy = *clip;
    menuRequested(copy, event->globalPos());
}

// --- Files tab ---------------------------------------------------------------------

VideoFilesView::VideoFilesView(VideoModel& model, QWidget* parent)
    : QWidget(parent), model_(model), reveal_(&revealInFileManager),
      sidebar_(new VideoFolderSidebar(model, model.folders(), this)), title_(new QLabel(this)),
      subtitle_(captionLabel(this)), search_(new QLineEdit(this)), edit_(new QPushButton(this)),
      content_(new QStackedWidget(this)), empty_(new QWidget(content_)), emptyHeading_(new QLabel(empty_)),
      chooseFolder_(new QPushButton(QStringLiteral("Choose Folder…"), empty_)),
      openVideos_(new QPushButton(QStringLiteral("Open Videos…"), empty_)), cards_(new FilesGridModel),
      grid_(new VideoFilesGrid(model, *cards_, content_)), status_(new QLabel(this)),
      count_(new QLabel(this)), progress_(new QProgressBar(this)),
      selectAll_(new SelectionCommandAnchor(this))
{
    // The model was created without a parent so that the grid could be given it in the initializer
    // list; from here on this view owns it.
    cards_->setParent(this);
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(8, 8, 8, 8);
    columns->setSpacing(8);
    sidebar_->setFixedWidth(250);
    columns->addWidget(sidebar_);

    auto* main = new QVBoxLayout;
    main->setContentsMargins(8, 0, 8, 0);
    main->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 7, 0, 0);
    header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    title_->setFont(EditorTheme::font(17, QFont::Medium));
    titles->addWidget(title_);
    // Ignoring the width hint keeps a long folder path from widening the window.
    subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(subtitle_);
    header->addLayout(titles, 1);
    header->addSpacing(12);
    search_->setPlaceholderText(QStringLiteral("Search videos"));
    search_->setAccessibleName(QStringLiteral("Search videos"));
    search_->setFixedWidth(190);
    search_->setClearButtonEnabled(false);
    header->addWidget(search_);
    edit_->setStyleSheet(QString::fromLatin1(prominentButton));
    header->addWidget(edit_);
    main->addLayout(header);

    auto* empty = new QVBoxLayout(empty_);
    empty->setSpacing(14);
    empty->addStretch();
    auto* symbol = new QLabel(empty_);
    symbol->setPixmap(EditorTheme::icon(QStringLiteral("folder")).pixmap(42, 42));
    empty->addWidget(symbol, 0, Qt::AlignHCenter);
    emptyHeading_->setFont(EditorTheme::systemFont(EditorTheme::TextStyle::title2));
    empty->addWidget(emptyHeading_, 0, Qt::AlignHCenter);
    auto* formats = new QLabel(QStringLiteral("MOV and MP4 · ProRes, H.264 and HEVC"), empty_);
    QPalette secondary = formats->palette();
    secondary.setColor(QPalette::WindowText, EditorTheme::secondary());
    formats->setPalette(secondary);
    empty->addWidget(formats, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(chooseFolder_);
    buttons->addWidget(openVideos_);
    buttons->addStretch();
    empty->addLayout(buttons);
    empty->addStretch();
    content_->addWidget(empty_);
    content_->addWidget(grid_);
    main->addWidget(content_, 1);

    auto* statusLine = new RoundedPanel(EditorTheme::raised(), 7, this);
    statusLine->setFixedHeight(30);
    auto* statusRow = new QHBoxLayout(statusLine);
    statusRow->setContentsMargins(10, 0, 10, 0);
    // An empty range makes the bar show activity without a percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(36, 8);
    for (QLabel* label : {status_, count_}) {
        label->setFont(EditorTheme::systemFont(EditorTheme::TextStyle::caption));
        label->setPalette(secondary);
    }
    statusRow->addWidget(progress_);
    statusRow->addWidget(status_);
    statusRow->addStretch();
    statusRow->addWidget(count_);
    main->addWidget(statusLine);
    columns->addLayout(main, 1);

    // textEdited is sent only for typing, not for setText(), so when refreshFiles() writes the
    // model's search into the field nothing is sent back to the model.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.setSearch(text); });
    connect(edit_, &QPushButton::clicked, this, [this] { model_.editSelection(); });
    connect(chooseFolder_, &QPushButton::clicked, this, [this] { model_.chooseFolder(); });
    connect(openVideos_, &QPushButton::clicked, this, [this] { model_.openClips(); });

    // The grid changes nothing in the video model by itself; these callbacks turn its input into
    // model calls.
    grid_->clicked = [this](const VideoClip& clip, Qt::KeyboardModifiers modifiers) {
        selectionClick(clip, modifiers);
    };
    grid_->doubleClicked = [this](const VideoClip& clip) { editClip(clip); };
    grid_->editRequested = [this](const VideoClip& clip) { editClip(clip); };
    grid_->returnPressed = [this](const VideoClip& clip) { selectionClick(clip, Qt::NoModifier); };
    grid_->menuRequested = [this](const VideoClip& clip, const QPoint& position) {
        QMenu* menu = makeContextMenu(clip, this);
        // popup() returns at once, so the menu must outlive this callback and deletes itself when
        // it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(position);
    };
    selectAll_->command().setAction([this] { selectAllVisible(); });

    connect(&model_, &VideoModel::filesChanged, this, &VideoFilesView::refreshFiles);
    connect(&model_, &VideoModel::searchChanged, this, &VideoFilesView::refreshFiles);
    connect(&model_, &VideoModel::selectedFilesChanged, this, &VideoFilesView::refreshSelection);
    connect(&model_, &VideoModel::folderURLChanged, this, &VideoFilesView::refreshHeader);
    connect(&model_, &VideoModelInterface::loadingChanged, this, &VideoFilesView::refreshStatus);
    connect(&model_, &VideoModel::statusChanged, this, &VideoFilesView::refreshStatus);
    connect(&model_, &VideoModelInterface::activeClipChanged, this, &VideoFilesView::scrollToReturnTarget);
    // The signals report only later changes, so the present state is read once here.
    // refreshFiles() also refreshes the selection and the status.
    refreshHeader();
    refreshFiles();
}

VideoFilesView::~VideoFilesView() = default;

// Gives "Edit 1 Clip" for one and the plural otherwise, as in "Edit 0 Clips" and "Edit 3 Clips".
QString VideoFilesView::editTitle(std::size_t count)
{
    return QStringLiteral("Edit %1 %2")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("Clip") : QStringLiteral("Clips"));
}

void VideoFilesView::selectionClick(const VideoClip& clip, Qt::KeyboardModifiers modifiers)
{
    model_.selectFile(clip, modifiers);
}

// editSelection() takes no clip, so the selection is first narrowed to this one.
void VideoFilesView::editClip(const VideoClip& clip)
{
    model_.setSelectedFiles({clip.id});
    model_.editSelection();
}

// A clip inside the selection brings the whole selection along; one outside replaces it. With A
// and B selected, the command on A keeps both, while on C it leaves only C selected before
// appending.
void VideoFilesView::addToFilmRoll(const VideoClip& clip)
{
    if (!model_.selectedFiles().contains(clip.id))
        model_.setSelectedFiles({clip.id});
    model_.appendSelection();
}

// Covers only the files that pass the search and replaces the old selection, so a selected file
// hidden by the search is dropped.
void VideoFilesView::selectAllVisible()
{
    const std::vector<Uuid> ids = model_.filteredFileIDs();
    model_.setSelectedFiles(std::set<Uuid>(ids.begin(), ids.end()));
}

// Walks the filtered files only. With A, B and C shown and A and a hidden D selected, the result
// is B and C; D drops out as well.
void VideoFilesView::invertSelection()
{
    std::set<Uuid> inverted;
    for (const Uuid& id : model_.filteredFileIDs())
        if (!model_.selectedFiles().contains(id))
            inverted.insert(id);
    model_.setSelectedFiles(inverted);
}

// The actions hold copies of the clip and its path, since the menu can stay open while the grid's
// rows change. The caller decides when the menu is deleted, or leaves it to the parent.
QMenu* VideoFilesView::makeContextMenu(const VideoClip& clip, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Edit Clip"), this, [this, clip] { editClip(clip); });
    menu->addAction(QStringLiteral("Add to Film Roll"), this, [this, clip] { addToFilmRoll(clip); });
    menu->addAction(QStringLiteral("Select All"), this, [this] { selectAllVisible(); });
    menu->addAction(QStringLiteral("Invert Selection"), this, [this] { invertSelection(); });
    menu->addSeparator();
    const std::filesystem::path url = clip.url;
    menu->addAction(QStringLiteral("Show in File Manager"), this, [this, url] {
        if (reveal_)
            reveal_(url);
    });
    return menu;
}

void VideoFilesView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Ctrl+A selects clips only while they are shown.
    selectAll_->command().setCanSelectAll(false);
}

void VideoFilesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    selectAll_->command().setCanSelectAll(!cards_->rows.empty());
    // Forgetting the last target makes the grid scroll to it again each time the tab is shown.
    scrolledTo_.reset();
    scrollToReturnTarget();
}

void VideoFilesView::refreshFiles()
{
    // Writing the same text again would move the cursor to the end while the user is typing.
    if (search_->text() != model_.search())
        search_->setText(model_.search());
    std::vector<VideoClip> shown = model_.filteredFiles();
    // The lists count as the same when ids, thumbnails and paths match in the same order. Other
    // fields may differ; those need only a repaint, not a reset.
    const bool same = shown.size() == cards_->rows.size() &&
                      std::equal(shown.begin(), shown.end(), cards_->rows.begin(),
                                 [](const VideoClip& a, const VideoClip& b) {
                                     return a.id == b.id && a.thumbnails == b.thumbnails && a.url == b.url;
                                 });
    if (!same) {
        // The reset replaces the rows, so the current clip is remembered by a copy of its id and
        // looked up again afterwards. If it is no longer shown, no current card is restored.
        const VideoClip* current = grid_->clipAt(grid_->currentIndex());
        const std::optional<Uuid> currentID = current ? std::optional<Uuid>(current->id) : std::nullopt;
        const bool focused = grid_->hasFocus();
        cards_->reset(std::move(shown));
        if (currentID) {
            const QModelIndex index = grid_->indexOf(*currentID);
            if (index.isValid())
                grid_->setCurrentIndex(index);
        }
        if (focused)
            grid_->setFocus();
    } else {
        // Replacing the rows in place, without a model reset, leaves the current card and the
        // scroll position as they are. This relies on the row count being equal, which the
        // comparison above has established.
        cards_->rows = std::move(shown);
        grid_->viewport()->update();
    }
    // The unfiltered list decides the page, so a search without matches shows an empty grid and
    // not the invitation to choose footage.
    QWidget* content = model_.files().empty() ? empty_ : static_cast<QWidget*>(grid_);
    if (content_->currentWidget() != content)
        content_->setCurrentWidget(content);
    selectAll_->command().setCanSelectAll(isVisible() && !cards_->rows.empty());
    refreshSelection();
    refreshStatus();
    scrollToReturnTarget();
}

// Updates whatever depends on the selection: the edit button, the count, the cards and the states
// announced to assistive tools.
void VideoFilesView::refreshSelection()
{
    const std::size_t count = model_.selectedFiles().size();
    if (edit_->text() != editTitle(count))
        edit_->setText(editTitle(count));
    setEnabledIfChanged(edit_, count > 0);
    setTextIfChanged(count_, QStringLiteral("%1 selected").arg(count));
    // The cards read their selected state while painting, so a repaint is enough to show the
    // change.
    grid_->viewport()->update();
    QAccessible::State selected;
    selected.selected = true;
    announceCardStates(grid_, selected);
}

void VideoFilesView::refreshHeader()
{
    const auto& folder = model_.folderURL();
    if (folder) {
        std::filesystem::path trimmed = *folder;
        // A path that ends in a separator has no file name: "/media/clips/" becomes
        // "/media/clips", which gives the title "clips". The root "/" still has none after this
        // step, so the whole path is shown instead.
        if (!trimmed.has_filename() && trimmed.has_parent_path())
            trimmed = trimmed.parent_path();
        const QString name = QString::fromStdString(trimmed.filename().string());
        setTextIfChanged(title_, name.isEmpty() ? QString::fromStdString(folder->string()) : name);
    } else {
        setTextIfChanged(title_, QStringLiteral("Videos"));
    }
    const QString subtitle =
        folder ? QString::fromStdString(folder->string()) : QStringLiteral("Open clips from your computer");
    // The label may be shortened in the middle, so the tooltip carries the full text.
    subtitle_->setToolTip(subtitle);
    setTextIfChanged(subtitle_, subtitle_->fontMetrics().elidedText(subtitle, Qt::ElideMiddle,
                                                                    std::max(subtitle_->width(), 400)));
}

// While loading, the heading of the empty page says so too, not just the status line.
void VideoFilesView::refreshStatus()
{
    setTextIfChanged(emptyHeading_, model_.loading() ? QStringLiteral("Reading videos…")
                                                     : QStringLiteral("Choose your footage"));
    setTextIfChanged(status_, model_.status());
    setVisibleIfChanged(progress_, model_.loading());
}

// Centres the clip that the model names as the return target, once per target. refreshFiles()
// calls this on every change, and without the check against scrolledTo_ it would keep undoing the
// user's own scrolling.
void VideoFilesView::scrollToReturnTarget()
{
    // A hidden view leaves scrolledTo_ untouched; showEvent() calls here again.
    if (!isVisible())
        return;
    const std::optional<Uuid> target = model_.filesReturnTarget();
    if (target == scrolledTo_)
        return;
    // Recorded before the check for none, so a cleared target is remembered too and the same clip
    // can be scrolled to again later.
    scrolledTo_ = target;
    if (!target)
        return;
    // After the grid has laid out its cards.
    QTimer::singleShot(0, grid_, [this] {
        // The target is read again because it may have changed before the timer fires. A clip that
        // the search hides has no index and causes no scrolling.
        const std::optional<Uuid> now = model_.filesReturnTarget();
        if (!now)
            return;
        const QModelIndex index = grid_->indexOf(*now);
        if (index.isValid())
            grid_->scrollTo(index, QAbstractItemView::PositionAtCenter);
    });
}

} // namespace orvel
