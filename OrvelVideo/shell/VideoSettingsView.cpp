/*
 * Builds a four-tab settings widget over a video model and an update checker. User actions write
 * to the model, and its change signals lead back to updateModelState, which copies values and
 * enabled states into the controls. Cache measurements run on a pool thread and return to the GUI
 * thread through a queued call, where a generation number discards outdated results. Showing the
 * widget, changing the limit and clearing the cache each start a new measurement. The tabs must be
 * built before updateModelState runs, because it dereferences their controls.
 */
#include "OrvelVideo/shell/VideoSettingsView.h"

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/recipe/ToolDefinitions.h"
#include "OrvelCore/support/VectorState.h"
#include "OrvelVideo/preferences/PreviewQuality.h"
#include "OrvelVideo/shell/AppUpdates.h"
#include "OrvelVideo/shell/AppUpdatesView.h"
#include "OrvelVideo/shell/SettingsForm.h"
#include "OrvelVideo/videomodel/VideoModelInterface.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>
#include <array>

namespace orvel {

namespace {

// `tag` is the name exchanged with AppUpdates, `label` is the visible text, and `icon` is the name
// handed to the icon service.
struct TabEntry {
    const char* tag;
    const char* label;
    const char* icon;
};

// The order must match the `pages` array in the constructor, since one index serves both and is
// also the tab's position.
constexpr std::array<TabEntry, 4> tabs{{
    {"interface", "Interface", "sidebar.right"},
    {"playback", "Playback", "play.rectangle"},
    {"cache", "Cache & Storage", "internaldrive"},
    {"updates", "Updates", "arrow.down.circle"},
}};

// Integer division gives whole gigabytes: 512 reads "512 MB", 1024 reads "1 GB" and 2048 reads "2
// GB".
QString limitLabel(std::int64_t megabytes)
{
    return megabytes < 1024 ? QString::number(megabytes) + QStringLiteral(" MB")
                            : QString::number(megabytes / 1024) + QStringLiteral(" GB");
}

QLabel* pathLabel(const std::filesystem::path& path)
{
    auto* label = new QLabel(QString::fromStdString(path.string()));
    // Without plain text, a folder name that looks like markup would be rendered instead of shown.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Lets the user select and copy the path by mouse or keyboard.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

} // namespace

// Sets no icon service; the constructor then gives the tabs empty icons.
VideoSettingsView::Services VideoSettingsView::Services::standard()
{
    Services services;
    services.showFolder = [](const std::filesystem::path& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    };
    // refresh() calls this on a pool thread, so a replacement must not touch widgets.
    services.measureCache = [] { return presetCacheDiskUsage(); };
    return services;
}

VideoSettingsView::VideoSettingsView(VideoModelInterface& model, AppUpdates& updates, Services services,
                                     QWidget* parent)
    : QTabWidget(parent), model_(model), updates_(updates), services_(std::move(services)),
      cachePreferences_(VideoCachePreferences::read())
{
    // A braced list is evaluated from left to right, so the tabs are built in this order. Building
    // them also creates the controls that updateModelState and updateCacheNumbers use at the end
    // of the constructor.
    const std::array<QWidget*, 4> pages{interfaceTab(), playbackTab(), cacheTab(),
                                        updatesView_ = new AppUpdatesView(updates_)};
    for (std::size_t index = 0; index < tabs.size(); ++index) {
        const QIcon icon = services_.icon ? services_.icon(QString::fromUtf8(tabs[index].icon)) : QIcon();
        // A tab's "&" would mark a mnemonic.
        addTab(pages[index], icon, QString::fromUtf8(tabs[index].label).replace(u'&', QStringLiteral("&&")));
    }
    // The remembered tab is selected before currentChanged is connected; otherwise adding and
    // selecting tabs here would write back to updates_.
    selectTab(updates_.settingsTab());
    connect(&updates_, &AppUpdates::settingsTabChanged, this, &VideoSettingsView::selectTab);
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        // Qt reports -1 when no tab is current, which has no tag to store.
        if (index >= 0)
            updates_.setSettingsTab(tagOf(index));
    });

    // All five changes share one slot that refreshes every control, so the slot need not know
    // which value changed.
    for (auto signal : {&VideoModelInterface::exportingChanged, &VideoModelInterface::previewScaleChanged,
                        &VideoModelInterface::skimmingChanged, &VideoModelInterface::loopChanged,
                        &VideoModelInterface::hiddenCorrectionPanelsChanged})
        connect(&model_, signal, this, &VideoSettingsView::updateModelState);
    updateModelState();
    updateCacheNumbers();
}

