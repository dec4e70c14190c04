/*
 * Puts a window's three workspaces on screen from one model and sends what the user does back to
 * that model. A click, or an assistive press, goes through choose() to the model's tab, and the
 * model's signals then drive the refresh functions that swap pages, fill the header and open or
 * close the two dialogs. Dialog buttons likewise write to the model first. The refresh functions
 * compare before they write, which keeps these round trips from looping. The error and save-look
 * dialogs need a visible window, so showEvent() catches up on what was raised earlier.
 */
#include "OrvelVideo/videoui/VideoView.h"

#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/VideoWidgets.h"
#include "OrvelVideo/videomodel/VideoModel.h"
#include "OrvelVideo/videoui/VideoExportView.h"
#include "OrvelVideo/videoui/VideoFilesView.h"
#include "OrvelVideo/videoui/VideoFilmsWorkspace.h"
#include "OrvelVideo/videoui/VideoKeyboardHost.h"
#include "OrvelVideo/videoui/VideoModelExportHost.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <mutex>

namespace orvel {

namespace {
constexpr int tabWidth = 86;
constexpr int tabHeight = 32;

// One tab of the strip as assistive technology reads it.
class TabAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The strip is held by a QPointer, which turns null when the widget dies. An assistive client
    // may still hold this object then, so the methods that reach into the strip test it first.
    TabAccessible(VideoTabStrip* strip, int index) : strip_(strip), index_(index) {}

    bool isValid() const override { return strip_ != nullptr; }
    // A tab is a painted area without a QObject of its own. Qt therefore cannot find this
    // interface through an object, and TabStripAccessible registers it by hand and keeps its id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return strip_ ? strip_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return strip_ ? QAccessible::queryAccessibleInterface(strip_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QString text(QAccessible::Text kind) const override
    {
        // value() gives an empty string for an index outside the list, where operator[] would be
        // undefined.
        return kind == QAccessible::Name ? VideoView::tabs().value(index_) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!strip_)
            return {};
        const QRect local = strip_->tabRect(index_);
        // Accessibility rectangles are in screen coordinates. With the strip's corner at (100,
        // 50), tab 1 is local (86, 0) and is reported at (186, 50), 86 by 32.
        return {strip_->mapToGlobal(local.topLeft()), local.size()};
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!strip_) {
            state.invalid = true;
            return state;
        }
        state.invisible = !strip_->isVisible();
        state.selectable = true;
        // Read from the model at each query, so there is no stored selection that could fall out
        // of step.
        state.selected = strip_->isCurrent(index_);
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast is needed because the result travels as void*. The action base lies at a
        // different address from the start of the object, and a bare `this` would be read as the
        // wrong type.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // Takes the same path as a mouse click, so both obey the range check in choose().
        if (name == pressAction() && strip_)
            strip_->choose(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<VideoTabStrip> strip_;
    int index_;
};

// The strip: a page tab list of one tab per workspace.
class TabStripAccessible final : public QAccessibleWidget {
public:
    explicit TabStripAccessible(VideoTabStrip* strip) : QAccessibleWidget(strip, QAccessible::PageTabList)
    {
        // Registering hands each interface to Qt's accessibility cache, which owns it from then
        // on. Ids are stored instead of pointers, in strip order, so a position in tabs_ is also
        // the tab's index.
        for (int index = 0; index < int(VideoView::tabs().size()); ++index)
            tabs_.push_back(QAccessible::registerAccessibleInterface(new TabAccessible(strip, index)));
    }
    ~TabStripAccessible() override
    {
        // Deletes the registered interfaces along with their cache entries; without this they
        // would outlive the strip.
        for (const QAccessible::Id id : tabs_)
            QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return int(tabs_.size()); }
    QAccessibleInterface* child(int index) const override
    {
        return index >= 0 && index < childCount() ? QAccessible::accessibleInterface(tabs_[std::size_t(index)])
                                                  : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Compares by identity, which works because the cache returns the same object for an id
        // each time. An interface that is not one of these tabs gives -1.
        for (int index = 0; index < childCount(); ++index)
            if (QAccessible::accessibleInterface(tabs_[std::size_t(index)]) == child)
                return index;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        auto* strip = static_cast<VideoTabStrip*>(widget());
        // The point arrives in screen coordinates, while tabRect() is relative to the strip.
        const QPoint at = strip->mapFromGlobal(QPoint(x, y));
        for (int index = 0; index < childCount(); ++index)
            if (strip->tabRect(index).contains(at))
                return child(index);
        return nullptr;
    }

private:
    std::vector<QAccessible::Id> tabs_;
};

QAccessibleInterface* makeTabStripAccessible(const QString&, QObject* object)
{
    auto* strip = qobject_cast<VideoTabStrip*>(object);
    // Qt offers installed factories objects of other classes too. Null declines such an object, so
    // Qt can go on to another factory.
    return strip ? new TabStripAccessible(strip) : nullptr;
}

} // namespace

