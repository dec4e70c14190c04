#pragma once

// moc cannot read <compare>, which Uuid (and so the look records) needs.
#ifndef Q_MOC_RUN
#include "OrvelCore/support/Uuid.h"
#include "OrvelVideo/videomodel/ModelTask.h"
#include "OrvelVideo/videomodel/VideoDocument.h"
#endif

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace orvel {

class IOJobCancellation;
class NativeProfileStore;

// The user's looks as they come and go: the import of the photo editor's
// preset files (one at a time, a new one cancelling the running one), and
// whether the looks file may be written. GUI thread only, but for scan().
class VideoLookImport {
public:
    // What an import found: the looks and a line for each file left out.
    struct Found {
        std::vector<VideoLook> looks;
        std::vector<std::string> messages;
    };

    // The photo editor's preset folders, in the order they are read.
    static std::vector<std::filesystem::path> presetFolders();
    // The looks of those folders whose ids are not in `seen`, each once: a
    // preset whose profiles the workspace lacks, or whose lens correction is
    // out of range, is left out with a message.
    static Found scan(std::set<Uuid> seen, const NativeProfileStore& profiles,
                      const IOJobCancellation& cancellation);
    // `looks` with those of `found` whose ids it lacks appended, in order;
    // `added` counts them.
    static std::vector<VideoLook> merged(std::vector<VideoLook> looks, std::vector<VideoLook> found,
                                         std::size_t* added = nullptr);

    // A new import in place of the running one, which is cancelled.
    ModelTaskHandle begin();
    const ModelTaskHandle& task() const { return task_; }
    void cancel()
    {
        if (task_)
            task_->cancel();
    }

    // The looks file failed to load and is still in place: it is never written.
    bool fileUnsafe() const { return fileUnsafe_; }
    void setFileUnsafe(bool unsafe) { fileUnsafe_ = unsafe; }

private:
    ModelTaskHandle task_;
    bool fileUnsafe_ = false;
};

} // namespace orvel
