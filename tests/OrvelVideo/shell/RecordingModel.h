/*
 * Stands in for the video model in shell tests: it answers queries from plain fields and writes
 * each requested operation to a text log without doing real work. Operations that change state
 * update their field and then emit the matching signal, so connected shell code reacts as it would
 * to a real change. Loads, cache clears and flushes can be held open by a flag and ended later by
 * the test, which lets it look at the shell while work is pending. Text in calls gives the order,
 * while loads, projects and pastes keep the exact arguments.
 */
#pragma once

#include "OrvelVideo/videomodel/VideoModelInterface.h"

#include <QStringList>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvel::test {

// A workspace model for shell tests: state the test sets directly (each
// setter emits the change signal as the model does), and a log of every
// operation the shell called, in order.
class RecordingModel final : public VideoModelInterface {
public:
    // --- Scripted state
    QString tabValue = QStringLiteral("Files");
    bool rollEmpty = true;
    std::filesystem::path session = "/nonexistent/LastRoll.orvelroll";
    bool loadingValue = false;
    bool exportingValue = false;
    bool undoable = false, redoable = false;
    QString undoText = QStringLiteral("Undo"), redoText = QStringLiteral("Redo");
    bool editing = false;
    std::optional<Uuid> active;
    bool copied = false;
    std::vector<Uuid> filtered;
    std::set<Uuid> selected;
    bool histogram = false, actual = false;
    double scale = 0.5;
    bool skim = true, looping = false;
    // Holds the panels that are hidden, so an id that was never set counts as visible.
    std::set<QString> hidden;
    // Loads started by openProject or loadURLs keep `loading` on until the test ends them.
    bool loadsRun = false;
    // The answer of clearPreviewCaches: none succeeds.
    std::optional<QString> clearFailure;
    // Hold the clear until the test calls finishClear().
    bool holdClear = false;

    // Each entry is the operation's name, followed by its arguments where they are logged. Tests
    // compare these strings exactly, so changing the format breaks them. Queries are not logged.
    std::vector<std::string> calls;
    std::vector<std::vector<std::filesystem::path>> loads;
    // An empty optional records an openProject call that named no document.
    std::vector<std::optional<std::filesystem::path>> projects;
    std::vector<std::set<Uuid>> pastes;
    int flushes = 0;
    // When set, flushPersistence keeps its completion in heldFlush (writes
    // that take long) instead of calling it.
    bool holdFlush = false;
    // The test has to call this to end a held flush. A second held flush replaces it, and the
    // earlier completion is then lost.
    std::function<void()> heldFlush;

    // Writes the field before emitting, so a slot that queries the model sees the new value. The
    // signal goes out even when the value did not change. Called straight from a test, it changes
    // state without adding to the log.
    void set(bool& field, bool value, void (VideoModelInterface::*signal)())
    {
        field = value;
        emit(this->*signal)();
    }
    void finishLoading()
    {
        // Cleared before the signal because a slot may start the next load during the emit, which
        // turns the flag on again. Clearing it afterwards would wipe out that new load.
        loadingValue = false;
        emit loadingChanged();
    }
    void finishClear()
    {
        if (pendingClear_) {
            // The callback is moved out and the member emptied before the call, so a callback that
            // starts another clear can store its own completion without losing it. With nothing
            // pending, finishClear() does nothing.
            auto done = std::move(pendingClear_);
            pendingClear_ = nullptr;
            done(clearFailure);
        }
    }