// --- Tab strip -----------------------------------------------------------------

VideoTabStrip::VideoTabStrip(VideoModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    static std::once_flag accessible;
    // The factory list belongs to the whole process, so one installation serves however many
    // strips are made.
    std::call_once(accessible, [] { QAccessible::installFactory(makeTabStripAccessible); });
    // tabRect() works from the constants and ignores the widget's real size. Fixing the size keeps
    // painting, hit testing and the widget's area in agreement.
    setFixedSize(sizeHint());
    setCursor(Qt::ArrowCursor);
    connect(&model_, &VideoModelInterface::tabChanged, this, [this] {
        update();
        // The repaint above is needed in any case; the events below matter only while an
        // accessibility client is active.
        if (!QAccessible::isActive())
            return;
        QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(this);
        QAccessible::State selected;
        selected.selected = true;
        // The signal does not say which tab was selected before, so each tab reports that its
        // selected state may have changed. The event names the flag, and the client reads the new
        // value from state().
        for (int index = 0; strip && index < strip->childCount(); ++index) {
            QAccessibleStateChangeEvent event(strip->child(index), selected);
            QAccessible::updateAccessibility(&event);
        }
    });
}

bool VideoTabStrip::isCurrent(int index) const
{
    return model_.tab() == VideoView::tabs().value(index);
}

void VideoTabStrip::choose(int index)
{
    // Ignores an index outside the strip. No repaint is asked for here: that follows from the
    // model's tabChanged signal.
    if (index >= 0 && index < int(VideoView::tabs().size()))
        model_.setTab(VideoView::tabs()[index]);
}

QSize VideoTabStrip::sizeHint() const
{
    // Three tabs of 86 make a strip 258 wide and 32 high.
    return {tabWidth * int(VideoView::tabs().size()), tabHeight};
}

QRect VideoTabStrip::tabRect(int index) const
{
    // Neighbouring tabs touch without overlapping: tab 0 covers x 0 to 85, tab 1 covers 86 to 171.
    // A point therefore belongs to at most one tab.
    return {index * tabWidth, 0, tabWidth, tabHeight};
}

void VideoTabStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 9, 9);
    // The selected tab's field is a square-cornered rectangle; the clip cuts it to the strip's
    // rounded ends.
    painter.setClipPath(shape);
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.18 * 255)));
    painter.setFont(EditorTheme::font(13, QFont::Medium));
    const QStringList& tabs = VideoView::tabs();
    for (int index = 0; index < tabs.size(); ++index) {
        // This field is laid over the strip's own 18% black, so the two add up: 1 - 0.82 * 0.55 is
        // about 55% black behind the selected tab.
        if (model_.tab() == tabs[index])
            painter.fillRect(tabRect(index), QColor(0, 0, 0, qRound(0.45 * 255)));
        painter.setPen(EditorTheme::primary());
        painter.drawText(tabRect(index), Qt::AlignCenter, tabs[index]);
    }
}

void VideoTabStrip::mouseReleaseEvent(QMouseEvent* event)
{
    // The choice is made on release, by where the pointer is then. Pressing on one tab and
    // releasing on another picks the second, and releasing outside the strip picks none.
    if (event->button() != Qt::LeftButton)
        return;
    for (int index = 0; index < int(VideoView::tabs().size()); ++index)
        if (tabRect(index).contains(event->position().toPoint()))
            choose(index);
}

// --- Window content ------------------------------------------------------------

namespace {

// The Export tab on the model's export operations.
QWidget* exportView(VideoModel& model, QWidget* parent)
{
    // Stops the build here, with a short message, if the model no longer offers what the export
    // host needs.
    static_assert(ServesExportPanel<VideoModel>);
    return new VideoExportView(std::make_unique<ModelExportHost<VideoModel>>(model), VideoExportDesktop::system(),
                               parent);
}

} // namespace

