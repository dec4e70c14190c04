/*
 * Lets the user search, filter and apply film looks, with a card of controls above a two-column
 * grid. The controls write to the model, and its change signals lead to refreshItems, which takes
 * the visible presets into the one row list that the grid and its delegate read. A click, Return
 * or an accessibility press on a card ends in applyPreset. Scrolling, resizing, showing and model
 * changes queue a single pass that requests previews for the rows in view, and the delegate paints
 * whatever the model holds at that moment.
 */
#include "OrvelVideo/videoui/VideoFilmsBrowser.h"

#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/FilmPopup.h"
#include "OrvelVideo/editorkit/VideoWidgets.h"
#include "OrvelVideo/videomodel/VideoModel.h"
#include "OrvelVideo/videoui/CardAccessibility.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvel {

// Holds the presets by value in `rows`, which the delegate, the grid and the browser read
// directly. A pointer into `rows` lasts only until refreshItems replaces the list.
class PresetCardsModel : public ValueListModel<PresetItem> {
public:
    PresetCardsModel() : ValueListModel<PresetItem>(&describe) {}

    static QVariant describe(const PresetItem& item, int role)
    {
        // The display text is not painted from here, since the delegate reads the item itself, but
        // the list view's type-to-find matches against it.
        if (role == Qt::DisplayRole)
            return QString::fromStdString(item.name);
        if (role == Qt::AccessibleTextRole)
            return QStringLiteral("Apply ") + QString::fromStdString(item.name);
        return {};
    }
};

namespace {

// These add up to the grid's heights: a card is 86 + 5 + 28 = 119 high, with 5 between preview and
// name, and a cell is 119 + 12 = 131.
constexpr int previewHeight = 86;
constexpr int previewWidth = 116;
constexpr int nameHeight = 28;
constexpr int rowSpacing = 12;

// Takes only the row number from the index and reads the rest from cards_ and the model while
// painting, so a new look or preview needs no more than a repaint of the viewport. Its parent must
// be the list view, because sizeHint reads the cell width from it.
class PresetCardDelegate : public QStyledItemDelegate {
public:
    PresetCardDelegate(VideoModel& model, PresetCardsModel& cards, QObject* parent)
        : QStyledItemDelegate(parent), model_(model), cards_(cards)
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.row() >= int(cards_.rows.size()))
            return;
        const PresetItem& item = cards_.rows[std::size_t(index.row())];
        const bool selected = model_.selectedPreset() == item.id;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect preview(option.rect.left(), option.rect.top(), option.rect.width(), previewHeight);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(preview), 6, 6);
        // This inner save holds the rounded clip. It is undone before the badge and outlines are
        // drawn, so the clip does not touch them.
        painter->save();
        painter->setClipPath(shape);
        // Black remains where no picture reaches: the whole preview without an image, or the strip
        // on the left when the card is wider than 116.
        painter->fillRect(preview, Qt::black);
        QImage image;
        // The preset's own preview comes first, then the first thumbnail of the active clip, and
        // with neither the card stays black.
        if (const auto found = model_.presetThumbs().find(item.id); found != model_.presetThumbs().end())
            image = thumbnailImage(found->second);
        else if (const VideoClip* clip = model_.activeClip(); clip && !clip->thumbnails.empty())
            image = thumbnailImage(clip->thumbnails.front());
        if (!image.isNull()) {
            // Fills 116 x 86 at the top right corner, cropped.
            const QRect frame(preview.right() + 1 - previewWidth, preview.top(), previewWidth, previewHeight);
            // Scaled until both sides cover the frame. A 1920 x 1080 image becomes about 153 x 86,
            // so some 18 are cut off on the left and on the right.
            const QSizeF size =
                QSizeF(image.size()).scaled(QSizeF(frame.size()), Qt::KeepAspectRatioByExpanding);
            // Intersecting keeps the rounded corners; the default operation would replace that
            // clip with the plain rectangle.
            painter->setClipRect(frame.intersected(preview), Qt::IntersectClip);
            painter->drawImage(QRectF(frame.center().x() + 0.5 - size.width() / 2,
                                      frame.center().y() + 0.5 - size.height() / 2, size.width(),
                                      size.height()),
                               image);
        }
        painter->restore();
        if (selected) {
            const QRect badge(preview.right() + 1 - 5 - 16, preview.top() + 5, 16, 16);
            painter->setPen(Qt::NoPen);
            painter->setBrush(EditorTheme::accent());
            // The disc is inset by 2 so that it stays behind the symbol drawn over it.
            painter->drawEllipse(QRectF(badge).adjusted(2, 2, -2, -2));
            EditorTheme::drawSymbol(*painter, badge, QStringLiteral("checkmark.circle.fill"), Qt::white, 16);
            // A pen 2 wide reaches 1 to either side of its path, so the inset of 1 keeps the
            // outline inside the preview; the radius shrinks from 6 to 5 to match.
            painter->setPen(QPen(EditorTheme::accent(), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(preview).adjusted(1, 1, -1, -1), 5, 5);
        }
        // Focus and the applied look are separate: arrow keys move the focused card without
        // applying it, so two cards can be marked at once.
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(QColor(255, 255, 255, 110), 1, Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(preview).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
        painter->setFont(EditorTheme::font(11));
        painter->setPen(EditorTheme::primary());
        // bottom() is the last row inside the preview, hence the + 1. With the card's top at 0 the
        // name starts at 85 + 1 + 5 = 91 and ends at 119; text that wraps beyond that is cut off.
        const QRect name(option.rect.left(), preview.bottom() + 1 + 5, option.rect.width(), nameHeight);
        painter->drawText(name, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          QString::fromStdString(item.name));
        painter->restore();
    }
    // 8 less than the cell leaves the space between columns: a cell of 150 gives a card of 142.
    // The 100 applies only when the parent is not a list view.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        const auto* grid = qobject_cast<const QListView*>(parent());
        return {grid ? grid->gridSize().width() - 8 : 100, previewHeight + 5 + nameHeight};
    }

