#pragma once

#include "OrvelCore/gpu/CommandList.h"
#include "OrvelCore/gpu/Memory.h"
#include "OrvelCore/imaging/FloatImage.h"
#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/RawPreviewQuality.h"
#include "OrvelCore/support/Uuid.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvel {

// The per-engine caches that let a re-render skip work whose inputs have not
// changed. Each is a plain value owned by its engine and used only from the
// engine's one caller thread. Textures count width x height x 16 bytes
// whatever their pixel format.

std::int64_t cachedTextureBytes(const gpu::Image& texture);

// What the source side of a render (everything before grain) was computed from.
struct PrefixKey {
    Uuid source;
    std::optional<std::int64_t> dimension; // the render's maxDimension
    std::int64_t width = 0;                // working size
    std::int64_t height = 0;
    RawPreviewQuality quality = RawPreviewQuality::full;
    // The recipe's tools restricted to the ten source-side ones (absent tools
    // stay absent), so edits of film, print, grain and the other finishing
    // tools keep the prefix valid.
    std::map<std::string, ToolState, std::less<>> tools;

    static PrefixKey of(const Uuid& source, std::optional<std::int64_t> dimension, std::int64_t width,
                        std::int64_t height, RawPreviewQuality quality, const EditRecipe& recipe);
    bool operator==(const PrefixKey&) const = default;
};

// A finished render's textures after crop, before grain and after grain.
struct Checkpoint {
    PrefixKey key;
    gpu::ImageRef initial;
    gpu::ImageRef preGrain;
    gpu::ImageRef mask; // the overscan mask; may be null
    std::optional<ToolState> grain;
    gpu::ImageRef postGrain;

    // The grain pass may be skipped when the recipe's grain state is the one
    // the checkpoint was made with (compared whole; both absent is equal).
    bool reusesPostGrain(const EditRecipe& recipe) const;
};

// The bytes of a checkpoint's distinct textures: one held by several fields
// (pre- and post-grain when grain is off) counts once.
std::int64_t checkpointBytes(const Checkpoint& checkpoint);

// At most two checkpoints within 256 MiB, oldest first.
class CheckpointCache {
public:
    static constexpr std::size_t maxEntries = 2;
    static constexpr std::int64_t defaultByteLimit = 268435456;

    // The newest entry with this key; nothing moves.
    const Checkpoint* find(const PrefixKey& key) const;
    // Replaces entries of the same key and appends the new one when it fits
    // the limit alone, then drops the oldest until the count and byte limits
    // hold. Returns the bytes held afterwards.
    std::int64_t store(Checkpoint checkpoint, std::int64_t byteLimit = defaultByteLimit);

    std::int64_t bytes() const;
    const std::vector<Checkpoint>& entries() const { return entries_; }

private:
    std::vector<Checkpoint> entries_;
};

// A developed RAW texture's inputs.
struct RawPreviewKey {
    Uuid source;
    std::optional<ToolState> raw; // present only while the raw tool is enabled
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::optional<std::int64_t> decodeDimension;

    static RawPreviewKey of(const Uuid& source, const EditRecipe& recipe, std::int64_t width,
                            std::int64_t height, std::optional<std::int64_t> decodeDimension);
    bool operator==(const RawPreviewKey&) const = default;
};

// At most four developed RAW textures within 320 MiB, oldest first.
class RawPreviewCache {
public:
    static constexpr std::size_t maxEntries = 4;
    static constexpr std::int64_t defaultByteLimit = 335544320;
    // Only previews of a RAW source rendered with a maximum dimension, at a
    // working size of at most this many pixels, are looked up and kept (the
    // largest fills the cache alone).
    static constexpr std::int64_t maxCacheablePixels = 20971520;
    static bool cacheable(bool isRaw, std::optional<std::int64_t> maxDimension, std::int64_t width,
                          std::int64_t height);

    struct Entry {
        RawPreviewKey key;
        gpu::ImageRef texture;
    };

    // The oldest entry with this key, moved to the newest end; null on a miss.
    gpu::ImageRef find(const RawPreviewKey& key);
    // Replaces entries of the same key, appends, and drops the oldest while
    // there are five or more or the bytes exceed the limit.
    void store(RawPreviewKey key, gpu::ImageRef texture, std::int64_t byteLimit = defaultByteLimit);

    std::int64_t bytes() const;
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// The textures the engine made for its passes, kept after their users let
// them go so that a later pass of the same size and format takes one again:
// on a CPU device a new texture costs the first touch of all its pages, as
// much as a pass over it. A texture is idle while the pool alone holds it.
// The device may still have queued work on an idle texture; the engine's one
// in-order queue runs any later pass that takes it after that work. The
// engine keeps idle textures up to the video GPU budget. Safe to use from
// several threads at once (the engine trims it from its memory-pressure
// notices).
class TexturePool {
public:
    // An idle texture of this size and format, now handed out; null when
    // there is none. With `recording`, a texture that only that list's
    // recorded work still holds counts as idle too: the list's in-order
    // queue runs that work before anything recorded after it, so the texture
    // may take the output of a pass recorded next in the same list (never
    // anything written outside it).
    gpu::ImageRef take(std::size_t width, std::size_t height, gpu::PixelFormat format,
                       const gpu::CommandList* recording = nullptr);
    // Keeps a texture just made (and handed out) for later takes.
    void keep(gpu::ImageRef texture);
    // Drops idle textures, those handed out longest ago first, until their
    // bytes are at most `byteLimit`.
    void trim(std::int64_t byteLimit);

    std::int64_t idleBytes() const;
    std::size_t size() const;

private:
    struct Entry {
        gpu::ImageRef texture;
        std::uint64_t handedOut = 0; // the clock when last handed out
    };
    std::int64_t idleBytesLocked() const;

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t clock_ = 0;
};

// The colour conversion of an ordinary photograph.
struct PreparedSourceKey {
    Uuid source;
    std::string inputProfile; // the source tool's input profile, or "Embedded"
    std::int64_t depth = 8;   // 8 or 16: the file's sample depth

    bool operator==(const PreparedSourceKey&) const = default;
};

// The last photograph converted for rendering, kept as float RGBA in the
// engine's encoding so that wide-gamut and over-range colour survive (it is
// not narrowed to 8 or 16 bits). One entry, replaced on a miss, never
// dropped otherwise.
class PreparedSourceCache {
public:
    std::shared_ptr<const FloatImage> find(const PreparedSourceKey& key) const;
    void store(PreparedSourceKey key, std::shared_ptr<const FloatImage> image);

private:
    std::optional<PreparedSourceKey> key_;
    std::shared_ptr<const FloatImage> image_;
};

} // namespace orvel