VideoSettingsView::~VideoSettingsView() = default;

// An index outside the table gives an empty string.
QString VideoSettingsView::tagOf(int index)
{
    return index >= 0 && std::size_t(index) < tabs.size() ? QString::fromUtf8(tabs[std::size_t(index)].tag)
                                                          : QString();
}

void VideoSettingsView::selectTab(const QString& tag)
{
    for (std::size_t index = 0; index < tabs.size(); ++index) {
        // An unknown tag leaves the current tab as it is. Skipping the tab already shown ends the
        // round trip when a tab change made here comes back through settingsTabChanged.
        if (tag == QLatin1String(tabs[index].tag) && currentIndex() != int(index))
            setCurrentIndex(int(index));
    }
}

QCheckBox* VideoSettingsView::panelToggle(const QString& title, const QString& id)
{
    auto* toggle = new QCheckBox(title);
    toggle->setChecked(model_.correctionPanelVisible(id));
    // `clicked` fires for user actions and not for setChecked, so updateModelState can set the box
    // without writing to the model again.
    connect(toggle, &QCheckBox::clicked, this,
            [this, id](bool on) { model_.setCorrectionPanelVisible(id, on); });
    // The two lists run in parallel: updateModelState uses one index for both, so they must grow
    // together.
    panelToggles_.push_back(toggle);
    panelIDs_.push_back(id);
    return toggle;
}

QWidget* VideoSettingsView::interfaceTab()
{
    using namespace settingsform;
    QVBoxLayout* content = nullptr;
    QWidget* tab = page(&content);
    QFormLayout* form = nullptr;
    content->addWidget(section(QStringLiteral("Correction panels"), &form));
    form->addRow(panelToggle(QStringLiteral("Input → Rec.709"), QStringLiteral("input")));
    for (const ToolDefinition& definition : ToolDefinitions::all()) {
        // The raw tool gets no toggle here.
        if (definition.id == ToolID::raw)
            continue;
        // The identifier is passed with its length, so it need not end in a NUL.
        form->addRow(panelToggle(QString::fromStdString(definition.title),
                                 QString::fromUtf8(identifier(definition.id).data(),
                                                   qsizetype(identifier(definition.id).size()))));
    }
    form->addRow(helpLine(QStringLiteral("Choose which panels appear in the editor. Hiding a panel keeps its "
                                         "adjustments active; use the panel switch to disable processing.")));
    content->addStretch();
    return tab;
}

QWidget* VideoSettingsView::playbackTab()
{
    using namespace settingsform;
    QVBoxLayout* content = nullptr;
    QWidget* tab = page(&content);
    QFormLayout* form = nullptr;
    content->addWidget(section(QStringLiteral("Viewer"), &form));
    quality_ = new QComboBox;
    // The scale travels as item data: the handler below reads it back, and updateModelState
    // searches for it to find the current entry.
    for (const auto& option : previewQualityOptions)
        quality_->addItem(QString::fromUtf8(option.label.data(), qsizetype(option.label.size())),
                          option.scale);
    form->addRow(QStringLiteral("Playback quality"), quality_);
    form->addRow(helpLine(
        QStringLiteral("Lower resolutions make playback lighter. Export uses its own resolution setting.")));
    skimming_ = new QCheckBox(QStringLiteral("Skim clips when moving the pointer"));
    loop_ = new QCheckBox(QStringLiteral("Loop playback"));
    form->addRow(skimming_);
    form->addRow(loop_);
    content->addStretch();

    // Only the user's choices write to the model; showing its values never does.
    connect(quality_, &QComboBox::activated, this,
            [this](int index) { model_.setPreviewScale(quality_->itemData(index).toDouble()); });
    connect(skimming_, &QCheckBox::clicked, this, [this](bool on) { model_.setSkimming(on); });
    connect(loop_, &QCheckBox::clicked, this, [this](bool on) { model_.setLoop(on); });
    return tab;
}

