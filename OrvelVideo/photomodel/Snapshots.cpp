/*
 * Works out how large a recipe's output will be, keeps the in-memory snapshots, and renders their
 * thumbnails. The thumbnail path starts from the source's pixel size, searches for the long side
 * whose cropped output fits the square, and passes that to the engine with the chosen tables.
 * Entries and recipes are held in two containers joined by id, and each change updates both.
 */
#include "OrvelVideo/photomodel/Snapshots.h"

#include "OrvelCore/support/Uuid.h"
#include "OrvelVideo/render/engine/RenderEngine.h"
#include "OrvelVideo/render/sources/RenderSource.h"

#include <algorithm>
#include <cmath>

namespace orvel {

namespace PreviewGeometry {

DesktopCropMapping::Size outputSize(DesktopCropMapping::Size sourceSize, const EditRecipe& recipe,
                                    std::int64_t sourceLongDimension)
{
    const auto longSide = std::max(sourceSize.width, sourceSize.height);
    // The scale is capped at 1, so a small source is not enlarged, and a long side below 2 divides
    // by 1 to avoid zero. Sides are cut to whole pixels: 4000 × 3000 at 1000 gives 0.25 and 1000 ×
    // 750.
    const double scale = std::min(
        static_cast<double>(sourceLongDimension) / static_cast<double>(longSide < 2 ? 1 : longSide), 1.0);
    DesktopCropMapping::Size size{std::max(static_cast<int>(scale * sourceSize.width), 2),
                                  std::max(static_cast<int>(scale * sourceSize.height), 2)};
    if (!recipe.enabled(ToolID::crop))
        return size;
    const double rotation = recipe.value(ToolID::crop, "rotation");
    // Rotation comes first because the crop percentages apply to the turned size. Angles this
    // close to zero count as none.
    if (std::abs(rotation) > 0.000001)
        size = DesktopCropMapping::rotation(size, rotation, true).destinationSize;
    // Width and height are limited to what remains after the offset: left 50 with width 80 gives
    // min(0.8, 0.5) = 0.5.
    const double left = recipe.value(ToolID::crop, "left") / 100;
    const double top = recipe.value(ToolID::crop, "top") / 100;
    const DesktopCropMapping::NormalizedRect rect{
        left, top, std::min(recipe.value(ToolID::crop, "width") / 100, 1 - left),
        std::min(recipe.value(ToolID::crop, "height") / 100, 1 - top)};
    if (const auto pixels = DesktopCropMapping::pixelRect(rect, size))
        return {pixels->width, pixels->height};
    // Without a usable pixel rectangle the turned but uncut size stands.
    return size;
}

std::int64_t fittingLongDimension(DesktopCropMapping::Size sourceSize, const EditRecipe& recipe,
                                  DesktopCropMapping::Size bounds)
{
    const std::int64_t full = std::max<std::int64_t>({sourceSize.width, sourceSize.height, 2});
    std::int64_t low = 2;
    std::int64_t high = std::min<std::int64_t>(full, 16384);
    std::int64_t best = 2;
    // Binary search, relying on the output not shrinking as the long side grows. For 4096 × 2048
    // without a crop and bounds of 180 × 180, the first middle is 2049, which is too large, so
    // high becomes 2048; the search ends at 180, whose output is 180 × 90.
    while (low <= high) {
        const auto mid = low + (high - low) / 2;
        const auto size = outputSize(sourceSize, recipe, mid);
        if (size.width <= bounds.width && size.height <= bounds.height) {
            best = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return best;
}

} // namespace PreviewGeometry

const SnapshotList::Entry& SnapshotList::add(const EditRecipe& recipe)
{
    // The number comes from the current count, so it can recur after a removal; the id is what
    // identifies a snapshot. The returned reference holds only until the list next changes.
    Entry entry{Uuid::random().text(), "Snapshot " + std::to_string(entries_.size() + 1)};
    recipes_.insert_or_assign(entry.id, recipe);
    entries_.push_back(std::move(entry));
    return entries_.back();
}

void SnapshotList::remove(std::string_view id)
{
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; }),
        entries_.end());
    // The map's transparent comparison lets find take a string_view without building a string. An
    // unknown id changes nothing.
    if (const auto found = recipes_.find(id); found != recipes_.end())
        recipes_.erase(found);
}

void SnapshotList::clear()
{
    entries_.clear();
    recipes_.clear();
}

const EditRecipe* SnapshotList::recipe(std::string_view id) const
{
    const auto found = recipes_.find(id);
    return found == recipes_.end() ? nullptr : &found->second;
}

bool SnapshotList::accepts(std::string_view id, const EditRecipe& savedRecipe) const
{
    const auto* stored = recipe(id);
    return stored && *stored == savedRecipe &&
           std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
}

std::int64_t SnapshotList::thumbnailDimension(DesktopCropMapping::Size sourceSize, const EditRecipe& recipe)
{
    // The limit applies to the output, so a cropped recipe may get a long side well above 180.
    return PreviewGeometry::fittingLongDimension(sourceSize, recipe, {thumbnailSide, thumbnailSide});
}

ProfileTables tablesForRecipe(const EditRecipe& recipe,
                              const std::map<std::string, std::vector<FilmLUT>, std::less<>>& profileLUTs,
                              const std::function<bool(std::string_view)>& isNative,
                              const std::function<std::vector<FilmLUT>(const std::string&)>& loadNative)
{
    const auto tables = [&](ToolID tool) -> std::optional<std::vector<FilmLUT>> {
        const auto id = recipe.option(tool, "profileID");
        if (const auto found = profileLUTs.find(id); found != profileLUTs.end())
            return found->second;
        // Both callbacks may be empty, and calling an empty std::function throws, so each is
        // tested first.
        if (isNative && isNative(id) && loadNative)
            return loadNative(id);
        return std::nullopt;
    };
    return {tables(ToolID::film), tables(ToolID::print)};
}

Rgba8Image renderSnapshotThumbnail(RenderEngine& engine, const RenderSource& source, const EditRecipe& recipe,
                                   const ProfileTables& tables, const ThumbnailCancellation* cancellation)
{
    const DesktopCropMapping::Size size{static_cast<int>(source.width), static_cast<int>(source.height)};
    return engine.renderImage(source, recipe, tables.film, tables.print,
                              SnapshotList::thumbnailDimension(size, recipe), RawPreviewQuality::full,
                              cancellation);
}

} // namespace orvel