private:
    VideoModel& model_;
    PresetCardsModel& cards_;
};

// Assistive technology reads each card as "Apply " and the look's name,
// selected while it is the applied look; pressing it applies the look.
class PresetGrid : public QListView, public AccessibleCards {
public:
    PresetGrid(VideoModel& model, PresetCardsModel& cards, std::function<void(const PresetItem&)> apply,
               QWidget* parent)
        : QListView(parent), model_(model), cards_(cards), apply_(std::move(apply))
    {
        installCardAccessibility();
        setAccessibleName(QStringLiteral("Films"));
        setModel(&cards_);
        setViewMode(QListView::IconMode);
        setMovement(QListView::Static);
        setResizeMode(QListView::Adjust);
        setWrapping(true);
        // The view may measure one card and use that for the rest, which holds because sizeHint
        // ignores the index.
        setUniformItemSizes(true);
        // The applied look lives in the model as selectedPreset; the view keeps no selection of
        // its own that could disagree with it.
        setSelectionMode(QAbstractItemView::NoSelection);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A bar that is always there keeps the viewport width, and so the column width,
        // independent of how many looks are listed.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    }
    // Called after a resize or scroll, when other rows may have come into view. It is empty until
    // the browser sets it, so both callers test it first.
    std::function<void()> layoutChanged;

    // Null for an invalid index or a row past the end. The pointer leads into cards_.rows, so
    // callers copy the item before applying it.
    const PresetItem* itemAt(const QModelIndex& index) const
    {
        if (!index.isValid() || index.row() >= int(cards_.rows.size()))
            return nullptr;
        return &cards_.rows[std::size_t(index.row())];
    }

    QString cardText(int row, QAccessible::Text kind) const override
    {
        const PresetItem* item = itemAt(cards_.index(row));
        return item && kind == QAccessible::Name ? QStringLiteral("Apply ") + QString::fromStdString(item->name)
                                                 : QString();
    }
    // Asked of the model on each call, so the answer agrees with what the delegate paints.
    void addCardState(int row, QAccessible::State& state) const override
    {
        const PresetItem* item = itemAt(cards_.index(row));
        state.selected = item && model_.selectedPreset() == item->id;
    }
    QStringList cardActionNames(int) const override { return {QAccessibleActionInterface::pressAction()}; }
    void doCardAction(int row, const QString& name) override
    {
        if (const PresetItem* item = itemAt(cards_.index(row)); item && name == QAccessibleActionInterface::pressAction()) {
            // Applying can make the model change its presets and refreshItems replace the rows,
            // which would leave `item` dangling during the call. The mouse and key handlers copy
            // for the same reason.
            const PresetItem copy = *item;
            apply_(copy);
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QListView::resizeEvent(event);
        // The spare 1 lets two cells fit without wrapping: a viewport of 301 gives 150 each, 300
        // in all. The minimum of 10 keeps the cell valid while the view has next to no width.
        const QSize cell(std::max((viewport()->width() - 1) / 2, 10),
                         previewHeight + 5 + nameHeight + rowSpacing);
        // Setting the grid size lays the items out again, so an unchanged size is skipped.
        if (gridSize() != cell)
            setGridSize(cell);
        if (layoutChanged)
            layoutChanged();
    }
    void scrollContentsBy(int dx, int dy) override
    {
        QListView::scrollContentsBy(dx, dy);
        if (layoutChanged)
            layoutChanged();
    }
    // The base class is not called, so focus and current card are set by hand, and only for a left
    // press on a card. Other presses do nothing, but are accepted so that they do not pass on to
    // the parent.
    void mousePressEvent(QMouseEvent* event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (const PresetItem* item = itemAt(index); item && event->button() == Qt::LeftButton) {
            setFocus(Qt::MouseFocusReason);
            setCurrentIndex(index);
            const PresetItem copy = *item;
            apply_(copy);
        }
        event->accept();
    }
    // The first press of a double click has already applied the look; swallowing the second keeps
    // it from being applied twice.
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    // Return applies the current card. Without one, and for other keys, the list view takes over,
    // which is how the arrow keys move between cards.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (const PresetItem* item = itemAt(currentIndex())) {
                const PresetItem copy = *item;
                apply_(copy);
                event->accept();
                return;
            }
        }
        QListView::keyPressEvent(event);
    }

