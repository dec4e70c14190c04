#pragma once

#include "OrvelVideo/photomodel/EditorModel.h"

#include <QPointer>

#include <memory>

namespace orvel {

class ContentView;
class ImageEditStore;
class ProcessedPhotoPreviewStore;

// The photo workspace of a run: its one editor model, with the edit store
// it shares with the processed previews, and its window ("photo", the
// display name and " Photos"), made on first show. Closing the window hides
// it; showing it again shows the same state.
class PhotoWorkspace {
public:
    // `services` as the model takes them; the edit store, the previews and
    // the file panels are filled in when left empty.
    explicit PhotoWorkspace(EditorModel::Services services = {}, bool initializeRenderer = true);
    ~PhotoWorkspace();

    EditorModel& model() { return *model_; }
    // The window, made on first use.
    ContentView& window();
    // Shows the window and brings it forward.
    void show();
    // Stores the open photograph's edits and waits until every stored edit
    // is on disk (the quit path).
    void flush();

private:
    std::shared_ptr<ImageEditStore> edits_;
    std::unique_ptr<EditorModel> model_;
    QPointer<ContentView> window_;
};

} // namespace orvel
