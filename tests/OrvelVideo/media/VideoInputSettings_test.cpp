/*
 * Checks how VideoInputSettings is labelled, bounded and read from JSON. The first test pins the
 * display labels and the position of each input, since the labels are also what the JSON form
 * stores and reads. The second changes one field at a time on default settings and calls
 * validate(). The third takes a fully set value through JSON and back, then removes, nulls or
 * mistypes its keys. Reading and validating are separate steps: a value out of range decodes
 * without complaint and fails when validate() is called.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/JsonFields.h"
#include "OrvelVideo/media/VideoInputSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using nlohmann::json;
using orvel::VideoInput;
using orvel::VideoInputSettings;
using orvel::VideoLog2Conversion;

TEST(VideoInputSettings, LabelsPositionsAndTables)
{
    // The order of the rows is part of the test. Row i must have profileIndex i and stand at
    // allVideoInputs[i], so appleLog2, the last row, is index 5. A new input has to be added here
    // in its place in that order.
    const std::pair<VideoInput, const char*> inputs[] = {
        {VideoInput::rec709, "Rec.709"},
        {VideoInput::slog3Cine, "Sony S-Log3 / S-Gamut3.Cine"},
        {VideoInput::slog3, "Sony S-Log3 / S-Gamut3"},
        {VideoInput::appleLog, "Apple Log / BT.2020"},
        {VideoInput::vlog, "Panasonic V-Log / V-Gamut"},
        {VideoInput::appleLog2, "Apple Log 2 / Apple Wide Gamut"},
    };
    for (std::size_t i = 0; i < std::size(inputs); ++i) {
        const auto [input, text] = inputs[i];
        EXPECT_EQ(orvel::label(input), text);
        EXPECT_EQ(orvel::profileIndex(input), i);
        EXPECT_EQ(orvel::allVideoInputs[i], input);
        EXPECT_EQ(orvel::videoInputFromLabel(text), input);
    }
    // Lookup from text is exact. Neither the enumerator's spelling nor a different case is taken,
    // and an unknown text gives nullopt instead of a default.
    EXPECT_EQ(orvel::videoInputFromLabel("rec709"), std::nullopt);
    EXPECT_EQ(orvel::videoInputFromLabel("REC.709"), std::nullopt);

    EXPECT_EQ(orvel::label(VideoLog2Conversion::neutral), "Rec.709 \u00b7 ACES 2.0");
    EXPECT_EQ(orvel::label(VideoLog2Conversion::arriDaylight), "ARRI Daylight \u00b7 Vrex");
    EXPECT_EQ(orvel::technicalTable(VideoLog2Conversion::neutral), "BMAppleLog2to70965");
    EXPECT_EQ(orvel::technicalTable(VideoLog2Conversion::arriDaylight), "ARRI_Daylight_AppleLog2_Vrex");
    EXPECT_EQ(orvel::videoLog2ConversionFromLabel("ARRI Daylight \u00b7 Vrex"),
              VideoLog2Conversion::arriDaylight);
    // The enumerator's name is not a label, so it finds nothing.
    EXPECT_EQ(orvel::videoLog2ConversionFromLabel("arriDaylight"), std::nullopt);
}

TEST(VideoInputSettings, ValidationBounds)
{
    struct Case {
        const char* name;
        std::function<void(VideoInputSettings&)> change;
        bool valid;
    };
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // The bounds are inclusive: exposure passes at 6 and -6 and fails at 6.0000001. The rolloff
    // row with -0.0 passes because negative zero compares equal to 0. NaN compares false with
    // everything, so a check written as "below the minimum or above the maximum" would let it
    // through; its row guards against that.
    const Case cases[] = {
        {"exposure 6", [](auto& s) { s.exposure = 6; }, true},
        {"exposure -6", [](auto& s) { s.exposure = -6; }, true},
        {"exposure 6.0000001", [](auto& s) { s.exposure = 6.0000001; }, false},
        {"exposure NaN", [nan](auto& s) { s.exposure = nan; }, false},
        {"temperature -100", [](auto& s) { s.temperature = -100; }, true},
        {"temperature 100.5", [](auto& s) { s.temperature = 100.5; }, false},
        {"tint 100", [](auto& s) { s.tint = 100; }, true},
        {"tint -infinity", [inf](auto& s) { s.tint = -inf; }, false},
        {"rolloff -0.0", [](auto& s) { s.rolloff = -0.0; }, true},
        {"rolloff 1", [](auto& s) { s.rolloff = 1; }, true},
        {"rolloff -0.01", [](auto& s) { s.rolloff = -0.01; }, false},
        {"rolloff 1.01", [](auto& s) { s.rolloff = 1.01; }, false},
        {"saturation 0", [](auto& s) { s.saturation = 0; }, true},
        {"saturation 2", [](auto& s) { s.saturation = 2; }, true},
        {"saturation -0.01", [](auto& s) { s.saturation = -0.01; }, false},
        {"saturation infinity", [inf](auto& s) { s.saturation = inf; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh defaults for each case, so the one field that the case changes decides the result.
        VideoInputSettings settings;
        c.change(settings);
        if (c.valid) {
            EXPECT_NO_THROW(settings.validate());
        } else {
            // Caught by hand because the message is compared as well as the type. Without the
            // ADD_FAILURE, a validate() that returned normally would pass unnoticed.
            try {
                settings.validate();
                ADD_FAILURE() << "expected a failure";
            } catch (const orvel::RenderError& error) {
                EXPECT_STREQ(error.what(), "Invalid video input settings");
            }
        }
    }
}

TEST(VideoInputSettings, EveryKeyIsOptionalButMustHaveItsType)
{
    VideoInputSettings full;
    full.profile = VideoInput::vlog;
    full.exposure = 1.5;
    full.temperature = -20;
    full.tint = 7;
    full.rolloff = 0.25;
    full.saturation = 1.2;
    full.log2Conversion = VideoLog2Conversion::arriDaylight;
    const json encoded = full;
    // One JSON key for each of the seven fields set above. A new field changes this count and also
    // needs a row in resets.
    EXPECT_EQ(encoded.size(), 7u);
    EXPECT_EQ(encoded.get<VideoInputSettings>(), full);
    EXPECT_EQ(json(VideoInputSettings()).get<VideoInputSettings>(), VideoInputSettings());

    // Each key missing or null takes its default while the others are kept.
    const VideoInputSettings defaults;
    using Reset = std::function<void(VideoInputSettings&)>;
    // Each row pairs a key with the reset that its absence should cause. The lambdas hold defaults
    // by reference, so it has to outlive the table.
    const std::pair<const char*, Reset> resets[] = {
        {"profile", [&](auto& s) { s.profile = defaults.profile; }},
        {"exposure", [&](auto& s) { s.exposure = defaults.exposure; }},
        {"temperature", [&](auto& s) { s.temperature = defaults.temperature; }},
        {"tint", [&](auto& s) { s.tint = defaults.tint; }},
        {"rolloff", [&](auto& s) { s.rolloff = defaults.rolloff; }},
        {"saturation", [&](auto& s) { s.saturation = defaults.saturation; }},
        {"log2Conversion", [&](auto& s) { s.log2Conversion = defaults.log2Conversion; }},
    };
    for (const auto& [key, reset] : resets) {
        // The expected value is full with one field reset. This also catches a missing key that
        // disturbs its neighbours.
        VideoInputSettings expected = full;
        reset(expected);
        json missing = encoded;
        missing.erase(key);
        EXPECT_EQ(missing.get<VideoInputSettings>(), expected) << key << " missing";
        json null = encoded;
        null[key] = nullptr;
        EXPECT_EQ(null.get<VideoInputSettings>(), expected) << key << " null";
    }

    EXPECT_EQ(json::object().get<VideoInputSettings>(), VideoInputSettings());
    const auto appleLog2 = json{{"profile", "Apple Log 2 / Apple Wide Gamut"}}.get<VideoInputSettings>();
    EXPECT_EQ(appleLog2.profile, VideoInput::appleLog2);
    EXPECT_EQ(appleLog2.saturation, 1);
    EXPECT_EQ(appleLog2.log2Conversion, VideoLog2Conversion::neutral);

    // 12 is twice the exposure limit of 6, yet it is read as it stands. Code that decodes settings
    // must call validate() itself.
    const json outOfRange = {{"exposure", 12}};
    EXPECT_EQ(outOfRange.get<VideoInputSettings>().exposure, 12) << "reading does not validate";
    EXPECT_THROW(outOfRange.get<VideoInputSettings>().validate(), orvel::RenderError);

    // The profile and log2Conversion strings have the right JSON type but are not labels, and they
    // fail with the same error as a wrong type. Numbers in quotes are not converted, and true does
    // not count as a number.
    const std::pair<const char*, json> wrong[] = {
        {"profile", "rec709"}, {"profile", 0},          {"log2Conversion", "neutral"}, {"exposure", "1"},
        {"temperature", true}, {"tint", json::array()}, {"rolloff", json::object()},   {"saturation", "1"},
    };
    for (const auto& [key, value] : wrong) {
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_THROW((json{{key, value}}.get<VideoInputSettings>()), orvel::JsonDecodeError)
            << key << " = " << value.dump();
    }
    // A valid label is still refused when it stands alone, because the settings must be a JSON
    // object.
    EXPECT_THROW(json("Rec.709").get<VideoInputSettings>(), orvel::JsonDecodeError);
}
