/*
 * Builds the photo browsing workspace: a sidebar with folders, filters and counts beside a header,
 * a search bar, an error banner and a stack showing either the grid or a message page. The library
 * model holds the state; controls call its setters, and its signals run the refresh methods that
 * write the result back into the widgets. The constructor therefore creates the widgets first,
 * then connects the signals, then runs a first refresh, since refreshes use the widget pointers
 * unchecked. Editing, pasting, clearing, exporting and saving a series go to callbacks given at
 * construction, while moves to the Trash pass through a confirmation that keeps its own list.
 */
#include "OrvelVideo/libraryui/LibraryView.h"

#include "OrvelVideo/editorkit/BusyIndicator.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/FileReveal.h"
#include "OrvelVideo/editorkit/FileSelectionCommand.h"
#include "OrvelVideo/library/LibraryModel.h"
#include "OrvelVideo/libraryui/FilesFolderTree.h"
#include "OrvelVideo/libraryui/FilesStyle.h"
#include "OrvelVideo/libraryui/FilesText.h"
#include "OrvelVideo/libraryui/LibraryGrid.h"
#include "OrvelVideo/photomodel/EditorServices.h"
#include "OrvelVideo/sharedmodel/FolderTreeModel.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace orvel {

namespace {

QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    // Starting from the application font keeps the user's family; the pixel size then replaces
    // whatever size that font carried.
    QFont f = QGuiApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

void setColour(QWidget* widget, const QColor& colour, QPalette::ColorRole role = QPalette::WindowText)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    // Buttons draw with ButtonText, so a text colour is set for both roles and controls under this
    // widget inherit it too.
    if (role == QPalette::WindowText)
        palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

QWidget* filled(QWidget* widget, const QColor& colour)
{
    // A plain child widget shows its parent's background unless it fills its own, so the palette
    // colour alone would not appear. The widget is returned so that creation and filling fit in
    // one expression.
    widget->setAutoFillBackground(true);
    setColour(widget, colour, QPalette::Window);
    return widget;
}

QLabel* label(const QString& text, int pixelSize, const QColor& colour, QWidget* parent,
              QFont::Weight weight = QFont::Normal)
{
    auto* out = new QLabel(text, parent);
    out->setFont(systemFont(pixelSize, weight));
    setColour(out, colour);
    return out;
}

QFrame* divider(QWidget* parent, bool vertical)
{
    auto* line = new QFrame(parent);
    // QWIDGETSIZE_MAX leaves the long side without a limit, and the expanding policy below
    // stretches it; just the one-pixel side is really held.
    line->setFixedSize(vertical ? QSize(1, QWIDGETSIZE_MAX) : QSize(QWIDGETSIZE_MAX, 1));
    line->setSizePolicy(vertical ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                        vertical ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    filled(line, QColor(0, 0, 0));
    return line;
}

// The workspace's small borderless icon button: a symbol at 12 points in a
// 22 × 26 frame, its label as help text and accessible name.
class SymbolButton final : public QAbstractButton {
public:
    SymbolButton(const QString& symbol, const QString& text, QWidget* parent, QSize size = {22, 26},
                 qreal pixels = 12)
        : QAbstractButton(parent), pixels_(pixels)
    {
        setFixedSize(size);
        // Without focus a click leaves the keyboard where it was, for example in the grid or the
        // search field.
        setFocusPolicy(Qt::NoFocus);
        setSymbol(symbol, text);
    }
    void setSymbol(const QString& symbol, const QString& text)
    {
        symbol_ = symbol;
        setToolTip(text);
        setAccessibleName(text);
        // The text is never painted, since paintEvent() draws just the symbol; it serves the
        // button's description.
        setText(text);
        // The base class knows nothing of symbol_, so a change of symbol with the same text would
        // not repaint by itself.
        update();
    }
    const QString& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor colour = FilesStyle::text();
        // Disabled is tested before pressed, so a button that is disabled while held down looks
        // disabled.
        if (!isEnabled())
            colour.setAlphaF(0.35f);
        else if (isDown())
            colour = FilesStyle::secondary();
        EditorTheme::drawSymbol(painter, rect(), symbol_, colour, pixels_);
    }

private:
    QString symbol_;
    qreal pixels_;
};

// A favourite or recent folder row of the sidebar.
class ShortcutButton final : public QAbstractButton {
public:
    ShortcutButton(const std::filesystem::path& folder, const QString& symbol, bool current, QWidget* parent)
        : QAbstractButton(parent), symbol_(symbol), current_(current)
    {
        // A root such as "/" has no filename, so the whole path is shown instead: "/data/Photos"
        // reads "Photos" and "/" reads "/".
        std::string name = folder.filename().string();
        if (name.empty())
            name = folder.string();
        setText(QString::fromStdString(name));
        setToolTip(QString::fromStdString(folder.string()));
        // Publishes the highlight as a property for code outside the class; the painting below
        // uses current_.
        setProperty("highlighted", current);
        setFixedHeight(27);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (current_) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 4, 4);
            // White at alpha 20 of 255, about 8 percent, lightens the sidebar colour instead of
            // covering it.
            painter.fillPath(path, QColor(255, 255, 255, 20));
        }
        EditorTheme::drawSymbol(painter, QRectF(12, 0, 16, height()), symbol_, FilesStyle::secondary(), 11);
        painter.setPen(FilesStyle::text());
        // The text starts after a 12 pixel margin, the 16 pixel symbol and an 8 pixel gap, at 36.
        // With 12 kept free on the right, a 200 pixel row leaves 152 for the name.
        const int left = 12 + 16 + 8;
        const int available = width() - left - 12;
        // Eliding in the middle keeps both ends of a long name, which often tell similar folders
        // apart. The full path stays in the tooltip.
        painter.drawText(QRect(left, 0, available, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, available));
    }

