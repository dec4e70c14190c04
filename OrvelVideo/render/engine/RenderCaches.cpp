/*
 * Looks up and stores render results by comparing their inputs as value keys, and recycles
 * textures by counting who still holds them. A key copies the tool states it depends on, so a
 * lookup hits only while those states compare equal. Checkpoints and RAW previews sit in vectors
 * with the next entry to drop at the front, and each store evicts from there until count and bytes
 * fit. The pool instead leaves eviction to a separate trim and locks its mutex in each public
 * method, as other threads may call it.
 */
#include "OrvelVideo/render/engine/RenderCaches.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <string_view>

namespace orvel {
namespace {

// A tool whose state changes the picture before grain must be listed here; otherwise editing it
// leaves the key equal and an outdated checkpoint is found.
constexpr std::array<std::string_view, 10> sourceSideTools = {
    "raw",      "crop",  "source",   "developer", "compression",
    "halation", "bloom", "vignette", "overscan",  "optical"};

std::optional<ToolState> stateOf(const EditRecipe& recipe, ToolID tool)
{
    const ToolState* state = recipe.state(tool);
    return state ? std::optional<ToolState>(*state) : std::nullopt;
}

} // namespace

std::int64_t cachedTextureBytes(const gpu::Image& texture)
{
    // A 4000 x 3000 texture counts as 192,000,000 bytes, even in half float.
    return std::int64_t(texture.width()) * std::int64_t(texture.height()) * 16;
}

PrefixKey PrefixKey::of(const Uuid& source, std::optional<std::int64_t> dimension, std::int64_t width,
                        std::int64_t height, RawPreviewQuality quality, const EditRecipe& recipe)
{
    PrefixKey key{source, dimension, width, height, quality, {}};
    for (std::string_view tool : sourceSideTools)
        if (auto found = recipe.tools.find(tool); found != recipe.tools.end())
            key.tools.insert(*found);
    return key;
}

bool Checkpoint::reusesPostGrain(const EditRecipe& recipe) const
{
    return grain == stateOf(recipe, ToolID::grain);
}

std::int64_t checkpointBytes(const Checkpoint& checkpoint)
{
    // Textures are told apart by address and null fields are skipped. With grain off and no mask,
    // the initial texture and one shared by preGrain and postGrain remain: at 2000 x 1500, 2 x
    // 48,000,000 bytes.
    std::vector<const gpu::Image*> distinct;
    for (const gpu::ImageRef* texture :
         {&checkpoint.initial, &checkpoint.preGrain, &checkpoint.mask, &checkpoint.postGrain})
        if (*texture && std::find(distinct.begin(), distinct.end(), texture->get()) == distinct.end())
            distinct.push_back(texture->get());
    std::int64_t bytes = 0;
    for (const gpu::Image* texture : distinct)
        bytes += cachedTextureBytes(*texture);
    return bytes;
}

const Checkpoint* CheckpointCache::find(const PrefixKey& key) const
{
    // The pointer returned leads into entries_, so it must not be used after the next store.
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
        if (entry->key == key)
            return &*entry;
    return nullptr;
}

std::int64_t CheckpointCache::store(Checkpoint checkpoint, std::int64_t byteLimit)
{
    // Runs before the size check, so a checkpoint too large to keep still removes the earlier one
    // of its key.
    std::erase_if(entries_, [&](const Checkpoint& entry) { return entry.key == checkpoint.key; });
    if (checkpointBytes(checkpoint) <= byteLimit)
        entries_.push_back(std::move(checkpoint));
    while (!entries_.empty() && (entries_.size() > maxEntries || bytes() > byteLimit))
        entries_.erase(entries_.begin());
    return bytes();
}

std::int64_t CheckpointCache::bytes() const
{
    return std::accumulate(
        entries_.begin(), entries_.end(), std::int64_t(0),
        [](std::int64_t sum, const Checkpoint& entry) { return sum + checkpointBytes(entry); });
}

RawPreviewKey RawPreviewKey::of(const Uuid& source, const EditRecipe& recipe, std::int64_t width,
                                std::int64_t height, std::optional<std::int64_t> decodeDimension)
{
    // A disabled raw tool gives an empty state, so changing its settings while it is off keeps the
    // key equal.
    return {source, recipe.enabled(ToolID::raw) ? stateOf(recipe, ToolID::raw) : std::nullopt, width, height,
            decodeDimension};
}

bool RawPreviewCache::cacheable(bool isRaw, std::optional<std::int64_t> maxDimension, std::int64_t width,
                                std::int64_t height)
{
    // A 5120 x 4096 preview has exactly 20971520 pixels and still passes.
    return isRaw && maxDimension && width * height <= maxCacheablePixels;
}

gpu::ImageRef RawPreviewCache::find(const RawPreviewKey& key)
{
    auto found =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.key == key; });
    if (found == entries_.end())
        return nullptr;
    // Moving the hit to the back makes eviction drop the least recently used entry, not the first
    // stored.
    Entry entry = std::move(*found);
    entries_.erase(found);
    entries_.push_back(std::move(entry));
    return entries_.back().texture;
}

