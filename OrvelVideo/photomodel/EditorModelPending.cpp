// Placeholders for the editing operations the photo window calls: each only
// notes that it was called (and raises or lowers a sheet's flag), until the
// editing model brings the real ones.
#include "OrvelVideo/photomodel/EditorModel.h"

namespace orvel {

// Operations of the window, completed by the editing model

namespace {
void note(const char* name)
{
    // The string is built in place from the literal, so the log owns its text and keeps nothing of
    // the caller's.
    EditorModel::pendingOperationLog().emplace_back(name);
}
} // namespace

// Hands out the log by reference, so a caller can read it and also empty it. Entries stay in call
// order, and a repeated call leaves a repeated entry.
std::vector<std::string>& EditorModel::pendingOperationLog()
{
    // Built on the first call, which lets it be used without regard to the order in which other
    // statics are set up. Appending takes no lock, so calls must not overlap between threads.
    static std::vector<std::string> log;
    return log;
}

// The arguments of these operations are dropped: the log tells that a paste was asked for, not for
// which photographs.
void EditorModel::copyCurrentEdits() { note("copyCurrentEdits"); }
void EditorModel::pasteImageEdits(const std::vector<std::filesystem::path>&) { note("pasteImageEdits"); }
void EditorModel::applyCurrentEditsToFilmStrip() { note("applyCurrentEditsToFilmStrip"); }
void EditorModel::clearImageEdits(const std::vector<std::filesystem::path>&) { note("clearImageEdits"); }
void EditorModel::saveImageSeries(const std::vector<std::filesystem::path>&) { note("saveImageSeries"); }
void EditorModel::openProject() { note("openProject"); }
void EditorModel::saveProject() { note("saveProject"); }
void EditorModel::exportImage() { note("exportImage"); }
void EditorModel::exportImages(const std::vector<std::filesystem::path>&) { note("exportImages"); }
void EditorModel::undo() { note("undo"); }
void EditorModel::redo() { note("redo"); }
void EditorModel::beginCropEditing() { note("beginCropEditing"); }
void EditorModel::beginCropGesture() { note("beginCropGesture"); }
void EditorModel::updateCropFrame(RectD) { note("updateCropFrame"); }
void EditorModel::updateCropRotation(double) { note("updateCropRotation"); }
// The const queries return fixed values and leave no entry in the log.
RectD EditorModel::cropFrame() const { return {0, 0, 1, 1}; }
// Both sides are 1, so a ratio worked out from them is defined.
SizeD EditorModel::cropCanvasPixelSize() const { return {1, 1}; }
std::optional<double> EditorModel::cropAspectRatio() const { return std::nullopt; }
void EditorModel::requestSavePreset() { note("requestSavePreset"); }
void EditorModel::saveUserPreset(const std::string&) { note("saveUserPreset"); }
void EditorModel::importUserPreset() { note("importUserPreset"); }
void EditorModel::exportSelectedPreset() { note("exportSelectedPreset"); }
void EditorModel::importLUT() { note("importLUT"); }
void EditorModel::importExposureProfile() { note("importExposureProfile"); }
void EditorModel::applyPreset(const PresetItem&) { note("applyPreset"); }
void EditorModel::toggleFavorite(const std::string&) { note("toggleFavorite"); }
void EditorModel::addSnapshot() { note("addSnapshot"); }
void EditorModel::restoreSnapshot(const std::string&) { note("restoreSnapshot"); }
void EditorModel::deleteSnapshot(const std::string&) { note("deleteSnapshot"); }
// Emits on each call, even when the value stays the same: passing true twice gives two signals. No
// log entry is made.
void EditorModel::setShowSavePreset(bool on)
{
    // Stored before the signal, so a directly connected slot that reads the flag sees the new
    // value.
    showSavePreset_ = on;
    emit showSavePresetChanged();
}
void EditorModel::setShowExportPanel(bool on)
{
    showExportPanel_ = on;
    emit showExportPanelChanged();
}
std::vector<std::filesystem::path> EditorModel::exportInputs() const { return {}; }
void EditorModel::startExport(const ExportSettings&, const std::filesystem::path&) { note("startExport"); }

// End of the operations of the window, completed by the editing model

} // namespace orvel
