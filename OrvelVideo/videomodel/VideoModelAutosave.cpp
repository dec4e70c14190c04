// The settings record the workspace writes with every preferences save and
// autosave.
#include "OrvelVideo/videomodel/VideoModel.h"

namespace orvel {

VideoPreferences VideoModel::preferencesSnapshot() const
{
    VideoPreferences preferences;
    if (folderURL_)
        preferences.lastFolder = folderURL_->string();
    if (exportDirectory_)
        preferences.exportDirectory = exportDirectory_->string();
    preferences.previewScale = previewScale_;
    preferences.skimming = skimming_;
    preferences.loop = loop_;
    preferences.zoom = zoom_;
    preferences.exportSettings = exportSettings_;
    // Written also when empty or at their defaults.
    preferences.hiddenCorrectionPanels = hiddenCorrectionPanels_;
    preferences.showHistogram = showHistogram_;
    return preferences;
}

} // namespace orvel
