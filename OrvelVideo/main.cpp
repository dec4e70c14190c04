#include "OrvelCore/app/AppIdentity.h"
#include "OrvelVideo/shell/OrvelVideoApp.h"
#include "OrvelVideo/shell/TerminationSignals.h"
#include "OrvelVideo/shell/VideoModelInterface.h"
#include "OrvelVideo/videoui/EditorTheme.h"
#include "orvel/AppBuildInfo.h"

#include <QApplication>

namespace {

// Stands in the window until the video workspace model is part of the
// program: it holds no clips, offers nothing to undo, and its operations do
// nothing. The model replaces it one for one.
class EmptyWorkspace final : public orvel::VideoModelInterface {
public:
    QString tab() const override { return tab_; }
    void setTab(const QString& tab) override
    {
        tab_ = tab;
        emit tabChanged();
    }
    bool rollIsEmpty() const override { return true; }
    std::filesystem::path sessionURL() const override
    {
        return orvel::AppIdentity::dataDirectory() / "LastRoll.orvelroll";
    }
    bool loading() const override { return false; }
    bool exporting() const override { return false; }
    bool canUndo() const override { return false; }
    bool canRedo() const override { return false; }
    QString undoTitle() const override { return QStringLiteral("Undo"); }
    QString redoTitle() const override { return QStringLiteral("Redo"); }
    bool editingText() const override { return false; }
    std::optional<orvel::Uuid> activeID() const override { return std::nullopt; }
    bool hasCopiedEdits() const override { return false; }
    std::vector<orvel::Uuid> filteredFileIDs() const override { return {}; }
    void setSelectedFiles(const std::set<orvel::Uuid>&) override {}
    bool showHistogram() const override { return false; }
    void setShowHistogram(bool) override {}
    bool actualSize() const override { return false; }
    void setActualSize(bool) override {}
    double previewScale() const override { return 0.5; }
    void setPreviewScale(double) override {}
    bool skimming() const override { return true; }
    void setSkimming(bool) override {}
    bool loop() const override { return false; }
    void setLoop(bool) override {}
    bool correctionPanelVisible(const QString&) const override { return true; }
    void setCorrectionPanelVisible(const QString&, bool) override {}
    void openClips() override {}
    void chooseFolder() override {}
    void openProject(const std::optional<std::filesystem::path>&) override {}
    void saveProject() override {}
    void loadURLs(const std::vector<std::filesystem::path>&, bool) override {}
    void importOrvelLooks(bool) override {}
    void undoEdit() override {}
    void redoEdit() override {}
    void copyCurrentEdits() override {}
    void pasteEdits(const std::set<orvel::Uuid>&) override {}
    void togglePlayback() override {}
    void step(int) override {}
    void applyPreviewCachePreferences() override {}
    void clearPreviewCaches(std::function<void(std::optional<QString>)> done) override { done(std::nullopt); }
    void flushPersistence(std::function<void()> done) override { done(); }

private:
    QString tab_ = QStringLiteral("Files");
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(orvel::AppIdentity::displayName()));
    QApplication::setApplicationVersion(QString::fromStdString(orvel::AppIdentity::version()));
    QApplication::setDesktopFileName(QString::fromUtf8(orvel::build::bundleIdentifier));
    // The editor's fonts, Fusion style and dark palette, before the first window.
    orvel::EditorTheme::apply(app);

    orvel::TerminationSignals terminationSignals;
    orvel::OrvelVideoApp::Options options;
    options.arguments = QApplication::arguments();
    options.terminationSignals = &terminationSignals;
    options.settingsServices.icon = [](const QString& symbol) { return orvel::EditorTheme::icon(symbol); };
    return orvel::OrvelVideoApp::main([] { return std::make_unique<EmptyWorkspace>(); }, std::move(options));
}