const QStringList& VideoView::tabs()
{
    // These strings are both the painted captions and the values stored in the model. refreshTab()
    // compares with the same words as literals, so a renamed tab must be changed there too.
    static const QStringList list{QStringLiteral("Files"), QStringLiteral("Films"), QStringLiteral("Export")};
    return list;
}

// Members are initialised in the order the class declares them, and several are parents of later
// ones: header_ before the strip, title and toolbar, content_ before its pages, sheet_ before its
// field and button. Reordering the declarations would pass unset pointers as parents.
VideoView::VideoView(VideoModel& model, QWidget* parent)
    : QWidget(parent), model_(model), header_(new RoundedPanel(EditorTheme::raised(), 0, this)),
      tabStrip_(new VideoTabStrip(model, header_)), clipTitle_(new QLabel(header_)),
      toolbar_(new VideoEditorToolbar(model, header_)), content_(new QStackedWidget(this)),
      files_(new VideoFilesView(model, content_)), films_(new VideoFilmsWorkspace(model, content_)),
      keyboard_(new VideoKeyboardHost(model, this)), export_(exportView(model, content_)), sheet_(new QDialog(this)),
      lookName_(new QLineEdit(sheet_)), save_(new QPushButton(QStringLiteral("Save"), sheet_))
{
    setMinimumSize(1080, 680);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, EditorTheme::workspace());
    palette.setColor(QPalette::WindowText, EditorTheme::primary());
    setPalette(palette);
    setFont(EditorTheme::font(13));

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    header_->setObjectName(QStringLiteral("header"));
    header_->setFixedHeight(58);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(20, 0, 20, 0);
    headerRow->setSpacing(16);
    headerRow->addWidget(tabStrip_);
    QPalette secondary = clipTitle_->palette();
    secondary.setColor(QPalette::WindowText, EditorTheme::secondary());
    clipTitle_->setPalette(secondary);
    headerRow->addWidget(clipTitle_);
    headerRow->addStretch();
    headerRow->addWidget(toolbar_);
    stack->addWidget(header_);
    content_->addWidget(files_);
    content_->addWidget(films_);
    content_->addWidget(export_);
    // The stretch gives the pages all height left by the header: at the minimum of 680, that is
    // 680 - 58 = 622.
    stack->addWidget(content_, 1);

    // The save-look sheet.
    sheet_->setWindowModality(Qt::WindowModal);
    sheet_->setWindowTitle(QStringLiteral("Save Film Look"));
    sheet_->setFixedWidth(380);
    auto* form = new QVBoxLayout(sheet_);
    form->setContentsMargins(24, 24, 24, 24);
    form->setSpacing(18);
    auto* title = new QLabel(QStringLiteral("Save Film Look"), sheet_);
    title->setFont(EditorTheme::systemFont(EditorTheme::TextStyle::title3));
    form->addWidget(title);
    lookName_->setPlaceholderText(QStringLiteral("Preset name"));
    form->addWidget(lookName_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), sheet_);
    // Push buttons in a dialog are auto-default unless told otherwise, and would take over Return
    // when focused. With this off, Return stays with Save.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    save_->setDefault(true);
    buttons->addWidget(save_);
    form->addLayout(buttons);
    // textEdited fires for the user's typing but not for setText(), so refreshLookName() does not
    // send the model's own text back to it.
    connect(lookName_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setLookName(text); });
    // Changes just the model; the dialog is closed by refreshSheet() when the model reports the
    // change.
    connect(cancel, &QPushButton::clicked, this, [this] { model_.setSaveLookSheet(false); });
    connect(save_, &QPushButton::clicked, this, [this] {
        // Tests the model's name, since that is what gets saved, rather than relying on the
        // button's enabled state.
        if (lookNameSavable(model_.lookName()))
            model_.saveLook();
    });
    // Escape and the window manager's close dismiss the sheet.
    connect(sheet_, &QDialog::rejected, this, [this] {
        // By now the dialog has closed itself, so the model is brought into line. The test skips
        // the write if the model has already dropped the sheet.
        if (model_.saveLookSheet())
            model_.setSaveLookSheet(false);
    });

    connect(&model_, &VideoModelInterface::tabChanged, this, &VideoView::refreshTab);
    connect(&model_, &VideoModelInterface::activeClipChanged, this, &VideoView::refreshTab);
    connect(&model_, &VideoModelInterface::rollChanged, this, &VideoView::refreshTab);
    connect(&model_, &VideoModel::errorChanged, this, &VideoView::refreshError);
    connect(&model_, &VideoModel::saveLookSheetChanged, this, &VideoView::refreshSheet);
    connect(&model_, &VideoModel::lookNameChanged, this, &VideoView::refreshLookName);
    // The connections report later changes only, so the present state is read once here. The alert
    // and the sheet are left to showEvent().
    refreshTab();
    refreshLookName();
}

