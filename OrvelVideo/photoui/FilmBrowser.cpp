/*
 * Turns the model's presets and one filter into a scrolling grid of tiles, and keeps thumbnail
 * requests in step with what can be seen. Changes to the filter, the presets or the favourites go
 * through `rebuild`, which recomputes the shown list, reconciles the tiles, updates the controls
 * and lays out the grid. Layout ends by updating the demand, as do scrolling, tab changes and
 * showing the widget. Lighter model changes only refresh the existing tiles. The shown list must
 * be current before controls, layout or demand are brought up to date, since all three read it.
 */
#include "OrvelVideo/photoui/FilmBrowser.h"
#include "OrvelVideo/photoui/PhotoWindowWidgets.h"

#include "OrvelVideo/editorkit/EditorIconButton.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/FilmPopup.h"
#include "OrvelVideo/editorkit/VideoWidgets.h"
#include "OrvelVideo/photomodel/EditorModel.h"
#include "OrvelVideo/photoui/PresetTile.h"
#include "OrvelVideo/photoui/SnapshotBrowser.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvel {

namespace {

constexpr int gridTop = 6;
constexpr int gridSide = 2;
constexpr int gridBottom = 12;

QString sortTitle(bool ascending)
{
    return ascending ? QStringLiteral("By Name A\u2013Z") : QStringLiteral("By Name Z\u2013A");
}

} // namespace

// Builds the whole widget tree first and calls `rebuild` last, because that touches the header
// controls, the grid and the empty state. The browser is not visible yet at that point, so no
// thumbnails are requested until `showEvent`.
FilmBrowser::FilmBrowser(EditorModel& model, QWidget* workspaceMenu, QWidget* parent)
    : QWidget(parent), model_(model),
      tracker_([this](const std::string& id, const std::string&) { model_.requestPresetThumbnail(id); },
               [this](const std::string& id, const std::string&) { model_.releasePresetThumbnail(id); })
{
    setObjectName(QStringLiteral("filmBrowser"));
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    pages_ = new QStackedWidget;
    column->addWidget(pages_);

    films_ = new QWidget;
    auto* filmsColumn = new QVBoxLayout(films_);
    filmsColumn->setContentsMargins(0, 0, 0, 0);
    filmsColumn->setSpacing(0);
    filmsColumn->addWidget(makeHeader(workspaceMenu));

    content_ = new QStackedWidget;
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    // The grid's size is set by hand in `layoutTiles`, so the scroll area must not stretch it to
    // the viewport.
    scroll_->setWidgetResizable(false);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    grid_ = new QWidget;
    grid_->setAutoFillBackground(false);
    scroll_->setWidget(grid_);
    // The viewport is watched rather than this widget, because its width also changes when the
    // vertical scroll bar appears or goes away.
    scroll_->viewport()->installEventFilter(this);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &FilmBrowser::updateDemand);
    content_->addWidget(scroll_);

    empty_ = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(22, 22, 22, 22);
    emptyColumn->setSpacing(7);
    emptySymbol_ = new QLabel;
    emptySymbol_->setAlignment(Qt::AlignCenter);
    emptyTitle_ = themed(QString(), 12, QFont::Medium);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyHint_ = themed(QString(), 11, QFont::Normal, EditorTheme::secondary());
    emptyHint_->setAlignment(Qt::AlignCenter);
    emptyHint_->setWordWrap(true);
    emptyColumn->addWidget(emptySymbol_);
    emptyColumn->addWidget(emptyTitle_);
    emptyColumn->addWidget(emptyHint_);
    emptyColumn->addStretch(1);
    content_->addWidget(empty_);
    filmsColumn->addWidget(content_, 1);
    pages_->addWidget(films_);

    snapshots_ = new SnapshotBrowser(model_);
    pages_->addWidget(snapshots_);

    connect(&model_, &EditorModel::presetsChanged, this, &FilmBrowser::rebuild);
    connect(&model_, &EditorModel::favoriteIDsChanged, this, &FilmBrowser::rebuild);
    // These changes leave the set and order of tiles alone, so repainting their state is enough
    // and no rebuild is needed.
    for (auto signal : {&EditorModel::thumbnailsChanged, &EditorModel::selectedPresetIDChanged,
                        &EditorModel::originalChanged})
        connect(&model_, signal, this, &FilmBrowser::refresh);
    // A different photograph can change the tile proportions. The grid is laid out again only if
    // the aspect ratio differs from the one last used.
    connect(&model_, &EditorModel::originalChanged, this, [this] {
        if (model_.presetThumbnailAspectRatio() != laidOutAspect_)
            layoutTiles();
    });
    // Any tab name other than "Films" leads to the snapshots page. The page is switched before the
    // demand is updated, since that checks which page is current: leaving the films drops their
    // requests, coming back makes them again.
    connect(&model_, &EditorModel::workspaceTabChanged, this, [this] {
        pages_->setCurrentWidget(model_.workspaceTab() == "Films" ? films_
                                                                  : static_cast<QWidget*>(snapshots_));
        updateDemand();
    });
    pages_->setCurrentWidget(model_.workspaceTab() == "Films" ? films_ : static_cast<QWidget*>(snapshots_));
    rebuild();
}

