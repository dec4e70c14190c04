#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/services/HeapMemory.h"
#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/EnginePreparationNote.h"
#include "OrvelVideo/photowindow/PhotoWorkspace.h"
#include "OrvelVideo/player/RollPlayer.h"
#include "OrvelVideo/player/VideoHistogramMonitor.h"
#include "OrvelVideo/render/pipeline/EnginePreparation.h"
#include "OrvelVideo/shell/OrvelVideoApp.h"
#include "OrvelVideo/shell/TerminationSignals.h"
#include "OrvelVideo/videomodel/PreviewPlayer.h"
#include "OrvelVideo/videomodel/VideoModel.h"
#include "OrvelVideo/videoui/VideoView.h"
#include "orvel/AppBuildInfo.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char* argv[])
{
    // Before any thread: large blocks go back to the system when freed, so
    // the process shrinks again after a movie export.
    orvel::heapmemory::returnLargeBlocksAtOnce();
    // The kernels build from here on, while the windows come up.
    orvel::EnginePreparation::shared().start();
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
    // The model the factory below makes is always the workspace model.
    options.content = [](orvel::VideoModelInterface& model) -> QWidget* {
        auto* view = new orvel::VideoView(static_cast<orvel::VideoModel&>(model));
        orvel::EnginePreparationNote::over(orvel::EnginePreparation::shared(), view);
        return view;
    };
    options.settingsServices.icon = [](const QString& symbol) { return orvel::EditorTheme::icon(symbol); };
    // The photo workspace starts with its first window; it goes before the
    // application object.
    std::unique_ptr<orvel::PhotoWorkspace> photos;
    options.showPhotos = [&photos] {
        if (!photos)
            photos = std::make_unique<orvel::PhotoWorkspace>();
        photos->show();
    };
    options.flushPhotos = [&photos] {
        if (photos)
            photos->flush();
    };
    const int status = orvel::OrvelVideoApp::main(
        [] {
            // The workspace previews the Film Roll on the roll player, and the
            // scopes measure the frames it shows.
            orvel::VideoModel::Options modelOptions;
            modelOptions.player = std::make_unique<orvel::RollPlayer>();
            modelOptions.histogramMonitor = std::make_unique<orvel::LiveVideoHistogramMonitor>();
            return std::make_unique<orvel::VideoModel>(true, std::move(modelOptions));
        },
        std::move(options));
    photos.reset();
    // Everything the application saves is on disk by now. Renders that
    // cannot be stopped (an OpenCL program being compiled for a preview) may
    // still run on their threads: the process ends without unwinding them,
    // as running the library's exit handlers under them is not safe.
    std::fflush(nullptr);
    std::_Exit(status);
}