private:
    VideoModel& model_;
    PresetCardsModel& cards_;
    std::function<void(const PresetItem&)> apply_;
};

// One text fills both fields of an option, so the titles in libraries() and filmTypes() are also
// the values the model receives. Rewording a title changes that value too.
QList<FilmPopupOption> optionsOf(const QStringList& titles)
{
    QList<FilmPopupOption> options;
    for (const QString& title : titles)
        options.append({title, title});
    return options;
}

} // namespace

const QStringList& VideoFilmsBrowser::libraries()
{
    static const QStringList list{QStringLiteral("All Looks"), QStringLiteral("My Presets")};
    return list;
}

const QStringList& VideoFilmsBrowser::filmTypes()
{
    static const QStringList list{QStringLiteral("All Films"), QStringLiteral("Color Films"),
                                  QStringLiteral("Color Negative"), QStringLiteral("Color Positive"),
                                  QStringLiteral("Black & White")};
    return list;
}

VideoFilmsBrowser::VideoFilmsBrowser(VideoModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      requestThumbnail_([this](const PresetItem& item) { model_.requestPresetThumbnail(item); }),
      saveLook_(new QToolButton(this)), more_(new QToolButton(this)), menu_(new QMenu(this)),
      search_(new QLineEdit(this)), clear_(new QToolButton(this)), cards_(new PresetCardsModel)
{
    // The model is created without a parent; this hands its deletion to the browser.
    cards_->setParent(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* card = new RoundedPanel(EditorTheme::panel(), 12, this);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Films"), card);
    title->setFont(EditorTheme::font(14, QFont::Medium));
    titleRow->addWidget(title);
    titleRow->addStretch();
    saveLook_->setIcon(EditorTheme::icon(QStringLiteral("plus.app")));
    saveLook_->setAutoRaise(true);
    saveLook_->setToolTip(QStringLiteral("Save Film Look"));
    saveLook_->setAccessibleName(QStringLiteral("Save Film Look"));
    titleRow->addWidget(saveLook_);
    more_->setIcon(EditorTheme::icon(QStringLiteral("ellipsis.circle"), Qt::white));
    more_->setFixedWidth(22);
    more_->setToolTip(QStringLiteral("More Actions"));
    more_->setAccessibleName(QStringLiteral("More Actions"));
    more_->setAutoRaise(true);
    more_->setPopupMode(QToolButton::InstantPopup);
    more_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"));
    more_->setMenu(menu_);
    titleRow->addWidget(more_);
    rows->addLayout(titleRow);

    auto* searchRow = new RoundedPanel(EditorTheme::input(), 6, card);
    searchRow->setFixedHeight(28);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(9, 0, 9, 0);
    searchLayout->setSpacing(6);
    search_->setFrame(false);
    search_->setFont(EditorTheme::font(11));
    search_->setPlaceholderText(QStringLiteral("Search films"));
    search_->setAccessibleName(QStringLiteral("Search films"));
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    searchLayout->addWidget(search_);
    clear_->setIcon(EditorTheme::icon(QStringLiteral("xmark.circle.fill"), EditorTheme::secondary()));
    clear_->setAutoRaise(true);
    clear_->setToolTip(QStringLiteral("Clear film search"));
    clear_->setAccessibleName(QStringLiteral("Clear film search"));
    searchLayout->addWidget(clear_);
    rows->addWidget(searchRow);

    library_ =
        new FilmPopup({[this] { return model_.presetLibrary(); },
                       [this](const QString& library) {
                           // Compared before the setter runs, since afterwards the two would be
                           // equal. A real change of library also puts the film type back to "All
                           // Films"; picking the same library again keeps it.
                           const bool changed = library != model_.presetLibrary();
                           model_.setPresetLibrary(library);
                           if (changed)
                               model_.setCategory(QStringLiteral("All Films"));
                       },
                       true},
                      optionsOf(libraries()), std::nullopt, true, QStringLiteral("Preset library"), card);
    filmType_ = new FilmPopup({[this] { return model_.category(); },
                               [this](const QString& category) { model_.setCategory(category); }, true},
                              optionsOf(filmTypes()), std::nullopt, true, QStringLiteral("Film type"), card);
    for (FilmPopup* picker : {library_, filmType_}) {
        picker->setFixedHeight(28);
        picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        rows->addWidget(picker);
    }
    count_ = new QLabel(card);
    count_->setFont(EditorTheme::font(10));
    QPalette secondary = count_->palette();
    secondary.setColor(QPalette::WindowText, EditorTheme::secondary());
    count_->setPalette(secondary);
    rows->addWidget(count_);
    column->addWidget(card);

    auto* grid = new PresetGrid(
        model_, *cards_, [this](const PresetItem& item) { apply(item); }, this);
    // The grid is passed as parent for sizeHint, not just for ownership.
    grid->setItemDelegate(new PresetCardDelegate(model_, *cards_, grid));
    grid->layoutChanged = [this] { scheduleThumbnailRequests(); };
    grid_ = grid;
    column->addWidget(grid_, 1);

    // textEdited fires for the user's typing but not for setText, so refreshItems can write the
    // field without a loop.
    connect(search_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setPresetSearch(text); });
    // Only the model is cleared here; its signal brings refreshItems, which empties the field and
    // hides this button.
    connect(clear_, &QToolButton::clicked, this, [this] { model_.setPresetSearch(QString()); });
    connect(saveLook_, &QToolButton::clicked, this, [this] { model_.setSaveLookSheet(true); });
    // The menu is filled each time it opens, so it needs no updates when looks or the roll change.
    connect(menu_, &QMenu::aboutToShow, this, &VideoFilmsBrowser::rebuildMenu);

    for (auto signal : {&VideoModel::presetSearchChanged, &VideoModel::categoryChanged,
                        &VideoModel::presetLibraryChanged, &VideoModel::userLooksChanged})
        connect(&model_, signal, this, &VideoFilmsBrowser::refreshItems);
    connect(&model_, &VideoModel::isInitializedChanged, this, &VideoFilmsBrowser::refreshItems);
    // Previews are asked again whenever some may have gone (a new active
    // clip, cleared caches, released memory, a clip read anew); the model
    // passes over what it has or is making.
    connect(&model_, &VideoModel::presetThumbsChanged, this, [this] {
        grid_->viewport()->update();
        scheduleThumbnailRequests();
    });
    // The repaint moves the mark on screen; assistive technology has to be told separately.
    connect(&model_, &VideoModel::selectedPresetChanged, this, [this] {
        grid_->viewport()->update();
        QAccessible::State selected;
        selected.selected = true;
        announceCardStates(grid_, selected);
    });
    // Cards without their own preview show this clip's first thumbnail, so they are repainted as
    // well.
    connect(&model_, &VideoModelInterface::activeClipChanged, this, [this] {
        refreshHeader();
        grid_->viewport()->update();
        scheduleThumbnailRequests();
    });
    connect(&model_, &VideoModelInterface::rollChanged, this, &VideoFilmsBrowser::refreshHeader);
    refreshItems();
}

// Replaces the default, which asks the model. An empty function turns requests off. Nothing is
// requested until the next scheduled pass.
void VideoFilmsBrowser::setThumbnailRequest(std::function<void(const PresetItem&)> request)
{
    requestThumbnail_ = std::move(request);
}

const std::vector<PresetItem>& VideoFilmsBrowser::items() const
{
    return cards_->rows;
}

QString VideoFilmsBrowser::countText(std::size_t looks, int colorProfiles)
{
    return QStringLiteral("%1 looks · %2 color profiles").arg(looks).arg(colorProfiles);
}

void VideoFilmsBrowser::apply(const PresetItem& item)
{
    model_.applyPreset(item);
}

// Many calls in one turn, as while scrolling, become one queued pass.
void VideoFilmsBrowser::scheduleThumbnailRequests()
{
    if (requestScheduled_)
        return;
    requestScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the requests go out, so a preview change they set off at once can
            // queue another pass.
            requestScheduled_ = false;
            requestVisibleThumbnails();
        },
        Qt::QueuedConnection);
}