FilmBrowser::~FilmBrowser()
{
    // The tracker's release callback uses `model_`, so the model has to outlive this browser.
    tracker_.clear();
}

// Creates the title row and the filter controls, each of which writes its part of `filter_` and
// then calls `rebuild`. The controls' looks are not set here but in `refreshControls`. A null
// `workspaceMenu` is left out; otherwise the layout makes it a child of the title panel.
QWidget* FilmBrowser::makeHeader(QWidget* workspaceMenu)
{
    auto* box = new RoundedPanel(EditorTheme::panel(), 12);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(11);

    auto* title = new RoundedPanel(EditorTheme::raised(), 0);
    title->setFixedHeight(36);
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(10, 0, 10, 0);
    titleRow->addWidget(themed(QStringLiteral("Films"), 13, QFont::Medium));
    titleRow->addStretch(1);
    favorites_ = new EditorIconButton(QStringLiteral("heart"), QStringLiteral("Show favorite films"), [this] {
        filter_.favoritesOnly = !filter_.favoritesOnly;
        rebuild();
    });
    add_ = new EditorIconButton(QStringLiteral("plus.square"),
                                QStringLiteral("Save current settings as a preset"),
                                [this] { model_.requestSavePreset(); });
    titleRow->addWidget(favorites_);
    titleRow->addWidget(add_);
    if (workspaceMenu)
        titleRow->addWidget(workspaceMenu);
    boxColumn->addWidget(title);

    auto* filters = new QWidget;
    auto* filterColumn = new QVBoxLayout(filters);
    filterColumn->setContentsMargins(15, 0, 15, 15);
    filterColumn->setSpacing(9);

    auto* field = new RoundedPanel(EditorTheme::input(), 6);
    auto* fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(7, 7, 7, 7);
    fieldRow->setSpacing(6);
    auto* glass = new QLabel;
    glass->setPixmap(
        EditorTheme::icon(QStringLiteral("magnifyingglass"), EditorTheme::secondary()).pixmap(12, 12));
    fieldRow->addWidget(glass);
    search_ = new QLineEdit;
    search_->setFrame(false);
    search_->setFont(EditorTheme::font(11));
    search_->setPlaceholderText(QStringLiteral("Search films"));
    search_->setAccessibleName(QStringLiteral("Search film profiles"));
    search_->setStyleSheet(QStringLiteral("background: transparent"));
    fieldRow->addWidget(search_, 1);
    auto* clear = new QToolButton;
    clear->setAutoRaise(true);
    clear->setIcon(EditorTheme::icon(QStringLiteral("xmark.circle.fill"), EditorTheme::secondary()));
    clear->setIconSize({12, 12});
    clear->setAccessibleName(QStringLiteral("Clear film search"));
    clear->setFocusPolicy(Qt::NoFocus);
    clearSearch_ = clear;
    fieldRow->addWidget(clearSearch_);
    // `textChanged` also fires for changes made in code, so the clear button only has to empty the
    // field to reset the filter and rebuild.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        filter_.search = text;
        rebuild();
    });
    connect(clearSearch_, &QAbstractButton::clicked, this, [this] { search_->clear(); });
    filterColumn->addWidget(field);

    // The popup keeps no choice of its own here: it reads the category from the filter and writes
    // it back through these two functions.
    collection_ = new FilmPopup({[this] { return filter_.category; },
                                 [this](const QString& value) {
                                     filter_.category = value;
                                     rebuild();
                                 },
                                 true},
                                {}, std::nullopt, true, QStringLiteral("Film collection"));
    filterColumn->addWidget(collection_);

    sort_ = new QPushButton;
    sort_->setFlat(true);
    sort_->setFixedHeight(26);
    sort_->setFont(EditorTheme::font(11));
    sort_->setAccessibleName(QStringLiteral("Change film sort order"));
    sort_->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 9px; border: none;"
                                        " border-radius: 6px; background: %1; color: %2 }")
                             .arg(EditorTheme::input().name(), EditorTheme::primary().name()));
    auto* sortRow = new QHBoxLayout(sort_);
    sortRow->setContentsMargins(9, 0, 9, 0);
    sortRow->addStretch(1);
    auto* arrows = new QLabel;
    arrows->setPixmap(EditorTheme::icon(QStringLiteral("arrow.up.arrow.down")).pixmap(10, 10));
    // Lets clicks on the arrows fall through to the sort button beneath them.
    arrows->setAttribute(Qt::WA_TransparentForMouseEvents);
    sortRow->addWidget(arrows);
    connect(sort_, &QPushButton::clicked, this, [this] {
        filter_.sortAscending = !filter_.sortAscending;
        rebuild();
    });
    filterColumn->addWidget(sort_);
    boxColumn->addWidget(filters);
    return box;
}