private:
    QString symbol_;
    // Set once: refreshSidebar() makes new rows when the folder changes instead of updating old
    // ones.
    bool current_;
};

// The light filled main button of the header.
class PrimaryButton final : public QAbstractButton {
public:
    explicit PrimaryButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFont(systemFont(12, QFont::DemiBold));
        setFixedHeight(34);
        setFocusPolicy(Qt::NoFocus);
    }
    // Leaves 20 pixels on each side of the label. refreshHeader() takes its width from here, so
    // the font must be set before, as the constructor does.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 40, 34}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto style = FilesPrimaryButtonStyle::colours(isEnabled(), isDown());
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), FilesPrimaryButtonStyle::cornerRadius,
                            FilesPrimaryButtonStyle::cornerRadius);
        painter.fillPath(path, style.fill);
        painter.setPen(style.label);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// A plain text button (breadcrumbs, "Clear Filters").
QPushButton* textButton(const QString& text, int pixelSize, const QColor& colour, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setFont(systemFont(pixelSize));
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    // The style sheet carries the colour because it takes over the button's drawing.
    // QColor::name() writes #rrggbb without alpha, so a translucent colour would come out opaque.
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; padding: 0; color: %1; background: transparent; }")
            .arg(colour.name()));
    return button;
}

} // namespace

