/*
 * Builds the photo window around one EditorModel and keeps the two in step. Clicks, menu items and
 * keys call the model; its signals then run refresh, refreshCanvas, showAlert or showSheets, which
 * read the state anew instead of tracking changes. Construction has a fixed order: the top bar
 * makes the button that the editor layout hands on, and the first refresh needs the pages, the
 * rating host and the shortcuts. The first show restores the last folder and reports the display
 * scale, and closing stores the edits.
 */
#include "OrvelVideo/photoui/ContentView.h"

#include "OrvelCore/services/EngineReadiness.h"

#include "OrvelVideo/editorkit/EditorIconButton.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/PhotoRatingCommandHost.h"
#include "OrvelVideo/editorkit/PhotoRatingStars.h"
#include "OrvelVideo/editorkit/RGBHistogram.h"
#include "OrvelVideo/editorkit/VideoWidgets.h"
#include "OrvelVideo/photomodel/EditorModel.h"
#include "OrvelVideo/photoui/FilmBrowser.h"
#include "OrvelVideo/photoui/FilmStripView.h"
#include "OrvelVideo/photoui/InspectorColumn.h"
#include "OrvelVideo/photoui/PhotoCanvas.h"
#include "OrvelVideo/photoui/PhotoWindowAccessibility.h"
#include "OrvelVideo/photoui/PhotoWindowWidgets.h"
#include "OrvelVideo/photoui/PresetSavePanel.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace orvel {

namespace fs = std::filesystem;

namespace {

const QString filesTab = QStringLiteral("Files");
// These texts are labels and model values at once: a click passes the text to setWorkspaceTab, and
// refreshTabs compares it with workspaceTab. Changing a label therefore changes the value the
// model receives.
const QStringList tabNames = {QStringLiteral("Files"), QStringLiteral("Films"), QStringLiteral("Snapshots")};

// A workspace tab of the top bar.
class TabButton : public QAbstractButton {
public:
    TabButton(const QString& name, QWidget* parent) : QAbstractButton(parent)
    {
        setText(name);
        setFixedSize(84, 34);
        setFont(EditorTheme::font(13));
        setAccessibleName(name + QStringLiteral(" workspace"));
        setFocusPolicy(Qt::TabFocus);
    }
    void setCurrent(bool current)
    {
        // Refreshes run often and mostly change nothing here; returning early saves the repaint
        // and the accessibility update.
        if (current == current_)
            return;
        current_ = current;
        setAccessibleDescription(current ? QStringLiteral("Selected") : QString());
        update();
    }
    bool current() const { return current_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), current_ ? EditorTheme::input() : QColor(34, 34, 34));
        painter.setPen(current_ ? QColor(235, 235, 235) : QColor(170, 170, 170));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool current_ = false;
};

// The export menu's button: white, black text, a share symbol and a chevron.
class ExportMenuButton : public QToolButton {
public:
    explicit ExportMenuButton(QWidget* parent) : QToolButton(parent)
    {
        setText(QStringLiteral("Export"));
        setFont(EditorTheme::font(12, QFont::Medium));
        setFixedHeight(35);
        setPopupMode(QToolButton::InstantPopup);
        setToolTip(QStringLiteral("Export the current photograph or the editing series"));
        setAccessibleName(QStringLiteral("Export photographs"));
        // Hides the style's own menu arrow, since paintEvent draws a chevron.
        setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0 }"));
    }
    QSize sizeHint() const override
    {
        // Adds up what paintEvent lays out from left to right: margin 17, symbol 14, gap 6, the
        // text, gap 8, chevron 9, margin 17. That is the text width plus 71; a change to one
        // function needs the same change in the other.
        return {17 + 14 + 6 + fontMetrics().horizontalAdvance(text()) + 8 + 9 + 17, 35};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The stock painting is replaced entirely, so the disabled look has to be made here, by
        // fading the whole button.
        painter.setOpacity(isEnabled() ? 1.0 : 0.35);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, Qt::white);
        qreal x = 17;
        EditorTheme::drawSymbol(painter, QRectF(x, 0, 14, height()), QStringLiteral("square.and.arrow.up"),
                                Qt::black, 14);
        x += 14 + 6;
        painter.setPen(Qt::black);
        painter.setFont(font());
        const int textWidth = fontMetrics().horizontalAdvance(text());
        painter.drawText(QRectF(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        x += textWidth + 8;
        EditorTheme::drawSymbol(painter, QRectF(x, 0, 9, height()), QStringLiteral("chevron.down"), Qt::black,
                                9);
    }
};

// A symbol button that opens a menu at once.
QToolButton* menuButton(const QString& symbol, QSize size, const QString& help, const QString& label,
                        QMenu* menu)
{
    // The button has no parent yet; the caller must place it in a layout or pass it on. setMenu
    // does not take ownership, so the menu stays with the parent it was created with.
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setIcon(EditorTheme::icon(symbol, EditorTheme::primary()));
    button->setIconSize({17, 17});
    button->setFixedSize(size);
    button->setToolTip(help);
    button->setAccessibleName(label);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0 }"));
    button->setMenu(menu);
    return button;
}