// Replaces the whole filter at once. The field's signals are blocked while its text is set, as its
// handler would otherwise start a second rebuild.
void FilmBrowser::setFilter(FilmFilter filter)
{
    filter_ = std::move(filter);
    if (search_->text() != filter_.search) {
        const QSignalBlocker blocker(search_);
        search_->setText(filter_.search);
    }
    rebuild();
}

PresetTile* FilmBrowser::tile(const std::string& id) const
{
    const auto it = tiles_.find(id);
    return it == tiles_.end() ? nullptr : it->second;
}

// Keeps one tile for every preset, including those the filter hides, so that filtering only moves
// and hides tiles. Tiles are reused by id: with tiles a and b and presets b and c, b is carried
// over, c is created, and a is left behind in `tiles_` and deleted.
void FilmBrowser::rebuild()
{
    const auto& presets = model_.presets();
    shown_ = filmbrowser::visiblePresets(presets, model_.favoriteIDs(), filter_);

    std::map<std::string, PresetTile*> next;
    for (const PresetItem& preset : presets) {
        auto it = tiles_.find(preset.id);
        PresetTile* t = nullptr;
        if (it == tiles_.end()) {
            t = new PresetTile(model_, preset, grid_);
        } else {
            t = it->second;
            // Taking the reused tile out of the old map is what protects it from the deletion loop
            // below.
            tiles_.erase(it);
            if (!(t->preset() == preset))
                t->setPreset(preset);
        }
        next.emplace(preset.id, t);
    }
    for (auto& [id, t] : tiles_)
        delete t;
    tiles_ = std::move(next);

    QList<FilmPopupOption> options;
    for (const QString& name : filmbrowser::categories(presets))
        options.push_back({name, name});
    // Options are replaced only when the categories differ; the refresh afterwards is still needed
    // because `setFilter` may have changed the selected category.
    if (collection_->options() != options)
        collection_->setOptions(options);
    collection_->refresh();
    refreshControls();
    layoutTiles();
    refresh();
}

// Brings the header and the empty state in line with `filter_` and `shown_`. When nothing is shown
// and favourites are on, the favourites message is used even if a search or collection also
// narrows the list.
void FilmBrowser::refreshControls()
{
    favorites_->setSymbol(filter_.favoritesOnly ? QStringLiteral("heart.fill") : QStringLiteral("heart"));
    favorites_->setSelected(filter_.favoritesOnly);
    setVisibleIfChanged(clearSearch_, !filter_.search.isEmpty());
    if (sort_->text() != sortTitle(filter_.sortAscending))
        sort_->setText(sortTitle(filter_.sortAscending));

    const bool empty = shown_.empty();
    content_->setCurrentWidget(empty ? empty_ : static_cast<QWidget*>(scroll_));
    const bool favourites = filter_.favoritesOnly;
    const QString symbol = favourites ? QStringLiteral("heart") : QStringLiteral("magnifyingglass");
    // The name of the symbol is remembered so that the pixmap is rendered only when it changes.
    if (emptySymbolName_ != symbol) {
        emptySymbolName_ = symbol;
        emptySymbol_->setPixmap(EditorTheme::icon(symbol).pixmap(23, 23));
    }
    setTextIfChanged(emptyTitle_,
                     favourites ? QStringLiteral("No favorite films") : QStringLiteral("No matching films"));
    setTextIfChanged(emptyHint_, favourites ? QStringLiteral("Use the heart on a film to save it here.")
                                            : QStringLiteral("Try another name or collection."));
}

