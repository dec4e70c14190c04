#pragma once

#include "OrvelCore/recipe/EditRecipe.h"
#include "OrvelCore/support/Geometry.h"
#include "OrvelCore/support/Uuid.h"
#include "OrvelVideo/media/MediaTime.h"
#include "OrvelVideo/media/VideoInputSettings.h"
#include "OrvelVideo/media/VideoThumbnailCache.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace orvel {

// A plane affine transform in the container's convention: a point (x, y)
// goes to (a x + c y + tx, b x + d y + ty).
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    RectD apply(const RectD& rect) const;
    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

// How inspection may be steered: the cache to use and, for tests, a hook
// called before each frame is made (with its index).
struct InspectOptions {
    VideoThumbnailCache* cache = nullptr; // the shared cache when null
    std::function<void(int frame)> beforeFrame;
};

// One movie file as the video workspace knows it. Made only by inspect();
// only the fields marked mutable change afterwards.
struct VideoClip {
    Uuid id; // mutable
    std::filesystem::path url;
    MediaTime duration;        // of the whole movie
    MediaTime frameDuration;   // of the first video track
    SizeD size;                // display size, upright
    AffineTransform transform; // the track's display matrix
    std::string codec;         // four-character code, or "Video"
    bool hasAudio = false;
    std::optional<std::string> sourceStamp;   // mutable
    std::vector<Thumbnail> thumbnails;        // mutable
    std::vector<std::int64_t> thumbnailCosts; // mutable
    EditRecipe recipe;                        // mutable
    VideoInputSettings input;                 // mutable

    double seconds() const { return duration.seconds(); }
    // Frames a second. A frame duration that is not a positive number
    // counts as one second, the rate inspection gives a track whose rate it
    // cannot read.
    double fps() const;
    std::string name() const { return url.filename().string(); }

    // Reads the movie: its timing, display size and orientation, codec,
    // audio and camera log tag, and a poster frame (thumbnailCount exactly 1)
    // or the eight contact frames at 0, 1/8 ... 7/8 of the duration, taken
    // from the contact-frame cache under the file's stamp when it has them.
    //
    // Throws: FileRevision's error when the file cannot be examined;
    // RenderError "Cannot read " + name for a refused path,
    // damagedMovieMessage for a movie cut short or damaged (also when its
    // first frame cannot be decoded), notAMovieMessage for another kind of
    // file, "No readable video track in " + name, unsupportedCodecMessage
    // when no decoder reads the video, "The clip has no finite duration",
    // "The video changed while it was being opened. Try again." when the
    // file's stamp moved meanwhile (nothing is stored then);
    // CancellationError when `stop` is requested.
    static VideoClip inspect(const std::filesystem::path& url, int thumbnailCount = 8,
                             std::stop_token stop = {}, const InspectOptions& options = {});
};

// Why a movie cannot be read, said once: the lines that report it name the
// file before these.
inline constexpr const char* damagedMovieMessage = "The file is incomplete or damaged";
inline constexpr const char* notAMovieMessage = "The file is not a QuickTime or MPEG-4 movie";
// "The video codec <four-character code> is not supported", without the
// code when it is not printable.
std::string unsupportedCodecMessage(const std::string& codec);

// A track's frame duration: the minimum frame duration when it is numeric
// and positive, otherwise 1 / max(nominal rate, 1) s at timescale 60000.
MediaTime clipFrameDuration(const MediaTime& minFrameDuration, double nominalFrameRate);

// The four bytes of a sample entry's type in file order as text, or "Video"
// when they are not ASCII.
std::string codecText(std::uint32_t codecTag);

} // namespace orvel