// The library is not owned and the widgets' handlers call it directly, so it has to outlive this
// view. Callbacks may be empty; they are tested when used, not here.
LibraryView::LibraryView(LibraryModel& library, PhotoPreviewStore& previews, bool hasCopiedEdits,
                         std::set<std::string> editedIDs, Action editSelection, Action exportEdits,
                         Action pasteCopied, Action clearCopied, Action saveSeries, QWidget* parent)
    : QWidget(parent), library_(library), previews_(previews), hasCopiedEdits_(hasCopiedEdits),
      editedIDs_(std::move(editedIDs)), editSelection_(std::move(editSelection)),
      exportSelection_(std::move(exportEdits)), pasteEdits_(std::move(pasteCopied)),
      clearEdits_(std::move(clearCopied)), saveSeries_(std::move(saveSeries))
{
    // Children inherit this font unless they set one of their own.
    setFont(systemFont(12));
    filled(this, FilesStyle::workspace());
    setColour(this, FilesStyle::text());

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(makeSidebar());
    root->addWidget(divider(this, true));

    auto* main = new QWidget(this);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(makeSearchBar());

    banner_ = new QWidget(main);
    // Orange at alpha 31 of 255, about 12 percent, tints the workspace colour behind the message.
    filled(banner_, QColor(255, 165, 0, 31));
    auto* bannerRow = new QHBoxLayout(banner_);
    bannerRow->setContentsMargins(12, 12, 12, 12);
    bannerRow->setSpacing(8);
    // Here the symbol button serves as a plain icon: it has no text and nothing is connected to
    // its click.
    bannerRow->addWidget(
        new SymbolButton(QStringLiteral("exclamationmark.triangle"), {}, banner_, {16, 16}, 12), 0,
        Qt::AlignTop);
    bannerText_ = label({}, 11, FilesStyle::text(), banner_);
    // The user can select the message with the mouse and copy it, for instance to report it.
    bannerText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bannerText_->setWordWrap(true);
    bannerRow->addWidget(bannerText_, 1);
    auto* dismiss =
        new SymbolButton(QStringLiteral("xmark"), QStringLiteral("Dismiss message"), banner_, {16, 16}, 12);
    // Clearing the error in the library is enough: errorChanged leads to refreshBanner(), which
    // hides the banner. The view keeps no dismissed state of its own.
    connect(dismiss, &QAbstractButton::clicked, this, [this] { library_.setError(std::nullopt); });
    bannerRow->addWidget(dismiss, 0, Qt::AlignTop);
    column->addWidget(banner_);

    stack_ = new QStackedWidget(main);
    LibraryGrid::Callbacks callbacks;
    // The callback is tested at each call, so a view built without an edit action ignores the
    // request.
    callbacks.edit = [this](const URLs& urls) {
        if (editSelection_)
            editSelection_(urls);
    };
    callbacks.trash = [this](const URLs& urls) { confirmTrash(urls); };
    callbacks.contextMenu = [this](const LibraryItem& item, const QPoint& at) {
        auto* menu = itemContextMenu(item, this);
        // popup() returns at once, so the menu cannot be deleted here; it deletes itself on
        // closing, and each request builds a new one.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    };
    grid_ = new LibraryGrid(library_, previews_, std::move(callbacks), stack_);
    grid_->setEditedIDs(editedIDs_);
    stack_->addWidget(grid_);
    // makeStatePage() parents its page to stack_, so the stack must exist by now.
    stack_->addWidget(makeStatePage());
    column->addWidget(stack_, 1);
    root->addWidget(main, 1);

    // The window's Select All command (Ctrl+A) selects every visible
    // photograph while this workspace is in it.
    selectAll_ = new SelectionCommandAnchor(this);
    selectAll_->command().setAction([this] { library_.selectAll(); });

    // Each published change redraws only what shows it.
    auto folders = [this] {
        // Folder and shortcut changes also decide the star's state and whether Refresh is enabled,
        // so the header and search bar follow the sidebar.
        refreshSidebar();
        refreshCrumbs();
        refreshHeader();
        refreshSearchBar();
    };
    auto listing = [this] {
        // These signals can change which page is shown as well as the counts, but they leave the
        // sidebar's rows alone.
        refreshContent();
        refreshFooter();
    };
    auto state = [this] {
        // Selection and Trash activity affect the edit button, Refresh and the footer; the page in
        // the stack does not depend on them.
        refreshHeader();
        refreshSearchBar();
        refreshFooter();
    };
    auto filters = [this] {
        // Just the controls are brought into line here. The photographs that pass the filters
        // arrive through the listing signals.
        refreshFilters();
        refreshSearchBar();
    };
    // The list deduces a single pointer type, so signals can share a loop just when their
    // signatures match.
    for (auto signal : {&LibraryModel::folderURLChanged, &LibraryModel::favoriteFoldersChanged,
                        &LibraryModel::recentFoldersChanged, &LibraryModel::canGoBackChanged,
                        &LibraryModel::canGoForwardChanged})
        connect(&library_, signal, this, folders);
    for (auto signal : {&LibraryModel::itemsChanged, &LibraryModel::visibleItemsChanged,
                        &LibraryModel::isLoadingChanged, &LibraryModel::hasListedFolderChanged})
        connect(&library_, signal, this, listing);
    for (auto signal : {&LibraryModel::isTrashingChanged, &LibraryModel::selectedIDsChanged})
        connect(&library_, signal, this, state);
    for (auto signal : {&LibraryModel::searchChanged, &LibraryModel::fileFilterChanged,
                        &LibraryModel::ratingFilterChanged, &LibraryModel::sortOrderChanged})
        connect(&library_, signal, this, filters);
    connect(&library_, &LibraryModel::errorChanged, this, &LibraryView::refreshBanner);
    // Signals report later changes, not the present state, so the first fill is done by hand once
    // the widgets and connections exist.
    folders();
    listing();
    filters();
    refreshBanner();
}

LibraryView::~LibraryView()
{
    // Child widgets are destroyed later, by the base class, when this class's members are already
    // gone. The grid is told to withdraw while the library and callbacks it was given still exist.
    if (grid_)
        grid_->withdrawAll();
}

void LibraryView::setEditedIDs(std::set<std::string> ids)
{
    // The view keeps its own set besides the grid's, because itemContextMenu() reads it to decide
    // whether Clear Edits is enabled.
    editedIDs_ = std::move(ids);
    grid_->setEditedIDs(editedIDs_);
}

QAction* LibraryView::selectAllAction() const
{
    return selectAll_->command().command();
}

bool LibraryView::gridFocused() const
{
    return grid_->hasFocus();
}

QString LibraryView::imagesText(std::size_t count)
{
    // Only a count of exactly 1 is singular: 1 gives "1 Image", while 0 gives "0 Images" and 12
    // gives "12 Images".
    return QStringLiteral("%1 Image%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString LibraryView::headerTitle(const std::optional<std::filesystem::path>& folder)
{
    if (!folder)
        return QStringLiteral("Files");
    // The root folder has an empty filename and gets the same general title as no folder at all.
    const std::string name = folder->filename().string();
    return name.empty() ? QStringLiteral("Files") : QString::fromStdString(name);
}

QString LibraryView::crumbName(const std::filesystem::path& crumb)
{
    // The root is named here because its filename is empty and its crumb would have no text to
    // click.
    if (crumb == "/")
        return QStringLiteral("Computer");
    return QString::fromStdString(crumb.filename().string());
}

QString LibraryView::ratingFilterTitle(std::int64_t value)
{
    // Any negative value means no filter. From 0 the value indexes the titles: 0 is "Unrated", 3
    // is "★★★ and above", and anything over 5 is held at 5, so the index stays inside the table.
    if (value < 0)
        return QStringLiteral("All Ratings");
    static const char* const titles[] = {"Unrated",         "★ and above",    "★★ and above",
                                         "★★★ and above", "★★★★ and above", "★★★★★"};
    // The bytes are decoded as UTF-8 because the stars are outside ASCII.
    return QString::fromUtf8(titles[std::min<std::int64_t>(value, 5)]);
}

QWidget* LibraryView::makeSidebar()
{
    // The sidebar has four bands: a heading with navigation buttons, a scrolling folder area, the
    // filters and the footer. Just the folder area stretches, so a small window takes its space
    // from there.
    auto* sidebar = filled(new QWidget(this), FilesStyle::sidebar());
    sidebar->setFixedWidth(sidebarWidth);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QWidget(sidebar);
    top->setFixedHeight(52);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(14, 0, 14, 0);
    topRow->setSpacing(8);
    topRow->addWidget(label(QStringLiteral("Folders"), 13, FilesStyle::text(), top, QFont::Medium));
    topRow->addStretch();
    back_ = new SymbolButton(QStringLiteral("chevron.left"), QStringLiteral("Back"), top);
    forward_ = new SymbolButton(QStringLiteral("chevron.right"), QStringLiteral("Forward"), top);
    up_ = new SymbolButton(QStringLiteral("arrow.up"), QStringLiteral("Parent folder"), top);
    auto* choose =
        new SymbolButton(QStringLiteral("folder.badge.plus"), QStringLiteral("Choose folder"), top);
    connect(back_, &QAbstractButton::clicked, this, [this] { library_.goBack(); });
    connect(forward_, &QAbstractButton::clicked, this, [this] { library_.goForward(); });
    connect(up_, &QAbstractButton::clicked, this, [this] { library_.goUp(); });
    connect(choose, &QAbstractButton::clicked, this, [this] { library_.chooseFolder(); });
    // The cast gives the list one element type; choose alone is declared as the derived class, and
    // the loop would not compile without it.
    for (QAbstractButton* button : {back_, forward_, up_, static_cast<QAbstractButton*>(choose)})
        topRow->addWidget(button);
    column->addWidget(top);
    column->addWidget(divider(sidebar, false));

    auto* scroll = new QScrollArea(sidebar);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the scroll area, so long names are elided by their rows
    // instead of needing a sideways scroll.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* sections = filled(new QWidget(scroll), FilesStyle::sidebar());
    auto* list = new QVBoxLayout(sections);
    list->setContentsMargins(0, 8, 0, 8);
    list->setSpacing(5);
    auto sectionTitle = [&](const QString& text) {
        auto* title = label(text.toUpper(), 10, FilesStyle::secondary(), sections, QFont::DemiBold);
        title->setContentsMargins(12, 15, 12, 4);
        return title;
    };
    list->addWidget(sectionTitle(QStringLiteral("Favorites")));
    // Starts empty and is filled by refreshSidebar(). Its heading sits outside the layout and so
    // survives each refill; the heading of the recent folders is inside theirs and disappears with
    // them.
    favorites_ = new QVBoxLayout;
    favorites_->setSpacing(5);
    list->addLayout(favorites_);
    list->addWidget(sectionTitle(QStringLiteral("Folders")));
    // The tree reports back through these callbacks instead of holding the library. Its parent,
    // sections, is also the parent that refreshSidebar() gives to the rows it creates.
    tree_ = new FilesFolderTree(
        library_.folderTree(), library_.folderURL(),
        [this](const std::filesystem::path& url) { library_.openFolder(url); },
        [this](const std::filesystem::path& url) { library_.toggleFavorite(url); },
        [this](const std::filesystem::path& url) { return library_.isFavorite(url); }, sections);
    list->addWidget(tree_);
    recents_ = new QVBoxLayout;
    recents_->setSpacing(5);
    list->addLayout(recents_);
    // Takes up spare height, so short lists stay at the top instead of spreading out.
    list->addStretch();
    scroll->setWidget(sections);
    column->addWidget(scroll, 1);

    // The filters stay in view under the folders, however far the tree
    // opens along the path of the folder shown.
    auto* filters = new QWidget(sidebar);
    filters->setObjectName(QStringLiteral("filters"));
    auto* filterColumn = new QVBoxLayout(filters);
    filterColumn->setContentsMargins(0, 0, 0, 0);
    filterColumn->setSpacing(0);
    filterColumn->addWidget(divider(filters, false));
    auto* filterTitle = label(QStringLiteral("Filter").toUpper(), 10, FilesStyle::secondary(), filters,
                              QFont::DemiBold);
    filterTitle->setContentsMargins(12, 15, 12, 4);
    filterColumn->addWidget(filterTitle);
    auto* form = new QVBoxLayout;
    form->setContentsMargins(12, 5, 12, 16);
    form->setSpacing(12);
    filterColumn->addLayout(form);
    // The box is passed as a reference to the pointer, so the call fills in the member that the
    // later connections and refreshes use.
    auto popup = [&](const QString& title, QComboBox*& box) {
        auto* row = new QHBoxLayout;
        row->addWidget(label(title, 11, FilesStyle::text(), filters));
        box = new QComboBox(filters);
        box->setFont(systemFont(11));
        row->addWidget(box, 1);
        form->addLayout(row);
    };
    popup(QStringLiteral("File Type"), fileFilter_);
    // refreshFilters() turns the current filter straight into an index, so this array must stay in
    // the order of the enum's values.
    for (auto filter : allLibraryFileFilters)
        fileFilter_->addItem(
            QString::fromUtf8(rawValue(filter).data(), static_cast<int>(rawValue(filter).size())));
    popup(QStringLiteral("Rating"), ratingFilter_);
    // Ratings from -1 to 5 take the indexes 0 to 6, always one higher than the value. The handler
    // below and refreshFilters() depend on that shift.
    for (int value = -1; value <= 5; ++value)
        ratingFilter_->addItem(ratingFilterTitle(value), value);
    // activated fires for the user's choice and not for setCurrentIndex(), so a refresh that sets
    // the box does not call the library again.
    connect(fileFilter_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        library_.setFileFilter(allLibraryFileFilters[static_cast<std::size_t>(index)]);
    });
    connect(ratingFilter_, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { library_.setRatingFilter(index - 1); });
    clearFilters_ = textButton(QStringLiteral("Clear Filters"), 12, FilesStyle::secondary(), filters);
    // Resets the three conditions that refreshFilters() tests for this button. The search field
    // empties itself through refreshSearchBar(), as it does for any change made in the library.
    connect(clearFilters_, &QAbstractButton::clicked, this, [this] {
        library_.setFileFilter(LibraryFileFilter::all);
        library_.setRatingFilter(-1);
        library_.setSearch({});
    });
    form->addWidget(clearFilters_, 0, Qt::AlignLeft);
    column->addWidget(filters);
    column->addWidget(divider(sidebar, false));

    auto* footer = new QWidget(sidebar);
    auto* lines = new QVBoxLayout(footer);
    lines->setContentsMargins(14, 14, 14, 14);
    lines->setSpacing(5);
    auto* countRow = new QHBoxLayout;
    counts_ = label({}, 11, FilesStyle::secondary(), footer);
    countRow->addWidget(counts_);
    countRow->addStretch();
    footerBusy_ = new BusyIndicator(12, footer);
    countRow->addWidget(footerBusy_);
    lines->addLayout(countRow);
    selection_ = label({}, 11, FilesStyle::secondary(), footer);
    lines->addWidget(selection_);
    hint_ = label({}, 10, FilesStyle::secondary(), footer);
    lines->addWidget(hint_);
    column->addWidget(footer);
    return sidebar;
}

void LibraryView::refreshSidebar()
{
    back_->setEnabled(library_.canGoBack());
    forward_->setEnabled(library_.canGoForward());
    up_->setEnabled(library_.canGoUp());
    // The tree is told of the folder and keeps its widget, while the shortcut rows below are
    // thrown away and built again.
    tree_->setCurrent(library_.folderURL());

    auto clear = [](QVBoxLayout* layout) {
        // takeAt() returns null once the layout is empty, which ends the loop. It hands over the
        // layout item, to be deleted here, but leaves the widget alive.
        while (auto* item = layout->takeAt(0)) {
            if (auto* widget = item->widget()) {
                // A click on a shortcut can lead back here while that button is still handling it,
                // so deletion waits for the event loop. Hiding it keeps the old row from showing
                // next to the new ones until then.
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
    };
    auto* parent = tree_->parentWidget();
    auto shortcut = [&](const std::filesystem::path& folder, const QString& symbol, bool recent) {
        // Paths are compared as written, so another spelling of the same folder is not
        // highlighted.
        const bool current = library_.folderURL() && *library_.folderURL() == folder;
        auto* button = new ShortcutButton(folder, symbol, current, parent);
        button->setObjectName(QString::fromStdString(folder.string()));
        // The folder is captured by value, because opening it can change the lists that the
        // reference points into.
        connect(button, &QAbstractButton::clicked, this, [this, folder] { library_.openFolder(folder); });
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        // With the button as context, this connection ends together with its row.
        connect(button, &QWidget::customContextMenuRequested, button,
                [this, button, folder, recent](const QPoint& at) {
                    // The menu is a child of its row, so a rebuild of the sidebar while it is open
                    // takes it down with the row.
                    auto* menu = new QMenu(button);
                    menu->setAttribute(Qt::WA_DeleteOnClose);
                    if (recent) {
                        // The wording is chosen when the menu opens, since a recent folder may be
                        // a favourite as well.
                        menu->addAction(library_.isFavorite(folder) ? QStringLiteral("Remove from Favorites")
                                                                    : QStringLiteral("Add to Favorites"),
                                        this, [this, folder] { library_.toggleFavorite(folder); });
                        menu->addAction(QStringLiteral("Remove from Recent"), this,
                                        [this, folder] { library_.removeRecent(folder); });
                    } else {
                        // A row in this list is a favourite already, so the toggle can be worded
                        // as a removal.
                        menu->addAction(QStringLiteral("Remove from Favorites"), this,
                                        [this, folder] { library_.toggleFavorite(folder); });
                    }
                    menu->popup(button->mapToGlobal(at));
                });
        return button;
    };

    clear(favorites_);
    if (library_.favoriteFolders().empty()) {
        // The hint goes into the favourites layout itself, so the next clear removes it like any
        // row.
        auto* hint =
            label(QStringLiteral("Star a folder to keep it here."), 11, FilesStyle::secondary(), parent);
        hint->setObjectName("favoritesHint");
        hint->setContentsMargins(12, 0, 12, 10);
        favorites_->addWidget(hint);
    }
    for (const auto& folder : library_.favoriteFolders())
        favorites_->addWidget(shortcut(folder, QStringLiteral("star.fill"), false));

    clear(recents_);
    const auto& recent = library_.recentFolders();
    if (!recent.empty()) {
        auto* title = label(QStringLiteral("RECENT"), 10, FilesStyle::secondary(), parent, QFont::DemiBold);
        title->setContentsMargins(12, 15, 12, 4);
        recents_->addWidget(title);
        // Shows the first eight at most: of eleven recent folders the last three are left out here
        // but remain in the library's list.
        for (std::size_t i = 0; i < recent.size() && i < 8; ++i)
            recents_->addWidget(shortcut(recent[i], QStringLiteral("clock"), true));
    }

    refreshFilters();
}

void LibraryView::refreshFilters()
{
    // The cast relies on the box holding its entries in enum order, as makeSidebar() adds them.
    fileFilter_->setCurrentIndex(static_cast<int>(library_.fileFilter()));
    // The rating sits one place lower than its index: -1 selects entry 0 and 3 selects entry 4.
    ratingFilter_->setCurrentIndex(static_cast<int>(library_.ratingFilter()) + 1);
    // The button appears as soon as one of the three conditions differs from its neutral value:
    // all files, rating -1, empty search.
    clearFilters_->setVisible(library_.fileFilter() != LibraryFileFilter::all ||
                              library_.ratingFilter() != -1 || !library_.search().empty());
}

void LibraryView::refreshFooter()
{
    // The first number counts what passes the filters, the second what was listed: "12 of 40
    // images" means that 28 are hidden.
    counts_->setText(
        QStringLiteral("%1 of %2 images").arg(library_.visibleItems().size()).arg(library_.items().size()));
    // Reading a folder and moving files share one indicator, so it stays until both have ended.
    footerBusy_->setVisible(library_.isLoading() || library_.isTrashing());
    selection_->setText(QStringLiteral("%1 selected · %2")
                            .arg(library_.selectedIDs().size())
                            .arg(fileByteCountText(library_.selectedByteCount())));
    hint_->setText(library_.isTrashing() ? QStringLiteral("Moving files to Trash…")
                                         : QStringLiteral("Ctrl-click to select · Shift-click for a range"));
}

QWidget* LibraryView::makeHeader()
{
    auto* header = filled(new QWidget(this), FilesStyle::surface());
    header->setFixedHeight(84);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(22, 17, 22, 17);
    row->setSpacing(16);
    auto* block = new QVBoxLayout;
    block->setSpacing(6);
    title_ = label({}, 19, FilesStyle::text(), header, QFont::Medium);
    block->addWidget(title_);
    auto* strip = new QWidget(header);
    strip->setFixedHeight(15);
    crumbs_ = new QHBoxLayout(strip);
    crumbs_->setContentsMargins(0, 0, 0, 0);
    crumbs_->setSpacing(5);
    // This stretch stays the last item for good: crumbs are inserted before it, and
    // refreshCrumbs() stops clearing when one item is left.
    crumbs_->addStretch();
    block->addWidget(strip);
    row->addLayout(block, 1);
    favorite_ =
        new SymbolButton(QStringLiteral("star"), QStringLiteral("Add current folder to Favorites"), header);
    // The folder is read at the click, not when the header is built, so the star acts on the
    // folder open at that moment.
    connect(favorite_, &QAbstractButton::clicked, this, [this] {
        if (library_.folderURL())
            library_.toggleFavorite(*library_.folderURL());
    });
    row->addWidget(favorite_);
    editButton_ = new PrimaryButton(header);
    editButton_->setToolTip(QStringLiteral("Open the selected photographs as an editing series"));
    // The selection is likewise fetched at the click, so no copy of it can fall out of date.
    connect(editButton_, &QAbstractButton::clicked, this, [this] {
        if (editSelection_)
            editSelection_(library_.selectedURLs());
    });
    row->addWidget(editButton_);
    return header;
}

void LibraryView::refreshCrumbs()
{
    const auto& folder = library_.folderURL();
    title_->setText(headerTitle(folder));
    // Removes everything but the closing stretch. Deletion is deferred because a click on a crumb
    // can bring control back here from that same crumb.
    while (crumbs_->count() > 1) {
        auto* item = crumbs_->takeAt(0);
        if (auto* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    auto* strip = crumbs_->parentWidget();
    // Counts the insert position from the left, so new items keep path order and stay ahead of the
    // stretch.
    int at = 0;
    for (const auto& crumb : library_.breadcrumbs()) {
        auto* button = textButton(crumbName(crumb), 11, FilesStyle::secondary(), strip);
        button->setObjectName("crumb");
        button->setToolTip(QString::fromStdString(crumb.string()));
        // The crumb is captured by value, since the loop variable is gone when the click comes.
        connect(button, &QAbstractButton::clicked, this, [this, crumb] { library_.openFolder(crumb); });
        crumbs_->insertWidget(at++, button);
        // A chevron follows each crumb except the open folder. For the crumbs "/", "/a" and "/a/b"
        // with "/a/b" open, that gives two chevrons and none at the end.
        if (!folder || crumb != *folder) {
            auto* chevron = new SymbolButton(QStringLiteral("chevron.right"), {}, strip, {8, 15}, 8);
            chevron->setObjectName("chevron");
            // The chevron is decoration, so it lets mouse events through to the strip.
            chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
            crumbs_->insertWidget(at++, chevron);
        }
    }
}

void LibraryView::refreshHeader()
{
    const auto& folder = library_.folderURL();
    favorite_->setVisible(folder.has_value());
    // The test of folder comes first and stops the expression, so the optional is not dereferenced
    // when no folder is open.
    const bool isFavorite = folder && library_.isFavorite(*folder);
    // The cast holds because makeHeader() creates this button as a SymbolButton. Any other class
    // put there would have to change this line too.
    static_cast<SymbolButton*>(favorite_)->setSymbol(
        isFavorite ? QStringLiteral("star.fill") : QStringLiteral("star"),
        isFavorite ? QStringLiteral("Remove current folder from Favorites")
                   : QStringLiteral("Add current folder to Favorites"));
    const auto selected = library_.selectedURLs();
    editButton_->setText(QStringLiteral("Edit %1").arg(imagesText(selected.size())));
    // Trash activity disables editing, so the selected files are not opened while some may be on
    // their way out.
    editButton_->setEnabled(!selected.empty() && !library_.isTrashing());
    // Must follow setText(): the width comes from the label, which grows from "Edit 1 Image" to
    // "Edit 12 Images".
    editButton_->setFixedWidth(editButton_->sizeHint().width());
}

QWidget* LibraryView::makeSearchBar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(22, 12, 22, 12);
    row->setSpacing(12);
    auto* field = new QWidget(bar);
    field->setFixedHeight(30);
    field->setMaximumWidth(420);
    field->setAutoFillBackground(false);
    field->setObjectName("searchField");
    // The rule names this one object, so the rounded background does not repeat on the line edit
    // and buttons inside it.
    field->setStyleSheet(QStringLiteral("#searchField { background: rgba(0,0,0,71); border-radius: 6px; }"));
    field->setAttribute(Qt::WA_StyledBackground);
    auto* fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(10, 0, 10, 0);
    fieldRow->setSpacing(7);
    auto* magnifier = new SymbolButton(QStringLiteral("magnifyingglass"), {}, field, {14, 30}, 13);
    // The magnifier is a picture here, so it does not take clicks as a button would.
    magnifier->setAttribute(Qt::WA_TransparentForMouseEvents);
    fieldRow->addWidget(magnifier);
    searchField_ = new QLineEdit(field);
    searchField_->setFrame(false);
    searchField_->setPlaceholderText(QStringLiteral("Search this folder"));
    searchField_->setAccessibleName(QStringLiteral("Search photographs by filename"));
    searchField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #dcdcdc; }"));
    // Any change of the text searches, typed or set by assistive technology;
    // the library's own text coming back changes nothing.
    connect(searchField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { library_.setSearch(text.toStdString()); });
    fieldRow->addWidget(searchField_, 1);
    clearSearch_ = new SymbolButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Clear search"),
                                    field, {16, 30}, 13);
    // Empties the search in the library; the field follows through searchChanged, so both stay
    // equal.
    connect(clearSearch_, &QAbstractButton::clicked, this, [this] { library_.setSearch({}); });
    fieldRow->addWidget(clearSearch_);
    // The field grows up to its maximum; the space beyond goes to the gap
    // before the sort menu (at least 8 points).
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(field, 1);
    row->addSpacing(8);
    row->addStretch(1);
    sort_ = new QComboBox(bar);
    sort_->setFixedWidth(160);
    sort_->setToolTip(QStringLiteral("Sort photographs"));
    sort_->setAccessibleName(QStringLiteral("Sort"));
    // Entries are added in the array's order, and refreshSearchBar() uses the enum value as index,
    // so the two orders must agree.
    for (auto order : allLibrarySortOrders)
        sort_->addItem(QString::fromUtf8(rawValue(order).data(), static_cast<int>(rawValue(order).size())));
    connect(sort_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        library_.setSortOrder(allLibrarySortOrders[static_cast<std::size_t>(index)]);
    });
    row->addWidget(sort_);
    refresh_ =
        new SymbolButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh current folder"), bar);
    connect(refresh_, &QAbstractButton::clicked, this, [this] { library_.refresh(); });
    row->addWidget(refresh_);
    return bar;
}

void LibraryView::refreshSearchBar()
{
    const QString text = QString::fromStdString(library_.search());
    // Typing "a" sets the search to "a", which comes back here with equal text and stops. Without
    // the test, setText() would move the cursor to the end in the middle of an edit.
    if (searchField_->text() != text)
        searchField_->setText(text);
    clearSearch_->setVisible(!text.isEmpty());
    // Sets the box without firing activated, so the sort order is not sent back to the library.
    sort_->setCurrentIndex(static_cast<int>(library_.sortOrder()));
    // There is nothing to read without a folder, and during a move to the Trash the list is left
    // until that ends.
    refresh_->setEnabled(library_.folderURL().has_value() && !library_.isTrashing());
}

void LibraryView::refreshBanner()
{
    const auto& error = library_.error();
    banner_->setVisible(error.has_value());
    // The text is replaced just when there is an error; a hidden banner keeps its old text, which
    // nobody sees.
    if (error)
        bannerText_->setText(QString::fromStdString(*error));
}

QWidget* LibraryView::makeStatePage()
{
    // One page serves every message. showState() fills it and decides which of the two buttons
    // appears.
    statePage_ = new QWidget(stack_);
    auto* column = new QVBoxLayout(statePage_);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(13);
    column->addStretch();
    stateSymbol_ = new QLabel(statePage_);
    stateSymbol_->setAlignment(Qt::AlignCenter);
    column->addWidget(stateSymbol_);
    stateTitle_ = label({}, 17, FilesStyle::text(), statePage_, QFont::Medium);
    stateTitle_->setAlignment(Qt::AlignCenter);
    column->addWidget(stateTitle_);
    stateDetail_ = label({}, 12, FilesStyle::secondary(), statePage_);
    stateDetail_->setAlignment(Qt::AlignCenter);
    stateDetail_->setWordWrap(true);
    column->addWidget(stateDetail_, 0, Qt::AlignHCenter);
    stateButton_ = new QPushButton(QStringLiteral("Choose Folder…"), statePage_);
    connect(stateButton_, &QAbstractButton::clicked, this, [this] { library_.chooseFolder(); });
    column->addWidget(stateButton_, 0, Qt::AlignHCenter);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), statePage_);
    cancelButton_->setToolTip(QStringLiteral("Stop reading this folder; Refresh can try again"));
    // Cancelling picks no page here. The loading signal leads to refreshContent(), which shows
    // "Folder not read" if nothing was listed.
    connect(cancelButton_, &QAbstractButton::clicked, this, [this] { library_.cancelLoading(); });
    column->addWidget(cancelButton_, 0, Qt::AlignHCenter);
    column->addStretch();
    return statePage_;
}

void LibraryView::showState(const QString& symbol, const QString& title, const QString& detail, bool choose,
                            bool loading)
{
    // The grid is about to go behind this page, so it withdraws before the switch.
    grid_->withdrawAll();
    stateSymbol_->setPixmap(EditorTheme::icon(symbol, FilesStyle::secondary()).pixmap(QSize(39, 39)));
    stateTitle_->setText(title);
    stateDetail_->setText(detail);
    // The detail wraps within its width; the loading state's path shows at
    // most three lines.
    const int width = loading ? 420 : 360;
    // The order matters: the text is in place, the width is set, and then the height that this
    // text needs at this width is measured.
    stateDetail_->setFixedWidth(width);
    int height = stateDetail_->heightForWidth(width);
    // A deep path could fill the page. With a line spacing of 15 pixels the limit is 45, so a path
    // wrapping to five lines is cut from 75 to 45.
    if (loading)
        height = std::min(height, 3 * stateDetail_->fontMetrics().lineSpacing());
    // Set on each call, so the height of an earlier message does not carry over to the next one.
    stateDetail_->setFixedHeight(height);
    stateButton_->setVisible(choose);
    cancelButton_->setVisible(loading);
    stack_->setCurrentWidget(statePage_);
}

void LibraryView::refreshContent()
{
    const auto& folder = library_.folderURL();
    // The tests run from the least known to the most known, and each relies on those before it
    // having failed. In particular, loading is tested before the list, so photographs still held
    // do not show while a folder is being read.
    if (!folder) {
        content_ = Content::noFolder;
        showState(
            QStringLiteral("photo.on.rectangle.angled"), QStringLiteral("Your photographs, together"),
            QStringLiteral("Choose a folder to browse. Select photographs, then edit them as a series."),
            true, false);
    } else if (library_.isLoading()) {
        content_ = Content::loading;
        showState(QStringLiteral("folder"), QStringLiteral("Reading folder…"),
                  QString::fromStdString(folder->string()), false, true);
    } else if (!library_.visibleItems().empty()) {
        content_ = Content::grid;
        // The grid becomes the current page before it hears of the new list. The other branches do
        // not call itemsChanged(); they go through showState(), which has the grid withdraw.
        stack_->setCurrentWidget(grid_);
        grid_->itemsChanged();
    } else if (!library_.hasListedFolder()) {
        // A fresh load that was cancelled or failed: nothing is known of the
        // folder, so it does not claim to be empty.
        content_ = Content::folderNotRead;
        showState(QStringLiteral("folder"), QStringLiteral("Folder not read"),
                  QStringLiteral("Refresh to try again."), false, false);
    } else if (library_.items().empty()) {
        // Reached after a finished listing, so an empty list really means that the folder holds no
        // supported images.
        content_ = Content::emptyFolder;
        showState(QStringLiteral("photo.on.rectangle"), QStringLiteral("No photographs in this folder"),
                  QStringLiteral("Choose another folder with supported images or RAW files."), false, false);
    } else {
        // Photographs exist but none is visible, for example 40 listed and 0 passing the filters,
        // so the advice is to change those.
        content_ = Content::noMatches;
        showState(QStringLiteral("photo.on.rectangle"), QStringLiteral("No matching photographs"),
                  QStringLiteral("Change the search, file type, or rating filter."), false, false);
    }
    // Runs after every branch, so Select All is disabled on the message pages, where there is
    // nothing visible to select.
    selectAll_->command().setCanSelectAll(!library_.visibleItems().empty());
}

QMenu* LibraryView::itemContextMenu(const LibraryItem& item, QWidget* parent)
{
    // A menu opened on a selected photograph acts on the whole selection, otherwise on that
    // photograph alone, and the selection stays as it is. With three selected, one of them offers
    // "Edit 3 Images" and a fourth "Edit 1 Image".
    const bool selected = library_.selectedIDs().count(item.id()) > 0;
    const URLs targets = selected ? library_.selectedURLs() : URLs{item.url};
    const std::size_t n = targets.size();
    auto* menu = new QMenu(parent);
    // The returned handler owns copies of the action and the list, so it acts on the photographs
    // named in the menu even if the selection changes while it is open.
    auto call = [](const Action& action, URLs urls) {
        return [action, urls] {
            if (action)
                action(urls);
        };
    };
    menu->addAction(QStringLiteral("Edit %1").arg(imagesText(n)), this, call(editSelection_, targets));
    menu->addAction(QStringLiteral("Paste Edits"), this, call(pasteEdits_, targets))
        ->setEnabled(hasCopiedEdits_);
    const bool anyEdited = std::any_of(targets.begin(), targets.end(), [&](const auto& url) {
        // Edited photographs are stored by path text, so the path is put in plain form first:
        // "/a/./b.jpg" becomes "/a/b.jpg". This works on the text and does not touch the disk.
        return editedIDs_.count(url.lexically_normal().string());
    });
    menu->addAction(QStringLiteral("Clear Edits"), this, call(clearEdits_, targets))->setEnabled(anyEdited);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Export %1…").arg(imagesText(n)), this, call(exportSelection_, targets));
    menu->addAction(QStringLiteral("Save Selection as Series…"), this, call(saveSeries_, targets));
    auto* rating = menu->addMenu(QStringLiteral("Set Rating"));
    static const char* const ratings[] = {"Unrated", "★", "★★", "★★★", "★★★★", "★★★★★"};
    // The loop value is both the label's index and the rating to set, so 0 makes the photographs
    // unrated.
    for (int value = 0; value <= 5; ++value)
        rating->addAction(QString::fromUtf8(ratings[value]), this,
                          [this, value, targets] { library_.setRating(value, targets); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Show in File Manager"), this, [targets] { showInFileManager(targets); });
    // This and the next two entries act on the whole library view and ignore the menu's targets.
    menu->addAction(QStringLiteral("Select All"), this, [this] { library_.selectAll(); });
    menu->addAction(QStringLiteral("Invert Selection"), this, [this] { library_.invertSelection(); });
    menu->addAction(QStringLiteral("Refresh"), this, [this] { library_.refresh(); });
    menu->addSeparator();
    QString trash = QStringLiteral("Move %1 to Trash…").arg(imagesText(n));
    // The state is read as the menu opens and may change before the click, so confirmTrash() tests
    // it again.
    menu->addAction(trash, this, [this, targets] { confirmTrash(targets); })
        ->setEnabled(!library_.isTrashing());
    return menu;
}

void LibraryView::confirmTrash(const URLs& urls)
{
    // One request at a time: an empty list has nothing to confirm, a running move blocks a new
    // one, and an open confirmation must not have its list replaced.
    if (urls.empty() || library_.isTrashing() || confirmation_)
        return;
    // open() returns before the user answers, when the caller's list may be gone, so the request
    // keeps a copy.
    trashURLs_ = urls;
    confirmation_ = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Move %1 to Trash?").arg(imagesText(urls.size())),
        QStringLiteral("The original files will move to the Trash. You can restore them "
                       "from the Trash in your file manager."),
        QMessageBox::NoButton, this);
    // The window title is repeated as the main text, so the question stands in the box itself,
    // with the explanation beneath it.
    confirmation_->setText(confirmation_->windowTitle());
    confirmation_->setInformativeText(QStringLiteral("The original files will move to the Trash. You can "
                                                     "restore them from the Trash in your file manager."));
    confirmation_->setWindowModality(Qt::WindowModal);
    auto* cancel = confirmation_->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    auto* move = confirmation_->addButton(QStringLiteral("Move to Trash"), QMessageBox::DestructiveRole);
    // Return and Escape both mean Cancel, so files move only when the other button is chosen on
    // purpose.
    confirmation_->setDefaultButton(qobject_cast<QPushButton*>(cancel));
    confirmation_->setEscapeButton(cancel);
    // While another move runs the library would refuse this one, so the
    // button waits for it to end, and the confirmation stays up meanwhile:
    // a confirmed move is never dropped.
    move->setEnabled(!library_.isTrashing());
    // The button is the context object, so the connection ends when the confirmation is deleted.
    connect(&library_, &LibraryModel::isTrashingChanged, move,
            [this, move] { move->setEnabled(!library_.isTrashing()); });
    connect(confirmation_, &QMessageBox::buttonClicked, this, [this, move](QAbstractButton* button) {
        // This runs before finished, which clears the list. Swapping it out first leaves
        // trashURLs_ empty before the library is called; with Cancel the taken list is simply
        // dropped.
        URLs taken;
        taken.swap(trashURLs_);
        if (button == move)
            library_.moveConfirmedImagesToTrash(taken);
    });
    // Comes for any way of closing. The box is still emitting, so it is deleted later, and the
    // null pointer lets confirmTrash() open another one.
    connect(confirmation_, &QDialog::finished, this, [this] {
        trashURLs_.clear();
        confirmation_->deleteLater();
        confirmation_ = nullptr;
    });
    // Shows the box without blocking: this method returns, and the two handlers above do the rest.
    confirmation_->open();
}

} // namespace orvel
