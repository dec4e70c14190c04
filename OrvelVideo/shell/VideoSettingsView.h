#pragma once

#include "OrvelCore/app/VideoCachePreferences.h"
#include "OrvelVideo/media/PresetCacheUsage.h"

#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;

class QProgressBar;
class QPushButton;

namespace orvel {

class AppUpdates;
class AppUpdatesView;
class VideoModelInterface;

// The settings window's content: the Interface, Playback, Cache & Storage and
// Updates tabs. The selected tab is the update checker's `settingsTab`, both
// ways. Everything shown lives in the model or the checker, except the
// preview cache limit, which the view reads and saves itself.
class VideoSettingsView : public QTabWidget {
    Q_OBJECT
public:
    struct Services {
        // Shows a folder in the file manager; the result is ignored.
        std::function<void(const std::filesystem::path&)> showFolder;
        // Measures the preset preview cache (off the GUI thread).
        std::function<PresetCacheUsage()> measureCache;
        // A tab's icon by its symbol name; none by default.
        std::function<QIcon(const QString& symbol)> icon;

        static Services standard();
    };

    VideoSettingsView(VideoModelInterface& model, AppUpdates& updates,
                      Services services = Services::standard(), QWidget* parent = nullptr);
    ~VideoSettingsView() override;

    // One switch of the Interface tab, bound to the panel `id`.
    QCheckBox* panelToggle(const QString& title, const QString& id);
    // Measures the preset preview cache again; only the newest measurement's
    // result is kept.
    void refresh();
    // Asks for confirmation, then clears the preview caches.
    void clearCache();

    // State.
    const VideoCachePreferences& cachePreferences() const { return cachePreferences_; }
    std::int64_t cacheBytes() const { return usage_.bytes; }
    std::int64_t cacheCount() const { return usage_.count; }
    bool busy() const { return busy_; }
    const std::optional<QString>& message() const { return message_; }
    // No measurement is under way.
    bool measured() const { return pendingRefreshes_ == 0; }

    // Widgets, for tests.
    QList<QCheckBox*> panelToggles() const { return panelToggles_; }
    QComboBox* qualityPicker() const { return quality_; }
    QCheckBox* skimmingSwitch() const { return skimming_; }
    QCheckBox* loopSwitch() const { return loop_; }
    QLabel* sizeValue() const { return size_; }
    QLabel* countValue() const { return count_; }
    QComboBox* limitPicker() const { return limit_; }
    QPushButton* refreshButton() const { return refresh_; }
    QPushButton* clearButton() const { return clear_; }
    QProgressBar* clearProgress() const { return progress_; }
    QLabel* messageLine() const { return messageLine_; }
    QLabel* dataPath() const { return dataPath_; }
    QLabel* cachePath() const { return cachePath_; }
    QPushButton* showDataButton() const { return showData_; }
    QPushButton* showCacheButton() const { return showCache_; }
    QMessageBox* confirmation() const { return confirmation_; }
    AppUpdatesView* updatesView() const { return updatesView_; }

    // Tags of the tabs in order: "interface", "playback", "cache", "updates".
    static QString tagOf(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* interfaceTab();
    QWidget* playbackTab();
    QWidget* cacheTab();
    void limitChosen(int index);
    void clearConfirmed();
    void setBusy(bool busy);
    void setMessage(const QString& text);
    void updateModelState();
    void updateCacheNumbers();
    void selectTab(const QString& tag);

    VideoModelInterface& model_;
    AppUpdates& updates_;
    Services services_;
    VideoCachePreferences cachePreferences_;
    PresetCacheUsage usage_;
    bool busy_ = false;
    std::optional<QString> message_;
    std::uint64_t refreshGeneration_ = 0;
    int pendingRefreshes_ = 0;
    bool appeared_ = false;

    QList<QCheckBox*> panelToggles_;
    QList<QString> panelIDs_;
    QComboBox* quality_ = nullptr;
    QCheckBox* skimming_ = nullptr;
    QCheckBox* loop_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* count_ = nullptr;
    QComboBox* limit_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QPushButton* clear_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* messageLine_ = nullptr;
    QLabel* dataPath_ = nullptr;
    QLabel* cachePath_ = nullptr;
    QPushButton* showData_ = nullptr;
    QPushButton* showCache_ = nullptr;
    QPointer<QMessageBox> confirmation_;
    AppUpdatesView* updatesView_ = nullptr;
};

} // namespace orvel