void RawPreviewCache::store(RawPreviewKey key, gpu::ImageRef texture, std::int64_t byteLimit)
{
    std::erase_if(entries_, [&](const Entry& entry) { return entry.key == key; });
    // Appended before the limits are checked: a texture that exceeds the byte limit alone evicts
    // all others and then itself. It must not be null, because bytes() dereferences it.
    entries_.push_back({std::move(key), std::move(texture)});
    while (!entries_.empty() && (entries_.size() > maxEntries || bytes() > byteLimit))
        entries_.erase(entries_.begin());
}

std::int64_t RawPreviewCache::bytes() const
{
    return std::accumulate(
        entries_.begin(), entries_.end(), std::int64_t(0),
        [](std::int64_t sum, const Entry& entry) { return sum + cachedTextureBytes(*entry.texture); });
}

namespace {

bool idle(const gpu::ImageRef& texture)
{
    // The one reference is the pool's own; a user's copy raises the count.
    return texture.use_count() == 1;
}

std::int64_t texelBytes(const gpu::ImageRef& texture)
{
    return static_cast<std::int64_t>(texture->byteSize());
}

} // namespace

gpu::ImageRef TexturePool::take(std::size_t width, std::size_t height, gpu::PixelFormat format,
                                const gpu::CommandList* recording)
{
    std::lock_guard lock(mutex_);
    // If the recording list holds a texture twice, a count of 3 (1 + 2) lets it be taken, while a
    // count of 4 means someone else needs its content.
    for (Entry& entry : entries_) {
        const gpu::Image& texture = *entry.texture;
        if (texture.width() != width || texture.height() != height || texture.depth() != 1 ||
            texture.format() != format)
            continue;
        // The holders besides the pool: the recording list's uses only.
        if (idle(entry.texture) ||
            (recording && entry.texture.use_count() == 1 + static_cast<long>(recording->recordedUses(texture)))) {
            entry.handedOut = ++clock_;
            return entry.texture;
        }
    }
    return nullptr;
}

void TexturePool::keep(gpu::ImageRef texture)
{
    std::lock_guard lock(mutex_);
    // Adding enforces no limit; only trim shrinks the pool.
    entries_.push_back({std::move(texture), ++clock_});
}

void TexturePool::trim(std::int64_t byteLimit)
{
    std::lock_guard lock(mutex_);
    std::int64_t bytes = idleBytesLocked();
    while (bytes > byteLimit) {
        auto oldest = entries_.end();
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry)
            if (idle(entry->texture) && (oldest == entries_.end() || entry->handedOut < oldest->handedOut))
                oldest = entry;
        // Textures in use are never dropped, so a negative limit ends here once no idle one is
        // left.
        if (oldest == entries_.end())
            return;
        bytes -= texelBytes(oldest->texture);
        entries_.erase(oldest);
    }
}

std::int64_t TexturePool::idleBytes() const
{
    std::lock_guard lock(mutex_);
    return idleBytesLocked();
}

std::size_t TexturePool::size() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

// The caller must hold mutex_, which is not recursive; trim therefore calls this and not
// idleBytes.
std::int64_t TexturePool::idleBytesLocked() const
{
    std::int64_t bytes = 0;
    for (const Entry& entry : entries_)
        if (idle(entry.texture))
            bytes += texelBytes(entry.texture);
    return bytes;
}

std::shared_ptr<const FloatImage> PreparedSourceCache::find(const PreparedSourceKey& key) const
{
    // Before the first store key_ is empty and equals no key, so the lookup misses.
    return key_ == key ? image_ : nullptr;
}

void PreparedSourceCache::store(PreparedSourceKey key, std::shared_ptr<const FloatImage> image)
{
    key_ = std::move(key);
    image_ = std::move(image);
}

} // namespace orvel