void VideoFilmsBrowser::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A pass that ran while the grid was hidden asked for nothing, so showing has to schedule a
    // new one.
    scheduleThumbnailRequests();
}

void VideoFilmsBrowser::requestVisibleThumbnails()
{
    if (!requestThumbnail_ || !grid_->isVisible())
        return;
    const QRect view = grid_->viewport()->rect();
    // Goes through all rows, but asks only for cards at least partly inside the viewport.
    for (int row = 0; row < int(cards_->rows.size()); ++row)
        if (grid_->visualRect(cards_->index(row)).intersects(view))
            requestThumbnail_(cards_->rows[std::size_t(row)]);
}

void VideoFilmsBrowser::refreshItems()
{
    // Setting equal text would still move the cursor to the end, which would disturb typing in the
    // middle of a word.
    if (search_->text() != model_.presetSearch())
        search_->setText(model_.presetSearch());
    setVisibleIfChanged(clear_, !model_.presetSearch().isEmpty());
    library_->refresh();
    filmType_->refresh();
    std::vector<PresetItem> visible = model_.visiblePresets();
    // The size is read here because `visible` is moved from below.
    setTextIfChanged(count_, countText(visible.size(), model_.colorFilmCount()));
    // An equal list leaves the rows, and with them the grid's current card, untouched.
    const bool changed = visible != cards_->rows;
    if (changed) {
        cards_->reset(std::move(visible));
        scheduleThumbnailRequests();
    }
    refreshHeader();
}

