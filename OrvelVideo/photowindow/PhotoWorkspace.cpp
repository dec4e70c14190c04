/*
 * Wires the editor model to its services and puts a window over it on demand. The edit store is
 * settled first, because the previews are built on it and the model then takes both. The window
 * refers to the model and is therefore destroyed before it.
 */
#include "OrvelVideo/photowindow/PhotoWorkspace.h"

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelVideo/editorkit/EnginePreparationNote.h"
#include "OrvelVideo/photomodel/PhotoPreviewStore.h"
#include "OrvelVideo/photoui/ContentView.h"
#include "OrvelVideo/photoui/EditorFileDialogs.h"
#include "OrvelVideo/photowindow/PhotoWindowAssembly.h"
#include "OrvelVideo/render/pipeline/EnginePreparation.h"

#include <QFileDialog>

namespace orvel {

PhotoWorkspace::PhotoWorkspace(EditorModel::Services services, bool initializeRenderer)
{
    edits_ = services.imageEditStore ? services.imageEditStore
                                     : std::make_shared<ImageEditStore>(services.imageEditDirectory);
    // Written back so that the model gets the same store that flush() waits on, whether it was
    // passed in or made here.
    services.imageEditStore = edits_;
    if (!services.photoPreviews)
        services.photoPreviews = std::make_shared<ProcessedPhotoPreviewStore>(edits_);
    if (!services.dialogs)
        services.dialogs = std::make_shared<FileDialogEditorDialogs>();
    model_ = std::make_unique<EditorModel>(initializeRenderer, nullptr, std::move(services));
}

PhotoWorkspace::~PhotoWorkspace()
{
    // The window shows the model: it goes first.
    delete window_.data();
}

ContentView& PhotoWorkspace::window()
{
    // The QPointer turns null if the widget is destroyed elsewhere; the next call then makes a new
    // window over the same model.
    if (!window_) {
        auto* view = new ContentView(*model_, photoWindowPages);
        view->setObjectName(QStringLiteral("photo"));
        view->setWindowTitle(QString::fromStdString(AppIdentity::displayName()) + QStringLiteral(" Photos"));
        view->resize(1440, 920);
        if (model_->hasEngine())
            EnginePreparationNote::over(EnginePreparation::shared(), view);
        window_ = view;
    }
    return *window_;
}

void PhotoWorkspace::show()
{
    ContentView& view = window();
    if (view.isMinimized())
        view.showNormal();
    else
        view.show();
    view.raise();
    view.activateWindow();
}

void PhotoWorkspace::flush()
{
    // The order matters: the open photograph's edits must be in the store before the flush waits
    // for it.
    model_->persistCurrentImageEdits();
    edits_->flush();
}

} // namespace orvel
