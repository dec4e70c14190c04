#pragma once

// moc cannot read <compare>, which Uuid needs; the signals do not use it.
#ifndef Q_MOC_RUN
#include "OrvelCore/support/Uuid.h"
#endif

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace orvel {

// The video workspace model as the application shell sees it: the state its
// menus and settings window show and the operations they call, nothing more.
// `VideoModel` implements it; the shell never knows more of the model, so the
// windows, menus and settings can be driven by anything that keeps these
// promises. Lives on the GUI thread; every value the shell shows has a change
// signal, emitted by the model whenever the value may have changed.
class VideoModelInterface : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // --- Workspace state --------------------------------------------------

    // "Files", "Films" or "Export": the workspace tab shown.
    virtual QString tab() const = 0;
    virtual void setTab(const QString& tab) = 0;

    // The Film Roll has no clips.
    virtual bool rollIsEmpty() const = 0;
    // The autosaved Film Roll document, data directory + "LastRoll.orvelroll".
    virtual std::filesystem::path sessionURL() const = 0;
    // A document or clip load runs.
    virtual bool loading() const = 0;
    // A movie export runs.
    virtual bool exporting() const = 0;

    // Edit history: whether a step can be undone (redone) while no export
    // runs, and the menu titles ("Undo", or "Undo " and the step's name).
    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    virtual QString undoTitle() const = 0;
    virtual QString redoTitle() const = 0;
    // A text field of the window is being edited.
    virtual bool editingText() const = 0;

    // The clip being edited, if any.
    virtual std::optional<Uuid> activeID() const = 0;
    bool hasActiveClip() const { return activeID().has_value(); }
    // An edit state has been copied.
    virtual bool hasCopiedEdits() const = 0;

    // The ids of the Files tab's clips under the current search, in order.
    virtual std::vector<Uuid> filteredFileIDs() const = 0;
    virtual void setSelectedFiles(const std::set<Uuid>& ids) = 0;

    virtual bool showHistogram() const = 0;
    virtual void setShowHistogram(bool shown) = 0;
    virtual bool actualSize() const = 0;
    virtual void setActualSize(bool actual) = 0;

    // Playback settings (saved with the user settings by the model).
    virtual double previewScale() const = 0;
    virtual void setPreviewScale(double scale) = 0;
    virtual bool skimming() const = 0;
    virtual void setSkimming(bool on) = 0;
    virtual bool loop() const = 0;
    virtual void setLoop(bool on) = 0;

    // Whether the inspector shows the correction panel `id` ("input" or a
    // tool identifier); ids the model does not know are ignored.
    virtual bool correctionPanelVisible(const QString& id) const = 0;
    virtual void setCorrectionPanelVisible(const QString& id, bool visible) = 0;

    // --- Operations ---------------------------------------------------------

    // Panels: add movie files to the Film Roll; choose the Files tab's folder.
    virtual void openClips() = 0;
    virtual void chooseFolder() = 0;
    // Opens a Film Roll document; with none, asks for one in a panel.
    virtual void openProject(const std::optional<std::filesystem::path>& document) = 0;
    virtual void saveProject() = 0;
    // Reads the files as clips; with `addToRoll` they join the Film Roll.
    virtual void loadURLs(const std::vector<std::filesystem::path>& files, bool addToRoll) = 0;
    // Imports the photo editor's presets as looks in the background.
    virtual void importOrvelLooks(bool selectLibrary) = 0;

    virtual void undoEdit() = 0;
    virtual void redoEdit() = 0;
    virtual void copyCurrentEdits() = 0;
    virtual void pasteEdits(const std::set<Uuid>& clips) = 0;
    virtual void togglePlayback() = 0;
    virtual void step(int frames) = 0;

    // Makes the preset preview cache read its limit again and trim.
    virtual void applyPreviewCachePreferences() = 0;
    // Clears the preview caches; `done` runs on the GUI thread with the
    // failure's message, or none on success.
    virtual void clearPreviewCaches(std::function<void(std::optional<QString> failure)> done) = 0;
    // Writes everything pending (settings, the autosaved roll) and calls
    // `done` once when it is on disk, from any thread. Called on the GUI thread.
    virtual void flushPersistence(std::function<void()> done) = 0;
    // The application is quitting: background renders and previews (preset
    // thumbnails, export previews, contact frames, loads) stop at once and
    // their results are dropped; only the saves still run. Called on the GUI
    // thread, before flushPersistence.
    virtual void stopBackgroundWork() = 0;

signals:
    void tabChanged();
    void rollChanged();
    void loadingChanged();
    void exportingChanged();
    void historyChanged(); // canUndo, canRedo, undoTitle, redoTitle
    void editingTextChanged();
    void activeClipChanged();
    void copiedEditsChanged();
    void showHistogramChanged();
    void actualSizeChanged();
    void previewScaleChanged();
    void skimmingChanged();
    void loopChanged();
    void hiddenCorrectionPanelsChanged();
};

} // namespace orvel