void VideoFilmsBrowser::refreshHeader()
{
    setEnabledIfChanged(saveLook_, model_.activeClip() != nullptr);
}

void VideoFilmsBrowser::rebuildMenu()
{
    // clear() also deletes the actions made for the previous opening, since the menu owns them.
    menu_->clear();
    QAction* applyAll =
        menu_->addAction(QStringLiteral("Apply Look to All Clips"), this, [this] { model_.applyToRoll(); });
    applyAll->setEnabled(!model_.roll().empty());
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("Import Presets from Orvel"), this,
                     [this] { model_.importOrvelLooks(true); });
    menu_->addSeparator();
    for (const VideoLook& look : model_.userLooks()) {
        // An ampersand in a name is shown, not taken as a shortcut mark.
        QString title = QString::fromStdString(look.name);
        title.replace(u'&', QStringLiteral("&&"));
        // The action keeps the id, not the look, because the list can change before it is chosen.
        // The look is searched for again by then, and if it is gone nothing happens.
        const Uuid id = look.id;
        menu_->addAction(title, this, [this, id] {
            for (const VideoLook& candidate : model_.userLooks())
                if (candidate.id == id) {
                    model_.applyLook(candidate);
                    // Returning at once means the loop does not go on over a list that applying
                    // may have changed.
                    return;
                }
        });
    }
}

} // namespace orvel
