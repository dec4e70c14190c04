/*
 * Checks a movie export's settings, derives the output canvas and frame duration from them, and
 * converts them to and from JSON. For one export, resolved() copies a clip's frame duration into
 * the matched cadence pair; cadence() then prefers that pair to the frame rate text, and
 * validate() tests it too. The JSON form leaves the pair out, so decoded settings have to go
 * through resolved() again.
 */
#include "OrvelVideo/media/VideoExportSettings.h"

#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/JsonFields.h"
#include "OrvelCore/support/Graphemes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace orvel {

namespace jf = jsonfields;

// Changing a text here makes decodeVideoExportSettings() refuse settings saved with the old one.
std::string_view label(VideoExportCodec codec)
{
    return codec == VideoExportCodec::h264 ? "H.264" : "ProRes 422 HQ";
}

std::string_view fileExtension(VideoExportCodec codec)
{
    return codec == VideoExportCodec::h264 ? "mp4" : "mov";
}

// The match is exact, including case: "h.264" finds nothing.
std::optional<VideoExportCodec> videoExportCodecFromLabel(std::string_view text)
{
    for (auto codec : allVideoExportCodecs) {
        if (label(codec) == text)
            return codec;
    }
    return std::nullopt;
}

namespace {

bool within(double value, double low, double high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

template <std::size_t N> bool listed(const std::array<std::string_view, N>& options, const std::string& text)
{
    return std::find(options.begin(), options.end(), text) != options.end();
}

// The decimal 32-bit integer the whole text spells, with an optional sign.
std::optional<std::int32_t> wholeInt32(std::string_view text)
{
    // from_chars accepts a minus sign but no plus sign.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "24" gives 24. "23.976" stops at the point, before the end of the text, and gives nothing,
    // as does a number too large for 32 bits.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Cuts toward zero, then down to an even number: 2160 x 0.46875 = 1012.5 becomes 1012. The negated
// comparison also sends NaN to 2, and the cap at 2^62 keeps the conversion to an integer defined
// for huge sides.
std::int64_t evenSide(double side, double factor)
{
    const double scaled = std::trunc(side * factor);
    if (!(scaled >= 2))
        return 2;
    const auto whole = scaled < 0x1p62 ? static_cast<std::int64_t>(scaled) : std::int64_t{1} << 62;
    return whole - whole % 2;
}

} // namespace

void VideoExportSettings::validate() const
{
    // The suffix is counted in graphemes, so a letter with combining accents counts once. The
    // explicit length 3 keeps the NUL character in the forbidden set; a plain literal would end
    // before it.
    const bool valid = within(bitrateMbps, 2, 200) && within(keyframeSeconds, 0.5, 10) &&
                       listed(resolutionOptions, resolution) && listed(frameRateOptions, frameRate) &&
                       graphemeCount(suffix) <= 80 &&
                       suffix.find_first_of(std::string_view("/:\0", 3)) == std::string::npos;
    if (!valid)
        throw RenderError("Invalid video export settings");
    // The pair counts only when both halves are set, the same condition as in cadence().
    if (matchedCadenceValue && matchedCadenceScale) {
        const MediaTime cadence{*matchedCadenceValue, *matchedCadenceScale};
        if (!cadence.isNumeric() || !std::isfinite(cadence.seconds()) || !(cadence.seconds() > 0))
            throw RenderError("Invalid video frame cadence");
    }
}

SizeD VideoExportSettings::size(const SizeD& clipSize) const
{
    // "Original" aims at the clip's own longer side, so its factor is 1. A 4096 x 2160 clip at
    // "1080p" gets 1920 / 4096 = 0.46875 and becomes 1920 x 1012.
    const double longer = std::max(clipSize.width, clipSize.height);
    const double target = resolution == "1080p" ? 1920 : resolution == "4K UHD" ? 3840 : longer;
    double factor = std::min(target / longer, 1.0);
    // With "Original", a clip of size zero divides 0 by 0, and std::min passes that NaN on. Both
    // sides then end at 2.
    if (std::isnan(factor))
        factor = 1;
    return {static_cast<double>(evenSide(clipSize.width, factor)),
            static_cast<double>(evenSide(clipSize.height, factor))};
}

// The matched pair wins over the text. The three fractional rates are written as exact ratios,
// since 23.976 is only a rounded name for 24000/1001; whole rates become 1/24, 1/25 and so on. The
// "Match" texts are not numbers, so without a resolved pair they fall through to the duration
// passed in.
MediaTime VideoExportSettings::cadence(const MediaTime& clipFrameDuration) const
{
    if (matchedCadenceValue && matchedCadenceScale)
        return {*matchedCadenceValue, *matchedCadenceScale};
    if (frameRate == "23.976")
        return {1001, 24000};
    if (frameRate == "29.97")
        return {1001, 30000};
    if (frameRate == "59.94")
        return {1001, 60000};
    if (const auto rate = wholeInt32(frameRate))
        return {1, *rate};
    return clipFrameDuration;
}

VideoExportSettings VideoExportSettings::resolved(const MediaTime& clipFrameDuration,
                                                  const MediaTime& firstFrameDuration) const
{
    // The pair is cleared first, so resolving an already resolved copy cannot keep an old cadence.
    // A fixed rate leaves it empty, and cadence() reads the text instead.
    VideoExportSettings copy = *this;
    copy.matchedCadenceValue.reset();
    copy.matchedCadenceScale.reset();
    const MediaTime* matched = nullptr;
    // A joined movie has a single cadence, the first clip's, even under "Match each clip"; only
    // separate movies can each follow their own clip.
    if (frameRate == "Match first clip")
        matched = &firstFrameDuration;
    else if (frameRate == "Match each clip")
        matched = separateClips ? &clipFrameDuration : &firstFrameDuration;
    if (matched) {
        copy.matchedCadenceValue = matched->value;
        copy.matchedCadenceScale = matched->timescale;
    }
    return copy;
}

nlohmann::json encodeVideoExportSettings(const VideoExportSettings& settings, std::string_view path)
{
    return {{"codec", label(settings.codec)},
            {"bitrateMbps", jf::finiteNumber(settings.bitrateMbps, jf::childPath(path, "bitrateMbps"))},
            {"keyframeSeconds",
             jf::finiteNumber(settings.keyframeSeconds, jf::childPath(path, "keyframeSeconds"))},
            {"resolution", settings.resolution},
            {"frameRate", settings.frameRate},
            {"separateClips", settings.separateClips},
            {"includeAudio", settings.includeAudio},
            {"suffix", settings.suffix}};
}

VideoExportSettings decodeVideoExportSettings(const nlohmann::json& value, std::string_view path)
{
    const jf::ObjectReader reader(value, std::string(path));
    VideoExportSettings settings;
    const std::string codec = reader.string("codec");
    // An unknown codec has to fail here because the enum cannot hold it. Unknown resolution or
    // frame rate texts are kept as read until validate() refuses them.
    const auto found = videoExportCodecFromLabel(codec);
    if (!found)
        throw JsonDecodeError(jf::describe(reader.pathOf("codec")) + " holds the unknown codec \"" + codec +
                              "\"");
    settings.codec = *found;
    settings.bitrateMbps = reader.number("bitrateMbps");
    settings.keyframeSeconds = reader.number("keyframeSeconds");
    settings.resolution = reader.string("resolution");
    settings.frameRate = reader.string("frameRate");
    settings.separateClips = reader.boolean("separateClips");
    settings.includeAudio = reader.boolean("includeAudio");
    settings.suffix = reader.string("suffix");
    return settings;
}

void to_json(nlohmann::json& out, const VideoExportSettings& settings)
{
    out = encodeVideoExportSettings(settings);
}

void from_json(const nlohmann::json& in, VideoExportSettings& settings)
{
    // Decoding finishes before the assignment, so a failed read leaves the target unchanged.
    settings = decodeVideoExportSettings(in);
}

} // namespace orvel
