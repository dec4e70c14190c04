#pragma once

#include <array>
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace orvel {

// How footage was recorded. The declaration order is the profile index the
// camera input conversion hands to its kernel.
enum class VideoInput { rec709, slog3Cine, slog3, appleLog, vlog, appleLog2 };

inline constexpr std::array<VideoInput, 6> allVideoInputs{VideoInput::rec709, VideoInput::slog3Cine,
                                                          VideoInput::slog3,  VideoInput::appleLog,
                                                          VideoInput::vlog,   VideoInput::appleLog2};

// The user-visible label, which is also the stored form and the id.
std::string_view label(VideoInput input);
// Exactly the labels (case-sensitive); nothing for any other text.
std::optional<VideoInput> videoInputFromLabel(std::string_view text);
std::size_t profileIndex(VideoInput input);

// The technical conversion for Apple Log 2 footage; each picks one packed
// technical lookup table.
enum class VideoLog2Conversion { neutral, arriDaylight };

inline constexpr std::array<VideoLog2Conversion, 2> allVideoLog2Conversions{
    VideoLog2Conversion::neutral, VideoLog2Conversion::arriDaylight};

std::string_view label(VideoLog2Conversion conversion);
std::optional<VideoLog2Conversion> videoLog2ConversionFromLabel(std::string_view text);
// The name of the packed table the conversion uses.
std::string_view technicalTable(VideoLog2Conversion conversion);

// A clip's camera input and the adjustments applied while it is brought to
// Rec.709, before the film look.
struct VideoInputSettings {
    VideoInput profile = VideoInput::rec709;
    double exposure = 0;                                               // -6 ... 6
    double temperature = 0;                                            // -100 ... 100
    double tint = 0;                                                   // -100 ... 100
    double rolloff = 0;                                                // highlight roll-off, 0 ... 1
    double saturation = 1;                                             // 0 ... 2
    VideoLog2Conversion log2Conversion = VideoLog2Conversion::neutral; // Apple Log 2 footage only

    bool operator==(const VideoInputSettings&) const = default;

    // Throws RenderError "Invalid video input settings" when a number is not
    // finite or lies outside its inclusive range.
    void validate() const;
};

// The stored form: all seven keys written; on reading each may be absent or
// null and then takes its default, while a member of the wrong type or an
// unknown label fails (JsonDecodeError). Reading does not validate the ranges.
nlohmann::json encodeVideoInputSettings(const VideoInputSettings& settings, std::string_view path = "");
VideoInputSettings decodeVideoInputSettings(const nlohmann::json& value, std::string_view path = "");

void to_json(nlohmann::json& out, const VideoInputSettings& settings);
void from_json(const nlohmann::json& in, VideoInputSettings& settings);

} // namespace orvel
