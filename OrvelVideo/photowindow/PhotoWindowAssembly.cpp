/*
 * Builds the photo window's library page and a factory for export sheets over one editor model.
 * User actions on the page go straight back to the model, and fresh edit state reaches the page
 * through a callback. The closures hold the model by reference, so it has to outlive the pages.
 */
#include "OrvelVideo/photowindow/PhotoWindowAssembly.h"

#include "OrvelVideo/batchexportui/ExportPanel.h"
#include "OrvelVideo/libraryui/LibraryView.h"
#include "OrvelVideo/photomodel/EditorModel.h"
#include "OrvelVideo/photowindow/EditorExportPanelHost.h"

#include <memory>

namespace orvel {

PhotoWindowPages photoWindowPages(EditorModel& model)
{
    auto* library = new LibraryView(
        model.library(), model.photoPreviews(), model.hasCopiedEdits(), model.editedImageIDs(),
        [&model](const LibraryView::URLs& urls) { model.editImages(urls); },
        [&model](const LibraryView::URLs& urls) { model.exportImages(urls); },
        [&model](const LibraryView::URLs& urls) { model.pasteImageEdits(urls); },
        [&model](const LibraryView::URLs& urls) { model.clearImageEdits(urls); },
        [&model](const LibraryView::URLs& urls) { model.saveImageSeries(urls); });
    PhotoWindowPages pages;
    pages.files.widget = library;
    // Captures the bare widget pointer, so it may be called only while the library page exists.
    pages.files.showEdits = [library](bool hasCopiedEdits, std::set<std::string> editedIDs) {
        library->setHasCopiedEdits(hasCopiedEdits);
        library->setEditedIDs(std::move(editedIDs));
    };
    // The factory below shares ownership of this host, so it lives as long as any copy of that
    // closure.
    auto host = std::make_shared<EditorExportPanelHost>(model);
    pages.makeExportSheet = [host](QWidget* parent) -> QDialog* { return new ExportPanel(*host, {}, parent); };
    return pages;
}

} // namespace orvel