// Writes only what differs. Leaving out the last argument does not mean "unchanged": it makes the
// item visible.
void setMenuItem(QAction* action, bool enabled, bool visible = true)
{
    if (action->isEnabled() != enabled)
        action->setEnabled(enabled);
    if (action->isVisible() != visible)
        action->setVisible(visible);
}

} // namespace

ContentView::ContentView(EditorModel& model, const MakePhotoWindowPages& makePages, QWidget* parent)
    : QWidget(parent), model_(model)
{
    installPhotoWindowAccessibility();
    setMinimumSize(minimumWidth, minimumHeight);
    setAutoFillBackground(false);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // Must come before makeEditorLayout, which passes the workspaceButton_ created here to the
    // film browser.
    root->addWidget(makeTopBar());

    content_ = new QStackedWidget;
    // The caller supplies the Files page and the export sheet's factory. pages_ must be filled
    // before the first refresh, which calls into the Files page.
    pages_ = makePages(model_);
    content_->addWidget(pages_.files.widget);
    content_->addWidget(makeEditorLayout());
    root->addWidget(content_, 1);

    ratingHost_ = std::make_unique<PhotoRatingCommandHost>(this, false, [this](int rating) { rate(rating); });
    makeShortcuts();

    // Each of these signals runs the one full refresh, which is simpler than matching signals to
    // widgets. A model property newly read in a refresh function needs its signal in this list, or
    // the window shows the old value. The braces work only while the listed signals share one
    // signature.
    for (auto signal :
         {&EditorModel::workspaceTabChanged, &EditorModel::filmStripURLsChanged,
          &EditorModel::activeImageIDChanged, &EditorModel::isOpeningImageChanged,
          &EditorModel::originalChanged, &EditorModel::isCropEditingChanged,
          &EditorModel::compareOriginalChanged, &EditorModel::actualSizeChanged,
          &EditorModel::showHistogramChanged, &EditorModel::showLeftChanged, &EditorModel::showRightChanged,
          &EditorModel::historyChanged, &EditorModel::copiedEditsChanged, &EditorModel::editedImageIDsChanged,
          &EditorModel::imageNameChanged, &EditorModel::imageInfoChanged, &EditorModel::statusChanged,
          &EditorModel::histogramChanged, &EditorModel::isEngineReadyChanged})
        connect(&model_, signal, this, &ContentView::refresh);
    // The canvas has its own list because its content is rebuilt and handed over as a whole.
    // Signals such as originalChanged stand in both lists, since they affect the toolbar and the
    // picture.
    for (auto signal : {&EditorModel::previewChanged, &EditorModel::originalChanged,
                        &EditorModel::compareOriginalChanged, &EditorModel::actualSizeChanged,
                        &EditorModel::isRenderingChanged, &EditorModel::isOpeningImageChanged,
                        &EditorModel::isCropEditingChanged, &EditorModel::cropPreviewChanged})
        connect(&model_, signal, this, &ContentView::refreshCanvas);
    // refreshCanvas reads the recipe only for the crop ratio and rotation, so other recipe changes
    // have nothing to give it until previewChanged arrives.
    connect(&model_, &EditorModel::recipeChanged, this, [this] {
        if (model_.isCropEditing())
            refreshCanvas();
    });
    connect(&model_, &EditorModel::errorChanged, this, &ContentView::showAlert);
    connect(&model_, &EditorModel::showSavePresetChanged, this, &ContentView::showSheets);
    connect(&model_, &EditorModel::showExportPanelChanged, this, &ContentView::showSheets);
    // Signals report later changes only; these two calls show the state the model already has.
    refresh();
    refreshCanvas();
}

ContentView::~ContentView()
{
    // The host's callback captures this window and calls rate, so it goes first, while the other
    // members still exist.
    ratingHost_.reset();
}

// Finds a tab by its visible text and gives null for a name that is not in the bar.
QAbstractButton* ContentView::tabButton(const QString& name) const
{
    for (QAbstractButton* tab : tabs_)
        if (tab->text() == name)
            return tab;
    return nullptr;
}

QMessageBox* ContentView::alert() const
{
    return alert_;
}

PresetSavePanel* ContentView::savePanel() const
{
    return savePanel_;
}

QDialog* ContentView::exportPanel() const
{
    return exportPanel_;
}

