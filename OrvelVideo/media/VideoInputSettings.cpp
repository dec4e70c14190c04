/*
 * Turns camera input settings into labels and JSON and back, and checks their ranges. Each label
 * table is indexed by enumerator value, so the same array serves writing, by index, and reading,
 * by a search whose position becomes the value. Decoding starts from default settings and replaces
 * what the JSON holds. It accepts out-of-range numbers, so validate() is a separate step for the
 * caller.
 */
#include "OrvelVideo/media/VideoInputSettings.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/JsonFields.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

namespace orvel {

namespace jf = jsonfields;

namespace {

// Entry i belongs to the enumerator with value i, so the order must follow VideoInput. These texts
// are also the stored form: after a rewording, JSON holding the old text fails to decode.
constexpr std::array<std::string_view, 6> inputLabels{"Rec.709",
                                                      "Sony S-Log3 / S-Gamut3.Cine",
                                                      "Sony S-Log3 / S-Gamut3",
                                                      "Apple Log / BT.2020",
                                                      "Panasonic V-Log / V-Gamut",
                                                      "Apple Log 2 / Apple Wide Gamut"};

// Both arrays are indexed by VideoLog2Conversion and must stay in step: arriDaylight has value 1
// and takes the second entry of each.
constexpr std::array<std::string_view, 2> log2Labels{"Rec.709 \u00b7 ACES 2.0", "ARRI Daylight \u00b7 Vrex"};
constexpr std::array<std::string_view, 2> log2Tables{"BMAppleLog2to70965", "ARRI_Daylight_AppleLog2_Vrex"};

// The position found is cast straight to the enumerator, which holds only while the enum counts up
// from 0 without gaps. "Apple Log / BT.2020" is found at 3 and becomes appleLog.
template <typename Enum, std::size_t N>
std::optional<Enum> fromLabel(const std::array<std::string_view, N>& labels, std::string_view text)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (labels[i] == text)
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}

// A missing or null label keeps `fallback`; an unknown one fails the read.
template <typename Enum, std::size_t N>
Enum labelMember(const jf::ObjectReader& reader, std::string_view key,
                 const std::array<std::string_view, N>& labels, Enum fallback)
{
    const auto text = reader.optionalString(key);
    if (!text)
        return fallback;
    const auto found = fromLabel<Enum>(labels, *text);
    if (!found)
        throw JsonDecodeError(jf::describe(reader.pathOf(key)) + " holds the unknown value \"" + *text +
                              "\"");
    return *found;
}

// The limit itself passes: with a limit of 6, both 6 and -6 are accepted and 6.01 is not. NaN and
// infinities fail.
bool withinMagnitude(double value, double limit)
{
    return std::isfinite(value) && std::fabs(value) <= limit;
}

// -0.0 compares equal to 0, so it passes the lower bound.
bool within(double value, double low, double high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

} // namespace

std::string_view label(VideoInput input)
{
    return inputLabels[profileIndex(input)];
}

std::optional<VideoInput> videoInputFromLabel(std::string_view text)
{
    return fromLabel<VideoInput>(inputLabels, text);
}

std::size_t profileIndex(VideoInput input)
{
    // Relies on the enumerators having no explicit values: rec709 is 0 and appleLog2 is 5.
    return static_cast<std::size_t>(input);
}

std::string_view label(VideoLog2Conversion conversion)
{
    return log2Labels[static_cast<std::size_t>(conversion)];
}

std::optional<VideoLog2Conversion> videoLog2ConversionFromLabel(std::string_view text)
{
    return fromLabel<VideoLog2Conversion>(log2Labels, text);
}

std::string_view technicalTable(VideoLog2Conversion conversion)
{
    return log2Tables[static_cast<std::size_t>(conversion)];
}

// All five numbers share one message, so the error does not tell which one failed.
void VideoInputSettings::validate() const
{
    if (!withinMagnitude(exposure, 6) || !withinMagnitude(temperature, 100) || !withinMagnitude(tint, 100) ||
        !within(rolloff, 0, 1) || !within(saturation, 0, 2))
        throw RenderError("Invalid video input settings");
}

nlohmann::json encodeVideoInputSettings(const VideoInputSettings& settings, std::string_view path)
{
    // JSON has no NaN or infinity, and nlohmann's dump() writes them as null, which the decoder
    // would read as an absent member. Each number therefore passes through finiteNumber() with its
    // own path.
    auto number = [&](double value, std::string_view key) {
        return jf::finiteNumber(value, jf::childPath(path, key));
    };
    return {{"profile", label(settings.profile)},
            {"exposure", number(settings.exposure, "exposure")},
            {"temperature", number(settings.temperature, "temperature")},
            {"tint", number(settings.tint, "tint")},
            {"rolloff", number(settings.rolloff, "rolloff")},
            {"saturation", number(settings.saturation, "saturation")},
            {"log2Conversion", label(settings.log2Conversion)}};
}

VideoInputSettings decodeVideoInputSettings(const nlohmann::json& value, std::string_view path)
{
    const jf::ObjectReader reader(value, std::string(path));
    // The defaults set here serve as the fallbacks below: {"exposure": 1.5} gives rec709 with
    // exposure 1.5 and saturation 1.
    VideoInputSettings settings;
    settings.profile = labelMember(reader, "profile", inputLabels, settings.profile);
    settings.exposure = reader.optionalNumber("exposure").value_or(settings.exposure);
    settings.temperature = reader.optionalNumber("temperature").value_or(settings.temperature);
    settings.tint = reader.optionalNumber("tint").value_or(settings.tint);
    settings.rolloff = reader.optionalNumber("rolloff").value_or(settings.rolloff);
    settings.saturation = reader.optionalNumber("saturation").value_or(settings.saturation);
    settings.log2Conversion = labelMember(reader, "log2Conversion", log2Labels, settings.log2Conversion);
    return settings;
}

void to_json(nlohmann::json& out, const VideoInputSettings& settings)
{
    out = encodeVideoInputSettings(settings);
}

void from_json(const nlohmann::json& in, VideoInputSettings& settings)
{
    // The assignment happens after decoding has succeeded, so a throw leaves the target as it was.
    settings = decodeVideoInputSettings(in);
}

} // namespace orvel