QWidget* VideoSettingsView::cacheTab()
{
    using namespace settingsform;
    QVBoxLayout* content = nullptr;
    QWidget* tab = page(&content);

    QFormLayout* previews = nullptr;
    content->addWidget(section(QStringLiteral("Preset previews"), &previews));
    size_ = new QLabel;
    count_ = new QLabel;
    previews->addRow(QStringLiteral("Size"), size_);
    previews->addRow(QStringLiteral("Cached previews"), count_);
    limit_ = new QComboBox;
    // The megabyte value is stored as qlonglong, the type that the search below and limitChosen
    // also use.
    for (const std::int64_t limit : VideoCachePreferences::limits)
        limit_->addItem(limitLabel(limit), QVariant::fromValue<qlonglong>(limit));
    // A stored limit that isn't among the choices gives index -1, and the box shows no selection.
    limit_->setCurrentIndex(limit_->findData(QVariant::fromValue<qlonglong>(cachePreferences_.diskLimitMB)));
    previews->addRow(QStringLiteral("Disk cache limit"), limit_);
    refresh_ = new QPushButton(QStringLiteral("Refresh"));
    clear_ = new QPushButton(QStringLiteral("Clear Preview Cache…"));
    progress_ = new QProgressBar;
    // Equal minimum and maximum make Qt show a moving busy indicator instead of a percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(48, 12);
    // Hidden until setBusy(true) shows it through updateModelState.
    progress_->setVisible(false);
    previews->addRow(leadingRow({refresh_, clear_, progress_}));
    previews->addRow(
        helpLine(QStringLiteral("Previews are kept between sessions. Clearing removes generated "
                                "previews only; footage, Film Rolls, edits and presets are kept.")));

    QFormLayout* storage = nullptr;
    content->addWidget(section(QStringLiteral("Storage"), &storage));
    const std::filesystem::path data = AppIdentity::dataDirectory();
    const std::filesystem::path cache = presetPreviewDirectory();
    dataPath_ = pathLabel(data);
    storage->addRow(QStringLiteral("App data"), dataPath_);
    showData_ = new QPushButton(QStringLiteral("Show App Data in File Manager"));
    storage->addRow(leadingRow({showData_}));
    cachePath_ = pathLabel(cache);
    storage->addRow(QStringLiteral("Preview cache"), cachePath_);
    showCache_ = new QPushButton(QStringLiteral("Show Cache in File Manager"));
    storage->addRow(leadingRow({showCache_}));
    storage->addRow(helpLine(QStringLiteral(
        "Playback and export working memory is released by the app and is not part of this disk cache.")));

    // Stays hidden until setMessage has something to show, so the layout keeps no gap for it.
    messageLine_ = helpLine({});
    messageLine_->setVisible(false);
    content->addWidget(messageLine_);
    content->addStretch();

    connect(limit_, &QComboBox::activated, this, &VideoSettingsView::limitChosen);
    connect(refresh_, &QPushButton::clicked, this, &VideoSettingsView::refresh);
    connect(clear_, &QPushButton::clicked, this, &VideoSettingsView::clearCache);
    // `data` is captured by value because the local is gone by the time of a click; the same holds
    // for `cache` below.
    connect(showData_, &QPushButton::clicked, this, [this, data] {
        if (services_.showFolder)
            services_.showFolder(data);
    });
    connect(showCache_, &QPushButton::clicked, this, [this, cache] {
        if (services_.showFolder)
            services_.showFolder(cache);
    });
    return tab;
}

void VideoSettingsView::showEvent(QShowEvent* event)
{
    QTabWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored; only a show made by the application measures the cache again.
    if (!event->spontaneous())
        refresh();
}

// Brings the controls in line with the model and busy_. Values are compared before they are set,
// so unchanged controls are left alone. During an export the quality, the limit and clearing are
// locked, while a refresh stays possible because it only measures.
void VideoSettingsView::updateModelState()
{
    const bool exporting = model_.exporting();
    for (qsizetype index = 0; index < panelToggles_.size(); ++index) {
        const bool visible = model_.correctionPanelVisible(panelIDs_[index]);
        if (panelToggles_[index]->isChecked() != visible)
            panelToggles_[index]->setChecked(visible);
    }
    // A scale that matches no option gives -1, which leaves the box without a selection.
    const int quality = quality_->findData(model_.previewScale());
    if (quality_->currentIndex() != quality)
        quality_->setCurrentIndex(quality);
    quality_->setEnabled(!exporting);
    if (skimming_->isChecked() != model_.skimming())
        skimming_->setChecked(model_.skimming());
    if (loop_->isChecked() != model_.loop())
        loop_->setChecked(model_.loop());
    limit_->setEnabled(!busy_ && !exporting);
    refresh_->setEnabled(!busy_);
    clear_->setEnabled(!busy_ && !exporting);
    progress_->setVisible(busy_);
}