// Lays out the tabs, the column switches and, after a stretch, the editing actions. It also
// creates the workspace menu and its button, but the button is not added to this row:
// makeEditorLayout hands it to the film browser.
QWidget* ContentView::makeTopBar()
{
    auto* bar = new RoundedPanel(EditorTheme::raised(), 0);
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setFixedHeight(57);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);

    auto* strip = new QWidget;
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(0, 0, 0, 0);
    stripRow->setSpacing(0);
    for (const QString& name : tabNames) {
        auto* tab = new TabButton(name, strip);
        // The name is captured by copy. The handler only tells the model; the highlight and the
        // page follow when workspaceTabChanged runs refresh.
        connect(tab, &QAbstractButton::clicked, this,
                [this, name] { model_.setWorkspaceTab(name.toStdString()); });
        stripRow->addWidget(tab);
        tabs_.push_back(tab);
    }
    row->addWidget(strip);

    // The divider and both column switches share one widget, so refreshTabs can hide them with a
    // single call on the Files tab.
    columnDivider_ = new QWidget;
    auto* dividerRow = new QHBoxLayout(columnDivider_);
    dividerRow->setContentsMargins(3, 0, 3, 0);
    dividerRow->setSpacing(8);
    dividerRow->addWidget(new BarDivider(22));
    showLeft_ =
        new EditorIconButton(QStringLiteral("sidebar.left"), QStringLiteral("Show or hide film browser"),
                             [this] { model_.setShowLeft(!model_.showLeft()); });
    showRight_ =
        new EditorIconButton(QStringLiteral("sidebar.right"), QStringLiteral("Show or hide adjustments"),
                             [this] { model_.setShowRight(!model_.showRight()); });
    dividerRow->addWidget(showLeft_);
    dividerRow->addWidget(showRight_);
    row->addWidget(columnDivider_);
    row->addStretch(1);
    row->addSpacing(6);

    // Grouped for the same reason: on the Files tab the whole set of actions disappears at once.
    actions_ = new QWidget;
    auto* actionRow = new QHBoxLayout(actions_);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(8);
    crop_ = new EditorIconButton(QStringLiteral("crop"), QStringLiteral("Edit crop frame"),
                                 [this] { toggleCrop(); });
    compare_ =
        new EditorIconButton(QStringLiteral("circle.lefthalf.filled"),
                             QStringLiteral("Before / after comparison (C)"), [this] { toggleCompare(); });
    zoom_ =
        new EditorIconButton(QStringLiteral("1.square"), QStringLiteral("Actual size / fit photograph (Z)"),
                             [this] { toggleZoom(); });
    histogramToggle_ =
        new EditorIconButton(QStringLiteral("chart.bar.xaxis"), QStringLiteral("Show or hide histogram (H)"),
                             [this] { toggleHistogram(); });
    // Undo and redo call the model directly; refreshToolbar disables the buttons while there is
    // nothing to undo or redo.
    undo_ = new EditorIconButton(QStringLiteral("arrow.uturn.backward"), QStringLiteral("Undo (Ctrl+Z)"),
                                 [this] { model_.undo(); });
    redo_ = new EditorIconButton(QStringLiteral("arrow.uturn.forward"), QStringLiteral("Redo (Ctrl+Shift+Z)"),
                                 [this] { model_.redo(); });
    for (QWidget* w : std::initializer_list<QWidget*>{crop_, compare_, zoom_, histogramToggle_})
        actionRow->addWidget(w);
    actionRow->addWidget(new BarDivider(22));
    actionRow->addWidget(undo_);
    actionRow->addWidget(redo_);

    editsMenu_ = new QMenu(this);
    copyEdits_ =
        editsMenu_->addAction(QStringLiteral("Copy Edits"), this, [this] { model_.copyCurrentEdits(); });
    // Paste and clear take a list of images; here it holds just the current one. Without a current
    // image the click does nothing.
    pasteEdits_ = editsMenu_->addAction(QStringLiteral("Paste Edits to Current Image"), this, [this] {
        if (const auto url = model_.currentImageURL())
            model_.pasteImageEdits({*url});
    });
    // Created without a text, because refreshEditsMenu writes the title with the number of images.
    applyToAll_ = editsMenu_->addAction(QString(), this, [this] { model_.applyCurrentEditsToFilmStrip(); });
    editsMenu_->addSeparator();
    clearEdits_ = editsMenu_->addAction(QStringLiteral("Clear Edits for Current Image"), this, [this] {
        if (const auto url = model_.currentImageURL())
            model_.clearImageEdits({*url});
    });
    // Updates the items once more just before the menu appears, so titles and states fit that
    // moment even if no signal came before.
    connect(editsMenu_, &QMenu::aboutToShow, this, &ContentView::refreshEditsMenu);
    editsButton_ = menuButton(QStringLiteral("slider.horizontal.3"), {28, 32},
                              QStringLiteral("Copy, paste and apply edits to the series"),
                              QStringLiteral("Copy and apply edits"), editsMenu_);
    actionRow->addWidget(editsButton_);

    exportMenu_ = new QMenu(this);
    exportCurrent_ = exportMenu_->addAction(QStringLiteral("Export Current Image\u2026"), this,
                                            [this] { model_.exportImage(); });
    // The film strip is read when the item is chosen, not when the menu is built, so the export
    // covers the series as it is then.
    exportSeries_ =
        exportMenu_->addAction(QString(), this, [this] { model_.exportImages(model_.filmStripURLs()); });
    connect(exportMenu_, &QMenu::aboutToShow, this, &ContentView::refreshExportMenu);
    exportButton_ = new ExportMenuButton(nullptr);
    exportButton_->setMenu(exportMenu_);
    actionRow->addWidget(exportButton_);
    row->addWidget(actions_);

    workspaceMenu_ = new QMenu(this);
    workspaceMenu_->addAction(QStringLiteral("Open Recipe or Image Series\u2026"), this,
                              [this] { model_.openProject(); });
    saveSeries_ = workspaceMenu_->addAction(QStringLiteral("Save Image Series\u2026"), this,
                                            [this] { model_.saveImageSeries(model_.filmStripURLs()); });
    saveRecipe_ = workspaceMenu_->addAction(QStringLiteral("Save Current Recipe\u2026"), this,
                                            [this] { model_.saveProject(); });
    workspaceMenu_->addSeparator();
    workspaceMenu_->addAction(QStringLiteral("Save Current Settings as Preset\u2026"), this,
                              [this] { model_.requestSavePreset(); });
    workspaceMenu_->addAction(QStringLiteral("Import Preset\u2026"), this,
                              [this] { model_.importUserPreset(); });
    workspaceMenu_->addAction(QStringLiteral("Export Selected Preset\u2026"), this,
                              [this] { model_.exportSelectedPreset(); });
    workspaceMenu_->addSeparator();
    workspaceMenu_->addAction(QStringLiteral("Import LUT or Profile\u2026"), this,
                              [this] { model_.importLUT(); });
    workspaceMenu_->addAction(QStringLiteral("Import Exposure Profile\u2026"), this,
                              [this] { model_.importExposureProfile(); });
    connect(workspaceMenu_, &QMenu::aboutToShow, this, &ContentView::refreshWorkspaceMenu);
    // Not yet in any layout after this call; it gets its place when makeEditorLayout runs.
    workspaceButton_ = menuButton(QStringLiteral("ellipsis.circle"), {30, 32},
                                  QStringLiteral("Presets, recipes, image series and profiles"),
                                  QStringLiteral("Film and preset actions"), workspaceMenu_);
    return bar;
}