VideoView::~VideoView() = default;

bool VideoView::lookNameSavable(const QString& name)
{
    // Trimming is for the test alone: " a " passes and keeps its spaces, "   " fails.
    return !name.trimmed().isEmpty();
}

QWidget* VideoView::currentContent() const
{
    return content_->currentWidget();
}

void VideoView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shows an error or a sheet request that arrived while the window was hidden. Both calls may
    // run again on each show, since they check what is already open.
    refreshError();
    refreshSheet();
}

void VideoView::refreshTab()
{
    const QString tab = model_.tab();
    const bool films = tab == QLatin1String("Films");
    // Any value other than "Files" or "Export" leads to the Films page.
    QWidget* content = tab == QLatin1String("Files")    ? static_cast<QWidget*>(files_)
                       : tab == QLatin1String("Export") ? export_
                                                        : films_;
    if (content_->currentWidget() != content)
        content_->setCurrentWidget(content);
    const VideoClip* clip = model_.activeClip();
    // The title is set even on tabs where it is hidden, so it is right when Films comes back. With
    // no active clip it reads "Film Roll".
    setTextIfChanged(clipTitle_, clip ? QString::fromStdString(clip->name()) : QStringLiteral("Film Roll"));
    setVisibleIfChanged(clipTitle_, films);
    setVisibleIfChanged(toolbar_, films);
    tabStrip_->update();
}

void VideoView::refreshError()
{
    if (!isVisible())
        return;
    const std::optional<QString>& error = model_.error();
    if (!error) {
        // done() emits finished, which leads to alertClosed(). The model's error is already empty
        // there, so it is not written again.
        if (alert_)
            alert_->done(QMessageBox::Ok);
        return;
    }
    if (alert_) {
        // A failure while the alert is open replaces its message.
        if (alert_->text() != *error)
            alert_->setText(*error);
        return;
    }
    auto* box =
        new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Orvel Video"), *error, QMessageBox::Ok, this);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box deletes itself after closing. The captured pointer serves for comparison only and is
    // not dereferenced.
    connect(box, &QDialog::finished, this, [this, box] { alertClosed(box); });
    // Set before open(), so an error arriving from then on changes this box's text instead of
    // opening a second one. open() returns at once and does not wait for an answer.
    alert_ = box;
    box->open();
}

void VideoView::alertClosed(QMessageBox* box)
{
    // A signal from an earlier box must not clear the alert that has replaced it.
    if (alert_ != box)
        return;
    // Cleared before the model is told, because setError() can lead straight back into
    // refreshError(), which would otherwise call done() on the box that is closing.
    alert_ = nullptr;
    if (model_.error())
        model_.setError(std::nullopt);
}

void VideoView::refreshSheet()
{
    const bool shown = model_.saveLookSheet();
    if (shown && isVisible() && !sheet_->isVisible()) {
        // The field and the Save button are brought up to date before the sheet appears, so it
        // does not open with an old name.
        refreshLookName();
        sheet_->open();
        lookName_->setFocus();
    } else if (!shown && sheet_->isVisible()) {
        // Closes with Accepted because a rejected result would run the handler meant for Escape.
        sheet_->done(QDialog::Accepted);
    }
}

void VideoView::refreshLookName()
{
    // setText() moves the cursor to the end. While the user types in the middle of a name, the
    // model returns the same text, and skipping the call leaves the cursor in place.
    if (lookName_->text() != model_.lookName())
        lookName_->setText(model_.lookName());
    setEnabledIfChanged(save_, lookNameSavable(model_.lookName()));
}

} // namespace orvel