void VideoSettingsView::updateCacheNumbers()
{
    size_->setText(QLocale().formattedDataSize(usage_.bytes));
    count_->setText(QString::number(usage_.count));
}

void VideoSettingsView::limitChosen(int index)
{
    VideoCachePreferences chosen{limit_->itemData(index).toLongLong()};
    // `activated` also fires when the user picks the current entry again; that needs no save and
    // no new measurement.
    if (chosen == cachePreferences_)
        return;
    cachePreferences_ = chosen;
    try {
        cachePreferences_.save();
    } catch (const std::exception& error) {
        setMessage(QStringLiteral("Cache settings couldn't be saved. ") + QString::fromUtf8(error.what()));
        return;
    }
    // A failed save has already returned, so the model is told only about a limit that was stored.
    model_.applyPreviewCachePreferences();
    refresh();
}

// Measures the cache without blocking the GUI thread. Each call takes the next generation, and
// only the newest may show its result: if measurement 1 finishes after measurement 2 has been
// started, it is dropped.
void VideoSettingsView::refresh()
{
    if (!services_.measureCache)
        return;
    const std::uint64_t generation = ++refreshGeneration_;
    ++pendingRefreshes_;
    QPointer<VideoSettingsView> self(this);
    // The service is copied into the task, so the worker needs nothing from the widget, which may
    // be destroyed while the measurement runs.
    QThreadPool::globalInstance()->start([self, generation, measure = services_.measureCache] {
        clearUpperVectorState();
        const PresetCacheUsage usage = measure();
        // The result is posted to the application object, which outlives this view. `self` is
        // tested and used only inside the queued call, on the GUI thread, where the widget can't
        // vanish between the two.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, usage] {
                if (!self)
                    return;
                // Counted down before the generation test, so that outdated measurements also
                // leave the pending count.
                --self->pendingRefreshes_;
                // A measurement that started before a later one (say, before
                // a clear) must not overwrite the later result.
                if (generation != self->refreshGeneration_)
                    return;
                self->usage_ = usage;
                self->updateCacheNumbers();
            },
            Qt::QueuedConnection);
    });
}

void VideoSettingsView::clearCache()
{
    // Does nothing during an export or while an earlier question is still open, so two boxes can't
    // stack up.
    if (model_.exporting() || confirmation_)
        return;
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString::fromStdString(AppIdentity::displayName()),
                                QStringLiteral("Clear Preview Cache?"), QMessageBox::NoButton, window());
    box->setInformativeText(
        QStringLiteral("Only generated previews will be removed. Your footage, Film Rolls, "
                       "edits and presets will stay in place."));
    QPushButton* confirm = box->addButton(QStringLiteral("Clear Preview Cache"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(confirm);
    box->setWindowModality(Qt::WindowModal);
    // The box deletes itself once closed, so the clicked button has to be read in the finished
    // handler.
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box, confirm] {
        confirmation_ = nullptr;
        // Cancel, Escape and closing the box all leave a different clicked button, so nothing is
        // cleared.
        if (box->clickedButton() == confirm)
            clearConfirmed();
    });
    confirmation_ = box;
    // open() returns at once; the answer arrives through the handler connected above.
    box->open();
}

// Starts the clearing and returns. The limit, refresh and clear controls stay disabled until the
// model calls back, so the model must call back on failure as well as on success.
void VideoSettingsView::clearConfirmed()
{
    setBusy(true);
    QPointer<VideoSettingsView> self(this);
    model_.clearPreviewCaches([self](std::optional<QString> failure) {
        // The view may have been destroyed while the model was clearing.
        if (!self)
            return;
        self->setMessage(failure ? QStringLiteral("The cache couldn't be cleared. ") + *failure
                                 : QStringLiteral("Preview cache cleared."));
        self->setBusy(false);
        // Measures again after either outcome. The new generation also discards a measurement
        // begun before the clearing, which would show the old size.
        self->refresh();
    });
}

void VideoSettingsView::setBusy(bool busy)
{
    // Must be set before updateModelState, which reads it to enable the buttons and show the
    // progress bar.
    busy_ = busy;
    updateModelState();
}

// Replaces the previous message; once shown, the line stays visible.
void VideoSettingsView::setMessage(const QString& text)
{
    message_ = text;
    messageLine_->setText(text);
    messageLine_->setVisible(true);
}

} // namespace orvel