// Builds the page shared by all tabs but Files: film browser, centre column and inspector. Only
// the centre has a stretch factor, so it takes the width that the side columns leave or give up
// when hidden.
QWidget* ContentView::makeEditorLayout()
{
    editor_ = new QWidget;
    editor_->setObjectName(QStringLiteral("editor"));
    auto* row = new QHBoxLayout(editor_);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);

    filmBrowser_ = new FilmBrowser(model_, workspaceButton_);
    row->addWidget(filmBrowser_);

    auto* centre = new QWidget;
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    // The canvas gets callbacks instead of the model: open an image, edit one given file, report
    // its viewport size and scale for the preview, and flip between fitted and actual size.
    canvas_ =
        new PhotoCanvas({[this] { model_.openImage(); }, [this](fs::path url) { model_.editImages({url}); },
                         [this](SizeD size, double scale) {
                             model_.setPreviewViewport(QSizeF(size.width, size.height), scale);
                         },
                         [this] { model_.setActualSize(!model_.actualSize()); }});
    column->addWidget(canvas_, 1);

    bottomRow_ = new QWidget;
    // With a fixed height here and in the status bar, any extra height goes to the canvas.
    bottomRow_->setFixedHeight(bottomRowHeight);
    auto* bottom = new QHBoxLayout(bottomRow_);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(6);
    bottom->addWidget(makeHistogramPanel());
    filmStrip_ = new FilmStripView(model_, model_.library(), model_.photoPreviews());
    bottom->addWidget(filmStrip_, 1);
    column->addWidget(bottomRow_);
    column->addWidget(makeStatusBar());
    row->addWidget(centre, 1);

    inspector_ = new QScrollArea;
    inspector_->setObjectName(QStringLiteral("inspectorColumn"));
    inspector_->setFixedWidth(inspectorWidth);
    inspector_->setFrameShape(QFrame::NoFrame);
    inspector_->setWidgetResizable(true);
    inspector_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar stays visible even when everything fits. As the column's width is fixed too, the
    // controls keep their width when sections grow or shrink.
    inspector_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    inspector_->setWidget(makeInspector());
    row->addWidget(inspector_);
    return editor_;
}

