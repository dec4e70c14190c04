/*
 * Collects looks from preset files in two folders and merges them into an existing list. The scan
 * works only on its arguments and touches no member, so it can run away from the GUI thread, while
 * begin() hands out the task that stands for the import. Both scan and merge tell looks apart by
 * id alone, and the first one met wins.
 */
#include "OrvelVideo/videomodel/VideoLookImport.h"

#include "OrvelCore/recipe/OpticalDistortion.h"
#include "OrvelCore/services/SerialIOWorker.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/UserFolders.h"
#include "OrvelVideo/media/VideoProfileLibrary.h"
#include "OrvelVideo/photomodel/PresetStore.h"

#include <algorithm>

namespace orvel {

std::vector<std::filesystem::path> VideoLookImport::presetFolders()
{
    const std::filesystem::path home = userfolders::dataHome();
    // The order matters: when both folders hold a preset with the same id, the one from the first
    // folder is taken.
    return {home / "com.orvellab.kto.editor" / "Presets", home / "com.orvellab.editor" / "Presets"};
}

VideoLookImport::Found VideoLookImport::scan(std::set<Uuid> seen, const NativeProfileStore& profiles,
                                             const IOJobCancellation& cancellation)
{
    Found result;
    for (const std::filesystem::path& folder : presetFolders()) {
        std::vector<std::filesystem::path> entries;
        std::error_code error;
        std::filesystem::directory_iterator listing(folder, error);
        // A folder that is absent or cannot be opened is passed over without a message.
        if (error)
            continue;
        for (const std::filesystem::directory_iterator end; listing != end; listing.increment(error)) {
            if (error)
                break;
            entries.push_back(listing->path());
        }
        // Directory iteration has no defined order. Sorting makes the order of looks and messages
        // repeatable, and also which of two files with one id wins.
        std::sort(entries.begin(), entries.end());
        for (const std::filesystem::path& entry : entries) {
            if (entry.extension() != ".orvelpreset")
                continue;
            // Outside the try blocks, so that anything it throws ends the scan instead of becoming
            // a message line.
            cancellation.check();
            UserPreset preset;
            try {
                // Regular files only, read without blocking and bounded.
                preset = PresetStore::read(entry);
            } catch (const std::exception& failure) {
                result.messages.emplace_back(failure.what());
                continue;
            }
            // Tested before the profiles, so a look that is already there gives no message even if
            // it could not be imported now.
            if (seen.contains(preset.id))
                continue;
            if (!VideoProfileLibrary::supports(preset.recipe.option(ToolID::film, "profileID"), profiles) ||
                !VideoProfileLibrary::supports(preset.recipe.option(ToolID::print, "profileID"), profiles)) {
                result.messages.emplace_back(
                    RenderError(preset.name + " requires an external LUT package").what());
                continue;
            }
            EditRecipe recipe = preset.recipe.fillingDefaults();
            try {
                // Checks the recipe with its defaults filled in, which is the one stored, rather
                // than the one read from the file.
                OpticalDistortion::validate(recipe);
            } catch (const std::exception& failure) {
                result.messages.emplace_back(failure.what());
                continue;
            }
            if (ToolState* raw = recipe.state(ToolID::raw))
                raw->enabled = false;
            result.looks.push_back({preset.id, preset.name, std::move(recipe)});
            // Only an accepted look claims its id. A file that was rejected leaves the id free for
            // a later file.
            seen.insert(preset.id);
        }
    }
    return result;
}

std::vector<VideoLook> VideoLookImport::merged(std::vector<VideoLook> looks, std::vector<VideoLook> found,
                                               std::size_t* added)
{
    std::size_t count = 0;
    for (VideoLook& look : found) {
        // looks grows during the loop, so repeats within found are caught too: A, B merged with B,
        // C, C gives A, B, C and a count of 1.
        const bool present = std::any_of(looks.begin(), looks.end(),
                                         [&](const VideoLook& other) { return other.id == look.id; });
        if (present)
            continue;
        looks.push_back(std::move(look));
        ++count;
    }
    if (added)
        *added = count;
    return looks;
}

ModelTaskHandle VideoLookImport::begin()
{
    // Must come before task_ is replaced, since cancel() acts on whatever task_ holds.
    cancel();
    auto task = std::make_shared<ModelTask>();
    task_ = task;
    return task;
}

} // namespace orvel
