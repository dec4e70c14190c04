#pragma once

#include "OrvelCore/support/Geometry.h"
#include "OrvelVideo/media/MediaTime.h"

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace orvel {

// Codec and container of an exported movie.
enum class VideoExportCodec { h264, proResHQ };

inline constexpr std::array<VideoExportCodec, 2> allVideoExportCodecs{VideoExportCodec::h264,
                                                                      VideoExportCodec::proResHQ};

// The display label, which is also the stored form and the id: "H.264", "ProRes 422 HQ".
std::string_view label(VideoExportCodec codec);
// "mp4" (MPEG-4 file) or "mov" (QuickTime movie).
std::string_view fileExtension(VideoExportCodec codec);
std::optional<VideoExportCodec> videoExportCodecFromLabel(std::string_view text);

// What a movie export produces. Stored in the user settings and in Film Roll
// documents; the matched cadence is filled only by resolved() for one export
// and is never stored.
struct VideoExportSettings {
    static constexpr std::array<std::string_view, 3> resolutionOptions{"Original", "1080p", "4K UHD"};
    static constexpr std::array<std::string_view, 10> frameRateOptions{
        "Match first clip", "Match each clip", "23.976", "24", "25", "29.97", "30", "50", "59.94", "60"};

    VideoExportCodec codec = VideoExportCodec::h264;
    double bitrateMbps = 50;    // H.264 only
    double keyframeSeconds = 2; // longest keyframe interval, H.264 only
    std::string resolution = "Original";
    std::string frameRate = "Match first clip";
    bool separateClips = false; // one movie per clip instead of one for the roll
    bool includeAudio = true;
    std::string suffix = "_Orvel"; // appended to each output file's base name
    std::optional<std::int64_t> matchedCadenceValue;
    std::optional<std::int32_t> matchedCadenceScale;

    bool operator==(const VideoExportSettings&) const = default;

    // Throws RenderError "Invalid video export settings" for a value outside
    // its range or list, then "Invalid video frame cadence" for a matched
    // cadence that is not a positive finite time. Changes nothing.
    void validate() const;

    // The output canvas for a clip of this display size: scaled down (never
    // up) to the chosen long edge, each side even and at least 2.
    SizeD size(const SizeD& clipSize) const;

    // The output frame duration for a clip whose own frame duration is given.
    MediaTime cadence(const MediaTime& clipFrameDuration) const;

    // A copy with the matched cadence filled for the movie a clip belongs to,
    // given that clip's frame duration and that of the roll's first clip.
    VideoExportSettings resolved(const MediaTime& clipFrameDuration,
                                 const MediaTime& firstFrameDuration) const;
};

// The stored form: the eight keys, always all of them, all required on
// reading (JsonDecodeError otherwise, naming the member by its dotted path
// below `path`); reading does not validate. A non-finite number cannot be
// written (JsonEncodeError).
nlohmann::json encodeVideoExportSettings(const VideoExportSettings& settings, std::string_view path = "");
VideoExportSettings decodeVideoExportSettings(const nlohmann::json& value, std::string_view path = "");

void to_json(nlohmann::json& out, const VideoExportSettings& settings);
void from_json(const nlohmann::json& in, VideoExportSettings& settings);

} // namespace orvel
