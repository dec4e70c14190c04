/*
 * Checks the rules of VideoExportSettings: defaults and labels, the limits set by validation, the
 * canvas and cadence worked out for a clip, and the JSON form. Most tests walk a table, change a
 * default object as one row says and compare the outcome. Validation is judged by the text it
 * throws, so the tests also fix which message wins when two rules are broken. Resolving stores a
 * matched cadence as a value and a timescale, cadence() reads that pair back, and the JSON leaves
 * it out.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/JsonFields.h"
#include "OrvelVideo/media/VideoExportSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using nlohmann::json;
using orvel::MediaTime;
using orvel::SizeD;
using orvel::VideoExportCodec;
using orvel::VideoExportSettings;

namespace {

// The message validate() throws, or "" when it passes.
std::string validationMessage(const VideoExportSettings& settings)
{
    // Only RenderError is turned into text; an exception of another type escapes and fails the
    // test instead of passing for a validation message.
    try {
        settings.validate();
        return "";
    } catch (const orvel::RenderError& error) {
        return error.what();
    }
}

constexpr const char* invalidSettings = "Invalid video export settings";
constexpr const char* invalidCadence = "Invalid video frame cadence";
constexpr double inf = std::numeric_limits<double>::infinity();

} // namespace

TEST(VideoExportSettings, DefaultsAndCodecs)
{
    const VideoExportSettings settings;
    EXPECT_EQ(settings.codec, VideoExportCodec::h264);
    EXPECT_EQ(settings.bitrateMbps, 50);
    EXPECT_EQ(settings.keyframeSeconds, 2);
    EXPECT_EQ(settings.resolution, "Original");
    EXPECT_EQ(settings.frameRate, "Match first clip");
    EXPECT_FALSE(settings.separateClips);
    EXPECT_TRUE(settings.includeAudio);
    EXPECT_EQ(settings.suffix, "_Orvel");
    // These are optionals, so the test is for presence: a stored 0 would count as set.
    EXPECT_FALSE(settings.matchedCadenceValue || settings.matchedCadenceScale);
    EXPECT_EQ(validationMessage(settings), "");

    EXPECT_EQ(orvel::label(VideoExportCodec::h264), "H.264");
    EXPECT_EQ(orvel::label(VideoExportCodec::proResHQ), "ProRes 422 HQ");
    EXPECT_EQ(orvel::fileExtension(VideoExportCodec::h264), "mp4");
    EXPECT_EQ(orvel::fileExtension(VideoExportCodec::proResHQ), "mov");
    EXPECT_EQ(orvel::videoExportCodecFromLabel("ProRes 422 HQ"), VideoExportCodec::proResHQ);
    // The lookup knows the displayed label "H.264", not the enumerator's spelling, and answers an
    // unknown text with nullopt rather than a default codec.
    EXPECT_EQ(orvel::videoExportCodecFromLabel("h264"), std::nullopt);
}

TEST(VideoExportSettings, ValidationBoundsAndLists)
{
    struct Case {
        const char* name;
        std::function<void(VideoExportSettings&)> change;
        const char* message;
    };
    // Both ends of a range are allowed: a bitrate of 2 or 200 passes, 1.99 or 200.01 does not. NaN
    // has its own rows because it compares false with everything, so a check of the form "below
    // the minimum or above the maximum" would let it through. In the NUL row the explicit length 4
    // keeps the bytes after the NUL in the string.
    const Case cases[] = {
        {"bitrate 2", [](auto& s) { s.bitrateMbps = 2; }, ""},
        {"bitrate 200", [](auto& s) { s.bitrateMbps = 200; }, ""},
        {"bitrate 1.99", [](auto& s) { s.bitrateMbps = 1.99; }, invalidSettings},
        {"bitrate 200.01", [](auto& s) { s.bitrateMbps = 200.01; }, invalidSettings},
        {"bitrate infinite", [](auto& s) { s.bitrateMbps = inf; }, invalidSettings},
        {"bitrate NaN", [](auto& s) { s.bitrateMbps = std::nan(""); }, invalidSettings},
        {"keyframes 0.5", [](auto& s) { s.keyframeSeconds = 0.5; }, ""},
        {"keyframes 10", [](auto& s) { s.keyframeSeconds = 10; }, ""},
        {"keyframes 0.49", [](auto& s) { s.keyframeSeconds = 0.49; }, invalidSettings},
        {"keyframes 10.01", [](auto& s) { s.keyframeSeconds = 10.01; }, invalidSettings},
        {"keyframes NaN", [](auto& s) { s.keyframeSeconds = std::nan(""); }, invalidSettings},
        {"every resolution option", [](auto& s) { s.resolution = "4K UHD"; }, ""},
        {"resolution in another case", [](auto& s) { s.resolution = "1080P"; }, invalidSettings},
        {"frame rate option", [](auto& s) { s.frameRate = "59.94"; }, ""},
        {"frame rate with a decimal point", [](auto& s) { s.frameRate = "24.0"; }, invalidSettings},
        {"empty suffix", [](auto& s) { s.suffix = ""; }, ""},
        {"suffix of 80 characters", [](auto& s) { s.suffix = std::string(80, 'x'); }, ""},
        {"suffix of 81 characters", [](auto& s) { s.suffix = std::string(81, 'x'); }, invalidSettings},
        {"80 accented characters count as 80",
         [](auto& s) {
             // The limit counts characters, not bytes: 80 of these take 160 bytes in UTF-8 and
             // still pass.
             s.suffix.clear();
             for (int i = 0; i < 80; ++i)
                 s.suffix += "\u00e9";
         },
         ""},
        {"80 letters with combining accents count as 80",
         [](auto& s) {
             // Each letter is two code points and three bytes, so the suffix has 160 code points
             // in 240 bytes. Counting either one would refuse it.
             s.suffix.clear();
             for (int i = 0; i < 80; ++i)
                 s.suffix += "e\u0301";
         },
         ""},
        {"suffix with a slash", [](auto& s) { s.suffix = "_a/b"; }, invalidSettings},
        {"suffix with a colon", [](auto& s) { s.suffix = "_a:b"; }, invalidSettings},
        {"suffix with NUL", [](auto& s) { s.suffix = std::string("_a\0b", 4); }, invalidSettings},
        {"matched cadence", [](auto& s) { s.matchedCadenceValue = 1001, s.matchedCadenceScale = 30000; }, ""},
        {"matched cadence over timescale 0",
         [](auto& s) { s.matchedCadenceValue = 1001, s.matchedCadenceScale = 0; }, invalidCadence},
        {"matched cadence of zero", [](auto& s) { s.matchedCadenceValue = 0, s.matchedCadenceScale = 600; },
         invalidCadence},
        {"negative matched cadence", [](auto& s) { s.matchedCadenceValue = -1, s.matchedCadenceScale = 25; },
         invalidCadence},
        {"value without timescale is not checked", [](auto& s) { s.matchedCadenceValue = 0; }, ""},
        {"the settings' own rules come first",
         [](auto& s) { s.bitrateMbps = 0, s.matchedCadenceValue = 1, s.matchedCadenceScale = 0; },
         invalidSettings},
    };
    // The cadence pair is judged only when both halves are set, so a lone value of 0 passes. The
    // last row breaks both rules, and the settings message must win over the cadence message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VideoExportSettings settings;
        c.change(settings);
        // The left side is a std::string, so this compares the characters and not the two
        // pointers.
        EXPECT_EQ(validationMessage(settings), c.message);
    }
}

TEST(VideoExportSettings, CanvasIsScaledDownToEvenSides)
{
    struct Case {
        const char* resolution;
        SizeD clip;
        SizeD canvas;
    };
    // A canvas fits inside the chosen box, is never enlarged, and has even sides of at least 2.
    // For 4096 x 2160 in 4K UHD the scale is 3840 / 4096 = 0.9375, which gives 3840 x 2025, and
    // the odd height drops to 2024. The box turns with a portrait clip, so 1080 x 1920 keeps its
    // size at 1080p.
    const Case cases[] = {
        {"1080p", {3840, 2160}, {1920, 1080}},
        {"4K UHD", {1920, 1080}, {1920, 1080}},
        {"4K UHD", {4096, 2160}, {3840, 2024}},
        {"1080p", {1080, 1920}, {1080, 1920}},
        {"Original", {1921, 1081}, {1920, 1080}},
        {"1080p", {1, 1}, {2, 2}},
        {"Original", {0, 0}, {2, 2}},
        {"1080p", {2560, 1080}, {1920, 810}},
    };
    for (const auto& c : cases) {
        VideoExportSettings settings;
        settings.resolution = c.resolution;
        EXPECT_EQ(settings.size(c.clip), c.canvas)
            << c.resolution << " " << c.clip.width << "x" << c.clip.height;
    }
}

TEST(VideoExportSettings, CadenceAndResolvedCadence)
{
    // A cadence is the duration of one frame, not a rate: 1001/24000 s means 23.976 frames a
    // second. The clip and the first clip differ so that a result shows which of them it came
    // from.
    const MediaTime clip{1001, 24000};
    const MediaTime first{1, 25};
    struct Case {
        const char* frameRate;
        MediaTime cadence;
    };
    // Named rates ignore the clip. Both matching choices fall back to the clip's own cadence while
    // no matched pair is stored.
    const Case fixed[] = {{"23.976", {1001, 24000}}, {"29.97", {1001, 30000}}, {"59.94", {1001, 60000}},
                          {"24", {1, 24}},           {"60", {1, 60}},          {"Match first clip", clip},
                          {"Match each clip", clip}};
    for (const auto& c : fixed) {
        VideoExportSettings settings;
        settings.frameRate = c.frameRate;
        EXPECT_EQ(settings.cadence(clip), c.cadence) << c.frameRate;
    }

    struct Resolved {
        const char* frameRate;
        bool separateClips;
        std::optional<MediaTime> matched;
    };
    // "Match each clip" can use the clip's own cadence only when each clip becomes its own movie;
    // a single movie takes the first clip's. A named rate stores no pair at all.
    const Resolved resolvedCases[] = {{"Match first clip", true, first},
                                      {"Match first clip", false, first},
                                      {"Match each clip", true, clip},
                                      {"Match each clip", false, first},
                                      {"25", true, std::nullopt}};
    for (const auto& c : resolvedCases) {
        SCOPED_TRACE(std::string(c.frameRate) + (c.separateClips ? " separate" : " one movie"));
        VideoExportSettings settings;
        settings.frameRate = c.frameRate;
        settings.separateClips = c.separateClips;
        settings.matchedCadenceValue = 7; // stale values never survive
        const auto resolved = settings.resolved(clip, first);
        EXPECT_EQ(resolved.matchedCadenceValue.has_value(), c.matched.has_value());
        EXPECT_EQ(resolved.matchedCadenceScale.has_value(), c.matched.has_value());
        if (c.matched) {
            // No row expects 1/1, so an equal result must come from the stored pair and not from
            // the argument.
            EXPECT_EQ(resolved.cadence(MediaTime{1, 1}), *c.matched);
            EXPECT_EQ(validationMessage(resolved), "");
        }
        // Resolving adds the pair but keeps the user's choice of frame rate as it was.
        EXPECT_EQ(resolved.frameRate, settings.frameRate);
    }
}

TEST(VideoExportSettings, JsonHasExactlyTheEightKeysAndRoundTrips)
{
    VideoExportSettings settings;
    settings.codec = VideoExportCodec::proResHQ;
    settings.bitrateMbps = 12.5;
    settings.resolution = "1080p";
    settings.frameRate = "29.97";
    settings.separateClips = true;
    settings.includeAudio = false;
    settings.suffix = "_graded";
    settings.matchedCadenceValue = 1001;
    settings.matchedCadenceScale = 30000;

    // nlohmann::json keeps object keys in alphabetical order, so the whole text can be compared
    // whatever order the fields are written in.
    const json encoded = settings;
    EXPECT_EQ(encoded.dump(), R"({"bitrateMbps":12.5,"codec":"ProRes 422 HQ","frameRate":"29.97",)"
                              R"("includeAudio":false,"keyframeSeconds":2.0,"resolution":"1080p",)"
                              R"("separateClips":true,"suffix":"_graded"})");
    // The matched pair is not encoded, so the decoded object equals the original only after both
    // halves are cleared.
    VideoExportSettings expected = settings;
    expected.matchedCadenceValue.reset();
    expected.matchedCadenceScale.reset();
    EXPECT_EQ(encoded.get<VideoExportSettings>(), expected);

    // JSON has no NaN, and nlohmann::json would write it as null, which could not be read back as
    // a bitrate. The encoder has to throw instead.
    settings.bitrateMbps = std::nan("");
    EXPECT_THROW(orvel::encodeVideoExportSettings(settings), orvel::JsonEncodeError);
}

TEST(VideoExportSettings, EveryKeyIsRequiredWithItsType)
{
    const json valid = VideoExportSettings();
    // "HEVC" has the right type but is no known label, and must fail like a wrong type. Near
    // misses are not converted either: 0 is not false, and "50" is not a number.
    const std::pair<const char*, json> wrongTypes[] = {
        {"codec", 1},          {"codec", "HEVC"},
        {"bitrateMbps", "50"}, {"keyframeSeconds", true},
        {"resolution", 1080},  {"frameRate", json::array()},
        {"separateClips", 0},  {"includeAudio", "true"},
        {"suffix", nullptr},
    };
    for (const auto& [key, value] : wrongTypes) {
        json broken = valid;
        broken[key] = value;
        EXPECT_THROW(broken.get<VideoExportSettings>(), orvel::JsonDecodeError)
            << key << " = " << value.dump();
    }
    for (const auto& [key, value] : valid.items()) {
        // The key is erased from a copy, because erasing from the object being walked would
        // invalidate the loop's iterator.
        json missing = valid;
        missing.erase(key);
        EXPECT_THROW(missing.get<VideoExportSettings>(), orvel::JsonDecodeError) << key << " missing";
    }
    json extra = valid;
    // Unknown keys are ignored, so settings that carry an additional key still load.
    extra["future"] = 1;
    EXPECT_EQ(extra.get<VideoExportSettings>(), VideoExportSettings());
    EXPECT_THROW(json::array().get<VideoExportSettings>(), orvel::JsonDecodeError);
}