QWidget* ContentView::makeInspector()
{
    // The chosen category comes from this view's profileCategory_, not from the model.
    inspectorColumn_ = new InspectorColumn(model_, ControlBinding<QString>::of(profileCategory_));
    inspectorColumn_->setObjectName(QStringLiteral("inspector"));
    return inspectorColumn_;
}

QWidget* ContentView::makeHistogramPanel()
{
    auto* panel = new RoundedPanel(EditorTheme::panel(), 7);
    panel->setObjectName(QStringLiteral("histogramPanel"));
    // Kept as a member because refreshColumns shows, hides and resizes the panel; no width is set
    // here.
    histogramPanel_ = panel;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new RoundedPanel(EditorTheme::raised(), 0);
    header->setFixedHeight(28);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 0, 8, 0);
    auto* tag = themed(QStringLiteral("Histogram"), 11, QFont::Normal);
    tag->setContentsMargins(8, 4, 8, 4);
    tag->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px").arg(EditorTheme::input().name()));
    row->addWidget(tag);
    row->addStretch(1);
    row->addWidget(themed(QStringLiteral("RGB"), 10, QFont::Medium, EditorTheme::secondary()));
    row->addSpacing(8);
    auto* close = new QToolButton;
    close->setAutoRaise(true);
    close->setIcon(EditorTheme::icon(QStringLiteral("xmark")));
    close->setIconSize({11, 11});
    close->setAccessibleName(QStringLiteral("Hide histogram"));
    // Keeps a click on the cross from taking the keyboard focus.
    close->setFocusPolicy(Qt::NoFocus);
    // Clears the flag only; the panel disappears when showHistogramChanged leads to
    // refreshColumns.
    connect(close, &QAbstractButton::clicked, this, [this] { model_.setShowHistogram(false); });
    hideHistogram_ = close;
    row->addWidget(close);
    column->addWidget(header);
    histogram_ = new RGBHistogram;
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(4, 3, 4, 0);
    holderLayout->addWidget(histogram_);
    column->addWidget(holder, 1);
    return panel;
}

// Creates the labels and stars empty; refreshStatus fills them. The stretch keeps name, details
// and stars on the left and the status text on the right.
QWidget* ContentView::makeStatusBar()
{
    auto* bar = new RoundedPanel(EditorTheme::raised(), 7);
    bar->setObjectName(QStringLiteral("statusBar"));
    statusBar_ = bar;
    bar->setFixedHeight(30);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    imageName_ = new ElidedLabel(Qt::ElideRight);
    imageName_->setFont(EditorTheme::font(11, QFont::Medium));
    imageInfo_ = new ElidedLabel(Qt::ElideRight);
    imageInfo_->setFont(EditorTheme::font(10));
    imageInfo_->setColor(EditorTheme::secondary());
    stars_ = new PhotoRatingStars(model_.library(), {});
    status_ = new ElidedLabel(Qt::ElideRight);
    status_->setFont(EditorTheme::font(10));
    status_->setColor(EditorTheme::secondary());
    row->addWidget(imageName_, 0);
    row->addWidget(imageInfo_, 0);
    row->addWidget(stars_);
    row->addSpacing(4);
    row->addStretch(1);
    row->addWidget(status_, 0);
    return bar;
}

