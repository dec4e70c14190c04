#pragma once

#include "OrvelCore/crop/DesktopCropMapping.h"
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/tables/FilmLUT.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

namespace PreviewGeometry {

// The size a render of the recipe has when the source's long side is
// scaled to `sourceLongDimension`: whole pixels, at least 2 a side, turned
// and cut by an enabled crop.
DesktopCropMapping::Size outputSize(DesktopCropMapping::Size sourceSize, const EditRecipe& recipe,
                                    std::int64_t sourceLongDimension);

// The largest long side (2 to 16384) whose output fits `bounds`; 2 when
// none does.
std::int64_t fittingLongDimension(DesktopCropMapping::Size sourceSize, const EditRecipe& recipe,
                                  DesktopCropMapping::Size bounds);

} // namespace PreviewGeometry

// The snapshots of the photograph being edited: named copies of its recipe,
// in the order added, held in memory only.
class SnapshotList {
public:
    static constexpr int thumbnailSide = 180;

    struct Entry {
        std::string id;
        std::string name;
        bool operator==(const Entry&) const = default;
    };

    const std::vector<Entry>& entries() const { return entries_; }
    const std::map<std::string, EditRecipe, std::less<>>& recipes() const { return recipes_; }

    // Keeps the recipe under a new id, named "Snapshot <count + 1>".
    const Entry& add(const EditRecipe& recipe);
    void remove(std::string_view id);
    void clear();
    const EditRecipe* recipe(std::string_view id) const;

    // Whether a thumbnail rendered from `savedRecipe` still belongs here: the
    // snapshot is listed and still holds that recipe.
    bool accepts(std::string_view id, const EditRecipe& savedRecipe) const;

    // The long side a snapshot thumbnail is rendered at: its output fits in
    // 180 × 180 pixels.
    static std::int64_t thumbnailDimension(DesktopCropMapping::Size sourceSize, const EditRecipe& recipe);

private:
    std::vector<Entry> entries_;
    std::map<std::string, EditRecipe, std::less<>> recipes_;
};

// The film and print tables a snapshot or preset render uses: the editor's
// own tables of the profile, else the native profile's, else none.
struct ProfileTables {
    std::optional<std::vector<FilmLUT>> film;
    std::optional<std::vector<FilmLUT>> print;
};
ProfileTables tablesForRecipe(const EditRecipe& recipe,
                              const std::map<std::string, std::vector<FilmLUT>, std::less<>>& profileLUTs,
                              const std::function<bool(std::string_view)>& isNative,
                              const std::function<std::vector<FilmLUT>(const std::string&)>& loadNative);

class RenderEngine;
struct RenderSource;
struct Rgba8Image;
class ThumbnailCancellation;

// Renders a snapshot's thumbnail (its output fits 180 × 180 pixels, RAW
// files developed at full quality). The token is the render token of the
// photograph the snapshot belongs to, so that leaving the photograph stops
// the render with CancellationError. Runs on the engine's queue.
Rgba8Image renderSnapshotThumbnail(RenderEngine& engine, const RenderSource& source, const EditRecipe& recipe,
                                   const ProfileTables& tables, const ThumbnailCancellation* cancellation);

} // namespace orvel