    // --- The interface
    QString tab() const override { return tabValue; }
    void setTab(const QString& tab) override
    {
        calls.push_back("setTab " + tab.toStdString());
        tabValue = tab;
        emit tabChanged();
    }
    bool rollIsEmpty() const override { return rollEmpty; }
    std::filesystem::path sessionURL() const override { return session; }
    bool loading() const override { return loadingValue; }
    bool exporting() const override { return exportingValue; }
    // An export blocks undo and redo whatever the scripted flags say: undoable true with
    // exportingValue true gives false.
    bool canUndo() const override { return undoable && !exportingValue; }
    bool canRedo() const override { return redoable && !exportingValue; }
    QString undoTitle() const override { return undoText; }
    QString redoTitle() const override { return redoText; }
    bool editingText() const override { return editing; }
    std::optional<Uuid> activeID() const override { return active; }
    bool hasCopiedEdits() const override { return copied; }
    std::vector<Uuid> filteredFileIDs() const override { return filtered; }
    void setSelectedFiles(const std::set<Uuid>& ids) override
    {
        // Logs just the name; the ids are in selected. No signal is emitted here, unlike in the
        // other setters.
        calls.push_back("setSelectedFiles");
        selected = ids;
    }
    bool showHistogram() const override { return histogram; }
    void setShowHistogram(bool shown) override
    {
        calls.push_back(std::string("setShowHistogram ") + (shown ? "true" : "false"));
        set(histogram, shown, &VideoModelInterface::showHistogramChanged);
    }
    bool actualSize() const override { return actual; }
    void setActualSize(bool on) override
    {
        calls.push_back(std::string("setActualSize ") + (on ? "true" : "false"));
        set(actual, on, &VideoModelInterface::actualSizeChanged);
    }
    double previewScale() const override { return scale; }
    void setPreviewScale(double value) override
    {
        // std::to_string prints six decimals, so 0.5 is logged as "setPreviewScale 0.500000". The
        // value is stored as given, with no range check.
        calls.push_back("setPreviewScale " + std::to_string(value));
        scale = value;
        emit previewScaleChanged();
    }
    bool skimming() const override { return skim; }
    void setSkimming(bool on) override
    {
        calls.push_back(std::string("setSkimming ") + (on ? "true" : "false"));
        set(skim, on, &VideoModelInterface::skimmingChanged);
    }
    bool loop() const override { return looping; }
    void setLoop(bool on) override
    {
        calls.push_back(std::string("setLoop ") + (on ? "true" : "false"));
        set(looping, on, &VideoModelInterface::loopChanged);
    }
    bool correctionPanelVisible(const QString& id) const override { return !hidden.count(id); }
    void setCorrectionPanelVisible(const QString& id, bool visible) override
    {
        calls.push_back("setCorrectionPanelVisible " + id.toStdString() + (visible ? " true" : " false"));
        // Showing a visible panel or hiding a hidden one leaves the set as it was, but the call is
        // still logged and the signal still emitted.
        if (visible)
            hidden.erase(id);
        else
            hidden.insert(id);
        emit hiddenCorrectionPanelsChanged();
    }
    void openClips() override { calls.push_back("openClips"); }
    void chooseFolder() override { calls.push_back("chooseFolder"); }
    void openProject(const std::optional<std::filesystem::path>& document) override
    {
        // Gives "openProject /f/one.orvelroll" with a document and plain "openProject" without
        // one. Logging comes before startLoad(), whose signal may make a slot log further calls.
        calls.push_back("openProject" + (document ? " " + document->string() : std::string()));
        projects.push_back(document);
        startLoad();
    }
    void saveProject() override { calls.push_back("saveProject"); }
    void loadURLs(const std::vector<std::filesystem::path>& files, bool addToRoll) override
    {
        std::string call = std::string("loadURLs ") + (addToRoll ? "addToRoll" : "browse");
        // Paths are joined by single spaces, so a path that contains a space can't be told apart
        // in the log. Check loads for those.
        for (const auto& file : files)
            call += " " + file.string();
        calls.push_back(call);
        loads.push_back(files);
        startLoad();
    }
    void importOrvelLooks(bool selectLibrary) override
    {
        calls.push_back(std::string("importOrvelLooks ") + (selectLibrary ? "true" : "false"));
    }
    void undoEdit() override { calls.push_back("undoEdit"); }
    void redoEdit() override { calls.push_back("redoEdit"); }
    void copyCurrentEdits() override { calls.push_back("copyCurrentEdits"); }
    void pasteEdits(const std::set<Uuid>& clips) override
    {
        calls.push_back("pasteEdits");
        pastes.push_back(clips);
    }
    void togglePlayback() override { calls.push_back("togglePlayback"); }
    void step(int frames) override { calls.push_back("step " + std::to_string(frames)); }
    void applyPreviewCachePreferences() override { calls.push_back("applyPreviewCachePreferences"); }
    void clearPreviewCaches(std::function<void(std::optional<QString>)> done) override
    {
        calls.push_back("clearPreviewCaches");
        // Stored first because finishClear() takes it from the member. While a clear is held, a
        // second one replaces this completion, and the first is never called. clearFailure is read
        // when the clear ends, so a test may set it in between.
        pendingClear_ = std::move(done);
        if (!holdClear)
            finishClear();
    }
    void stopBackgroundWork() override { calls.push_back("stopBackgroundWork"); }
    void flushPersistence(std::function<void()> done) override
    {
        calls.push_back("flushPersistence");
        ++flushes;
        // When not held, the completion runs before flushPersistence returns.
        if (holdFlush)
            heldFlush = std::move(done);
        else
            done();
    }

    // The calls whose text starts with `prefix`.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const auto& call : calls) {
            // rfind with position 0 can match only at the start, so "setTab" finds "setTab Files",
            // and an empty prefix finds every call.
            if (call.rfind(prefix, 0) == 0)
                found.push_back(call);
        }
        return found;
    }

private:
    void startLoad()
    {
        // Without loadsRun a load is just logged: the flag keeps its value and no signal goes out.
        if (!loadsRun)
            return;
        loadingValue = true;
        emit loadingChanged();
    }

    // Non-empty only while a clear waits for finishClear().
    std::function<void(std::optional<QString>)> pendingClear_;
};

} // namespace orvel::test
