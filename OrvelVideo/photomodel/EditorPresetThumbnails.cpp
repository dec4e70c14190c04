/*
 * Renders small pictures of preset looks in the background and collects them by preset ID.
 * candidates() picks and orders the looks that have no picture, and start() posts one job that
 * renders them in turn and sends each picture back to the GUI thread. Old work is held off in two
 * ways: the token ends the rendering, and the generation decides whether an arriving picture is
 * stored. start() takes both as they stand, so a new pass needs beginPass() before it.
 */
#include "OrvelVideo/photomodel/EditorPresetThumbnails.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/FileNameOrder.h"
#include "OrvelVideo/photomodel/EditorPictures.h"
#include "OrvelVideo/photomodel/ProfileTables.h"
#include "OrvelVideo/sharedmodel/Publish.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <cmath>

namespace orvel {

namespace {
const char* const originalPresetID = "original";
} // namespace

EditorPresetThumbnails::EditorPresetThumbnails(int wakeMilliseconds, std::function<void()> changed,
                                               std::function<void()> wake)
    : changed_(std::move(changed))
{
    // Starting a running single-shot timer restarts it, so several defer() calls in a row lead to
    // one wake, counted from the last of them.
    wake_.setSingleShot(true);
    wake_.setInterval(wakeMilliseconds);
    QObject::connect(&wake_, &QTimer::timeout, std::move(wake));
}

bool EditorPresetThumbnails::setDisplayScale(double scale)
{
    if (!std::isfinite(scale) || !(scale > 0) || scale == displayScale_)
        return false;
    displayScale_ = scale;
    return true;
}

// Showing a tile twice returns true at most once, but after hide() it can be true again as long as
// the tile has no picture.
bool EditorPresetThumbnails::show(const std::string& id)
{
    const bool added = shownIDs_.insert(id).second;
    return added && !images_.contains(id);
}

void EditorPresetThumbnails::hide(const std::string& id)
{
    shownIDs_.erase(id);
}

bool EditorPresetThumbnails::forget(const std::string& id)
{
    if (!images_.erase(id))
        return false;
    changed_();
    return true;
}

// The generation stays as it is, so pictures of the current pass can still arrive afterwards;
// drop() or beginPass() is what shuts them out.
void EditorPresetThumbnails::clear()
{
    publishVia<Emission::onChange>(images_, std::unordered_map<std::string, QImage>{}, changed_);
}

std::vector<PresetItem> EditorPresetThumbnails::candidates(const std::vector<PresetItem>& presets,
                                                           const std::optional<std::string>& selectedID) const
{
    std::set<std::string> wanted = shownIDs_;
    wanted.insert(originalPresetID);
    if (selectedID)
        wanted.insert(*selectedID);
    std::vector<PresetItem> result;
    for (const PresetItem& preset : presets)
        if (wanted.contains(preset.id) && !images_.contains(preset.id))
            result.push_back(preset);
    // A selected original gets rank 0, not 1, so it still comes first. Only rank 2 is sorted by
    // name, and the stable sort leaves equal names in the order of `presets`.
    const auto rank = [&](const PresetItem& preset) {
        if (preset.id == originalPresetID)
            return 0;
        if (selectedID && preset.id == *selectedID)
            return 1;
        return 2;
    };
    std::stable_sort(result.begin(), result.end(), [&](const PresetItem& a, const PresetItem& b) {
        const int ra = rank(a);
        const int rb = rank(b);
        if (ra != rb)
            return ra < rb;
        return ra == 2 && filenameorder::less(a.name, b.name);
    });
    return result;
}

void EditorPresetThumbnails::start(std::vector<Job> jobs, const RenderSource& source, std::int64_t dimension,
                                   EditorQueue& queue, QObject& owner, NativeProfileStore* native,
                                   RendererFactory factory)
{
    auto work = std::make_shared<const std::vector<Job>>(std::move(jobs));
    auto token = token_.current();
    auto slot = rendererSlot_;
    // The job outlives this call, so it holds its own copy of the source instead of the caller's
    // reference.
    auto shared = std::make_shared<const RenderSource>(source);
    const std::int64_t pass = generation_;
    QObject* context = &owner;
    EditorPresetThumbnails* thumbnails = this;
    queue.post([token, slot, factory, work, shared, native, dimension, context, thumbnails, pass] {
        if (token->isCancelled())
            return;
        // The slot is shared by the passes and its content is touched only in the posted jobs, so
        // the engine is made once and used again. When the factory throws, the slot stays empty,
        // this pass ends without pictures and the next one tries again.
        if (!*slot) {
            try {
                *slot = factory();
            } catch (const std::exception&) {
                return;
            }
        }
        for (const Job& job : *work) {
            if (token->isCancelled())
                return;
            try {
                const FilmTables film = profileTables(native, job.filmID, job.importedFilm);
                const FilmTables print = profileTables(native, job.printID, job.importedPrint);
                auto image = std::make_shared<const Rgba8Image>((*slot)->renderImage(
                    *shared, job.recipe, film, print, dimension, RawPreviewQuality::thumbnail, token.get()));
                if (token->isCancelled())
                    return;
                const QImage picture = pictures::of(image);
                const std::string id = job.id;
                // Dropped with the owner, and with it the thumbnails.
                QMetaObject::invokeMethod(
                    context,
                    [thumbnails, pass, id, picture] {
                        // Checked on the GUI thread, where the generation changes. A pass started
                        // at 3 is ignored once drop() has made it 4, even if its picture was
                        // already queued.
                        if (pass != thumbnails->generation_)
                            return;
                        publishVia<Emission::everyAssignment>(thumbnails->images_[id], picture,
                                                              thumbnails->changed_);
                    },
                    Qt::QueuedConnection);
            } catch (const CancellationError&) {
                return;
            } catch (const std::exception&) {
                // This look is left without a thumbnail; the others go on.
            }
        }
    });
}

} // namespace orvel