void ContentView::makeShortcuts()
{
    // The order is fixed: compare, zoom, histogram, undo, redo. refresh enables the shortcuts by
    // position, so an entry added, removed or moved here needs the same change in its rules array.
    const std::vector<std::pair<QKeySequence, std::function<void()>>> keys = {
        {QKeySequence(Qt::Key_C), [this] { toggleCompare(); }},
        {QKeySequence(Qt::Key_Z), [this] { toggleZoom(); }},
        {QKeySequence(Qt::Key_H), [this] { toggleHistogram(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Z),
         [this] {
             // Asked again when the key is pressed, since the shortcut's enabled state dates from
             // the last refresh.
             if (model_.canUndo())
                 model_.undo();
         }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
         [this] {
             if (model_.canRedo())
                 model_.redo();
         }},
    };
    for (const auto& [sequence, action] : keys) {
        auto* shortcut = new QShortcut(sequence, this);
        // The keys work wherever the focus is within the window, not just on this widget.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
        shortcuts_.push_back(shortcut);
    }
}

// Any value other than "Files" counts as an editor tab, so Films and Snapshots share the same
// page, toolbar and shortcuts.
bool ContentView::editorTab() const
{
    return QString::fromStdString(model_.workspaceTab()) != filesTab;
}

bool ContentView::hasPhotograph() const
{
    return !model_.original().isNull();
}

bool ContentView::cropEnabled() const
{
    return hasPhotograph() && !model_.isOpeningImage();
}

// Governs the zoom as well: both comparison and actual size need a photograph and are blocked
// while the crop frame is being edited.
bool ContentView::compareEnabled() const
{
    return hasPhotograph() && !model_.isCropEditing();
}

bool ContentView::exportEnabled() const
{
    return hasPhotograph() && !model_.isOpeningImage();
}

// The condition is tested here again, so a call that does not come from the button respects it
// too. Finishing is subject to it as well: while an image is opening, the crop can be neither
// begun nor ended here.
void ContentView::toggleCrop()
{
    if (!cropEnabled())
        return;
    if (model_.isCropEditing())
        model_.finishCropEditing();
    else
        model_.beginCropEditing();
}

void ContentView::toggleCompare()
{
    if (compareEnabled())
        model_.setCompareOriginal(!model_.compareOriginal());
}

void ContentView::toggleZoom()
{
    if (compareEnabled())
        model_.setActualSize(!model_.actualSize());
}

// Needs no photograph, unlike comparison and zoom, because it only shows or hides a panel.
void ContentView::toggleHistogram()
{
    model_.setShowHistogram(!model_.showHistogram());
}

// Rates the current image alone. The call is dropped while an image is opening or when there is
// none, the same conditions under which refresh disables the rating host.
void ContentView::rate(int rating)
{
    if (model_.isOpeningImage())
        return;
    const auto url = model_.currentImageURL();
    if (!url)
        return;
    // An unchanged rating is not written again.
    if (model_.library().rating(*url) != rating)
        model_.library().setRating(rating, {*url});
}

// Brings everything except the canvas and the dialogs up to date. It is safe to call repeatedly,
// as the steps derive their result from the model and not from the previous call.
void ContentView::refresh()
{
    refreshTabs();
    refreshToolbar();
    refreshEditsMenu();
    refreshExportMenu();
    refreshWorkspaceMenu();
    refreshColumns();
    refreshStatus();
    // The Files page is told whether edits have been copied and which images carry edits.
    pages_.files.showEdits(model_.hasCopiedEdits(), model_.editedImageIDs());
    ratingHost_->setEnabled(editorTab() && model_.currentImageURL().has_value() && !model_.isOpeningImage());
    const bool editor = editorTab();
    // One entry per shortcut, in the order of makeShortcuts. On the Films tab with no photograph
    // and an empty history this gives false, false, true, false, false. On the Files tab all are
    // false, which leaves the plain letters C, Z and H to other widgets.
    const bool rules[] = {editor && compareEnabled(), editor && compareEnabled(), editor,
                          editor && model_.canUndo(), editor && model_.canRedo()};
    // The loop runs to the number of shortcuts, so rules must have at least as many entries; a
    // shorter array would be read past its end.
    for (std::size_t i = 0; i < shortcuts_.size(); ++i)
        shortcuts_[i]->setEnabled(rules[i]);
}

void ContentView::refreshTabs()
{
    const QString current = QString::fromStdString(model_.workspaceTab());
    // The cast holds because makeTopBar puts only TabButton objects into tabs_.
    for (QAbstractButton* tab : tabs_)
        static_cast<TabButton*>(tab)->setCurrent(tab->text() == current);
    // The page is chosen by widget, not by index. A name that matches no tab highlights none and
    // shows the editor.
    QWidget* page = current == filesTab ? pages_.files.widget : editor_;
    if (content_->currentWidget() != page)
        content_->setCurrentWidget(page);
    setVisibleIfChanged(columnDivider_, editorTab());
    setVisibleIfChanged(actions_, editorTab());
}

// Sets the buttons from the model only. A click does not switch its own button; the selected look
// changes once the model has accepted the new value.
void ContentView::refreshToolbar()
{
    showLeft_->setSelected(model_.showLeft());
    showRight_->setSelected(model_.showRight());
    const bool cropping = model_.isCropEditing();
    // The label follows the state, so it names what the next click will do.
    crop_->setLabel(cropping ? QStringLiteral("Finish editing crop frame")
                             : QStringLiteral("Edit crop frame"));
    crop_->setSelected(cropping);
    crop_->setDisabled(!cropEnabled());
    compare_->setSelected(model_.compareOriginal());
    compare_->setDisabled(!compareEnabled());
    zoom_->setSelected(model_.actualSize());
    zoom_->setDisabled(!compareEnabled());
    histogramToggle_->setSelected(model_.showHistogram());
    undo_->setDisabled(!model_.canUndo());
    redo_->setDisabled(!model_.canRedo());
    setEnabledIfChanged(exportButton_, exportEnabled());
}

// Runs on each refresh and again before the menu opens. Twelve images in the strip give "Apply
// Current Edits to All 12 Images".
void ContentView::refreshEditsMenu()
{
    const std::size_t count = model_.filmStripURLs().size();
    setMenuItem(copyEdits_, hasPhotograph());
    setMenuItem(pasteEdits_, model_.hasCopiedEdits());
    const QString applyTitle = QStringLiteral("Apply Current Edits to All %1 Images").arg(count);
    if (applyToAll_->text() != applyTitle)
        applyToAll_->setText(applyTitle);
    // With fewer than two images the item stays visible but disabled, whereas the matching export
    // item is hidden.
    setMenuItem(applyToAll_, count >= 2);
    // Stays enabled without a photograph; the action itself checks for a current image.
    setMenuItem(clearEdits_, true);
}

void ContentView::refreshExportMenu()
{
    const std::size_t count = model_.filmStripURLs().size();
    const QString title = QStringLiteral("Export %1 Images\u2026").arg(count);
    if (exportSeries_->text() != title)
        exportSeries_->setText(title);
    // For none or one image the item is hidden, as the current-image export above it covers that
    // case.
    setMenuItem(exportSeries_, true, count >= 2);
}

// Saving a series needs at least one image in the strip, saving a recipe needs a loaded
// photograph. The other items do not depend on the model's state here.
void ContentView::refreshWorkspaceMenu()
{
    setMenuItem(saveSeries_, !model_.filmStripURLs().empty());
    setMenuItem(saveRecipe_, hasPhotograph());
}

void ContentView::refreshColumns()
{
    setVisibleIfChanged(filmBrowser_, model_.showLeft());
    setVisibleIfChanged(inspector_, model_.showRight());
    // Adjustments are blocked while an image is opening and return when isOpeningImageChanged
    // triggers the next refresh.
    setEnabledIfChanged(inspector_, !model_.isOpeningImage());
    const bool series = !model_.filmStripURLs().empty();
    const bool histogram = model_.showHistogram();
    // The row stays as long as one of its two parts is shown; with neither, its height goes to the
    // canvas.
    setVisibleIfChanged(bottomRow_, series || histogram);
    setVisibleIfChanged(histogramPanel_, histogram);
    setVisibleIfChanged(filmStrip_, series);
    // Next to a film strip the histogram has a fixed width and the strip takes the rest. Without
    // one, the minimum and maximum that setFixedWidth had set are both released, so the histogram
    // can fill the row.
    if (series) {
        histogramPanel_->setFixedWidth(histogramWidth);
    } else {
        histogramPanel_->setMinimumWidth(0);
        histogramPanel_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // Channels are passed on only when they differ, which spares the histogram work on unrelated
    // signals.
    if (histogram_->channels() != model_.histogram())
        histogram_->setChannels(model_.histogram());
}

void ContentView::refreshStatus()
{
    const QString name = QString::fromStdString(model_.imageName());
    imageName_->setText(name.isEmpty() ? QStringLiteral("No photograph loaded") : name);
    imageInfo_->setText(QString::fromStdString(model_.imageInfo()));
    // While a new engine builds its kernel programs the window says so,
    // whatever the model is busy with meanwhile.
    status_->setText(model_.hasEngine() && !model_.isEngineReady() ? QString::fromUtf8(enginePreparingText)
                                                                  : QString::fromStdString(model_.status()));
    const auto url = model_.currentImageURL();
    // The stars are moved only when the image changes. Without a current image they keep the old
    // one but are hidden below.
    if (url && stars_->url() != *url)
        stars_->setURL(*url);
    setVisibleIfChanged(stars_, url.has_value());
    // Built from the labels and not from the model, so it must stay after the texts are set. That
    // way a screen reader also gets the replacement texts for a missing photograph or an engine in
    // preparation.
    statusBar_->setAccessibleName(imageName_->text() + QStringLiteral(", ") + imageInfo_->text() +
                                  QStringLiteral(", ") + status_->text());
}

// Collects a complete new content each time. The canvas therefore never has to combine old and new
// parts, and leaving crop editing needs no special step: content.crop is just not filled in.
void ContentView::refreshCanvas()
{
    PhotoCanvas::Content content;
    content.image = model_.preview();
    content.original = model_.original();
    content.comparison = model_.compareOriginal();
    content.actualSize = model_.actualSize();
    // Opening an image counts as rendering, so the canvas shows both as the same kind of activity.
    content.isRendering = model_.isRendering() || model_.isOpeningImage();
    if (model_.isCropEditing()) {
        CropCanvasConfiguration crop;
        crop.image = model_.cropPreview();
        crop.frame = model_.cropFrame();
        crop.pixelSize = model_.cropCanvasPixelSize();
        crop.aspectRatio = model_.cropAspectRatio();
        // Ratio and rotation are taken from the recipe itself, which is why the constructor also
        // connects recipeChanged during crop editing.
        crop.ratioTitle = QString::fromStdString(model_.recipe().option(ToolID::crop, "ratio"));
        crop.rotation = model_.recipe().value(ToolID::crop, "rotation");
        // The crop callbacks go straight to the model. A changed frame or angle returns to the
        // canvas through the model's signals and another call of this function.
        crop.begin = [this] { model_.beginCropGesture(); };
        crop.update = [this](RectD frame) { model_.updateCropFrame(frame); };
        crop.end = [this] { model_.endCropGesture(); };
        crop.finish = [this] { model_.finishCropEditing(); };
        crop.rotate = [this](double degrees) { model_.updateCropRotation(degrees); };
        content.crop = std::move(crop);
    }
    canvas_->setContent(std::move(content));
}

// Makes the alert follow the model's error: no error closes an open box, a new error while one is
// open replaces its text, and otherwise a box is created. Two errors in a row therefore never
// stack two boxes.
void ContentView::showAlert()
{
    const auto& error = model_.error();
    if (!error) {
        // Closing the box emits finished. The handler below then finds no error and leaves the
        // model alone, so the two do not call each other endlessly.
        if (alert_)
            alert_->done(QMessageBox::Ok);
        return;
    }
    const QString text = QString::fromStdString(*error);
    if (alert_) {
        alert_->setText(text);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Orvel"), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("alert"));
    box->setEscapeButton(QMessageBox::Ok);
    // Error texts can contain file names; as plain text, characters such as < are shown and not
    // read as markup.
    box->setTextFormat(Qt::PlainText);
    // A raised, outlined surface, so that the alert stands out from the
    // window's dark workspace.
    box->setStyleSheet(QStringLiteral("QMessageBox { background-color: %1; border: 1px solid %2; }")
                           .arg(EditorTheme::raised().name(), EditorTheme::input().lighter(160).name()));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Covers the other direction: when the user closes the box, the error is cleared in the model
    // too, so the same error can be reported again later.
    connect(box, &QDialog::finished, this, [this] {
        if (model_.error())
            model_.setError(std::nullopt);
    });
    alert_ = box;
    // open returns at once, so the model and its signals go on while the box is up.
    box->open();
}

// Compares each flag with its dialog. A set flag without a dialog opens one, a cleared flag with a
// dialog closes it, and where both agree nothing happens. Being called for either signal is thus
// harmless to the other dialog.
void ContentView::showSheets()
{
    if (model_.showSavePreset() && !savePanel_) {
        auto* panel =
            new PresetSavePanel([this](const std::string& name) { model_.saveUserPreset(name); }, this);
        panel->setWindowModality(Qt::WindowModal);
        panel->setAttribute(Qt::WA_DeleteOnClose);
        // If the user closes the panel, the flag is still set and is cleared here. If the model
        // cleared it first, reject below ends here too and there is nothing left to do.
        connect(panel, &QDialog::finished, this, [this] {
            if (model_.showSavePreset())
                model_.setShowSavePreset(false);
        });
        savePanel_ = panel;
        panel->open();
    } else if (!model_.showSavePreset() && savePanel_) {
        savePanel_->reject();
    }
    if (model_.showExportPanel() && !exportPanel_) {
        // The sheet comes from the factory supplied with the pages; only its modality, lifetime
        // and link to the flag are set here.
        QDialog* panel = pages_.makeExportSheet(this);
        panel->setWindowModality(Qt::WindowModal);
        panel->setAttribute(Qt::WA_DeleteOnClose);
        connect(panel, &QDialog::finished, this, [this] {
            if (model_.showExportPanel())
                model_.setShowExportPanel(false);
        });
        exportPanel_ = panel;
        panel->open();
    } else if (!model_.showExportPanel() && exportPanel_) {
        exportPanel_->done(QDialog::Rejected);
    }
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the window reappears, for instance after being hidden. The
    // start-up steps below must run once only, or the folder would be restored again and the
    // screen signal connected twice.
    if (appeared_)
        return;
    appeared_ = true;
    model_.library().restoreLastFolder();
    // Read at the first show and kept, so the handler below can tell a real change from a move
    // between screens with equal scale.
    displayScale_ = devicePixelRatioF();
    model_.setPresetDisplayScale(displayScale_);
    // The native window belongs to the top-level widget, hence window(). Without a handle the
    // initial scale stays in use.
    if (QWindow* handle = window()->windowHandle()) {
        connect(handle, &QWindow::screenChanged, this, [this] {
            const double scale = devicePixelRatioF();
            // Moving from a screen with scale 1 to one with scale 2 reports 2; moving on to
            // another screen with scale 2 reports nothing.
            if (scale != displayScale_) {
                displayScale_ = scale;
                model_.setPresetDisplayScale(scale);
            }
        });
    }
}

void ContentView::closeEvent(QCloseEvent* event)
{
    // Crop editing ends first, so that the edits are stored after the crop has been settled and
    // not in the middle of it.
    model_.finishCropEditing();
    model_.persistCurrentImageEdits();
    QWidget::closeEvent(event);
}

void ContentView::paintEvent(QPaintEvent*)
{
    // Automatic background filling is off, so this fill provides the colour seen in the gaps
    // between the panels.
    QPainter painter(this);
    painter.fillRect(rect(), EditorTheme::workspace());
}

} // namespace orvel