// Places the shown tiles row by row in two equal columns and hides the rest. For a viewport 260
// wide, a tile is (260 - 4 - 6) / 2 = 125 wide, and the columns start at 2 and 133. Tiles never
// get narrower than 10, which keeps the size positive while the viewport is still tiny.
void FilmBrowser::layoutTiles()
{
    const int available = scroll_->viewport()->width();
    const int tileWidth = std::max(10, (available - 2 * gridSide - columnSpacing) / 2);
    laidOutAspect_ = model_.presetThumbnailAspectRatio();
    const int tileHeight = PresetTile::heightFor(tileWidth, laidOutAspect_);
    std::set<std::string> placed;
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        PresetTile* t = tile(shown_[i].id);
        if (!t)
            continue;
        const int row = int(i / 2), col = int(i % 2);
        const QRect target(gridSide + col * (tileWidth + columnSpacing),
                           gridTop + row * (tileHeight + rowSpacing), tileWidth, tileHeight);
        if (t->geometry() != target)
            t->setGeometry(target);
        setVisibleIfChanged(t, true);
        placed.insert(shown_[i].id);
    }
    // New tiles start hidden and filtered ones may still be visible from before, so visibility is
    // settled for both groups here.
    for (auto& [id, t] : tiles_) {
        if (!placed.contains(id))
            setVisibleIfChanged(t, false);
    }
    // Rounds up, so five tiles take three rows and the height is 6 + 3 tile heights + 2 × 13 + 12.
    // No rows is a separate case, as the gap count would be -1.
    const int rows = int((shown_.size() + 1) / 2);
    const int height = rows == 0 ? 0 : gridTop + rows * tileHeight + (rows - 1) * rowSpacing + gridBottom;
    // A new height can show or hide the scroll bar, which changes the viewport width and leads
    // back here through the event filter.
    grid_->resize(available, height);
    updateDemand();
}

// Tells the tracker which presets should hold a request now; with the browser hidden, the other
// tab open or nothing shown, that is none. The tile size is computed as in `layoutTiles`, and the
// two must stay the same or the wrong rows would be requested.
void FilmBrowser::updateDemand()
{
    if (!isVisible() || pages_->currentWidget() != films_ || shown_.empty()) {
        tracker_.clear();
        return;
    }
    const int available = scroll_->viewport()->width();
    const int tileWidth = std::max(10, (available - 2 * gridSide - columnSpacing) / 2);
    const int tileHeight = PresetTile::heightFor(tileWidth, model_.presetThumbnailAspectRatio());
    const std::size_t rows = (shown_.size() + 1) / 2;
    const auto [first, end] = VisibilityTracker<std::string>::range(
        scroll_->verticalScrollBar()->value(), scroll_->viewport()->height(), gridTop,
        tileHeight + rowSpacing, tileHeight, rows, tileHeight);
    VisibilityTracker<std::string>::Items items;
    // Rows become indexes, two per row with `end` exclusive. Rows 1 to 3 of five presets give
    // indexes 2 to 4, the upper bound being cut from 6 to 5 because the last row is half full.
    for (std::size_t i = first * 2; i < std::min(shown_.size(), end * 2); ++i)
        items.emplace_back(shown_[i].id, shown_[i].id);
    tracker_.update(items);
}

void FilmBrowser::refresh()
{
    for (auto& [id, t] : tiles_)
        t->refresh();
}

// Only reacts to the resize; the event still goes on to the viewport.
bool FilmBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
        layoutTiles();
    return QWidget::eventFilter(watched, event);
}

void FilmBrowser::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt already reports the widget as visible during its show event, so the visibility check in
    // `updateDemand` passes here.
    updateDemand();
}

// A hidden browser holds no requests; `showEvent` works them out afresh from the scroll position.
void FilmBrowser::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    tracker_.clear();
}

} // namespace orvel
