/*
 * Checks export settings at their two gates, validate() and the JSON conversion. The gates are
 * independent: decoding looks at keys, types and names, and validate() at ranges and the suffix,
 * so decoded settings can still be invalid. Most tests are tables whose rows make one change to
 * fresh defaults or to their JSON form, which ties a failure to a single rule.
 */
#include "OrvelCore/export/ExportSettings.h"
#include "OrvelCore/support/Errors.h"
#include "OrvelCore/support/JsonFields.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace orvel {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The message validate() throws, or "" when the settings pass.
std::string validationMessage(const ExportSettings& settings)
{
    // Catches RenderError alone, so any other exception type escapes and fails the test that
    // called this.
    try {
        settings.validate();
        return "";
    } catch (const RenderError& error) {
        return error.what();
    }
}

std::string repeated(const std::string& piece, int times)
{
    // Takes a string as the piece because an accented letter is several bytes, which the fill
    // constructor of std::string cannot repeat.
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(ExportSettings, DefaultsAreValidAndSurviveTheirJsonForm)
{
    const ExportSettings defaults;
    EXPECT_EQ(validationMessage(defaults), "");
    EXPECT_EQ(defaults.format, ExportFormat::tiff);
    EXPECT_EQ(defaults.bitDepth, 16);
    EXPECT_EQ(defaults.longEdge, 3000);
    EXPECT_TRUE(defaults.preserveMetadata && defaults.preserveLocation && defaults.processingInfo);

    const nlohmann::json json = defaults;
    // The count ties the JSON form to the settings: a key added or dropped in the conversion fails
    // here until the number is changed too.
    EXPECT_EQ(json.size(), 12u);
    // Enumerations are stored by name, so reordering their members does not alter what saved
    // settings mean.
    EXPECT_EQ(json.at("format"), "TIFF");
    EXPECT_EQ(json.at("colorSpace"), "sRGB");
    EXPECT_TRUE(json.at("bitDepth").is_number_integer());
    EXPECT_EQ(json.get<ExportSettings>(), defaults);

    // Values other than the defaults are needed here: a key ignored in decoding would otherwise be
    // hidden by the default.
    ExportSettings changed;
    changed.format = ExportFormat::jpeg;
    changed.colorSpace = ExportColorSpace::adobeRGB;
    changed.jpegQuality = 72.5;
    changed.suffix = "_web";
    EXPECT_EQ(nlohmann::json(changed).get<ExportSettings>(), changed);
}

// The rules do not depend on each other: a JPEG quality of 0 is refused for PNG as well, and a
// JPEG may keep a bit depth of 16.
TEST(ExportSettings, ValidationHoldsEveryRuleWhateverTheFormat)
{
    struct Case {
        const char* name;
        std::function<void(ExportSettings&)> change;
        bool valid;
    };
    // Limits are tested on both sides and belong to the valid range: 64 and 16384 pass, 63 and
    // 16385 fail. NaN gets its own row because every ordered comparison with it is false, so a
    // test written as "below the minimum or above the maximum" would let it through.
    const Case cases[] = {
        {"long edge 64", [](auto& s) { s.longEdge = 64; }, true},
        {"long edge 16384", [](auto& s) { s.longEdge = 16384; }, true},
        {"long edge 63, resize off", [](auto& s) { s.longEdge = 63; }, false},
        {"long edge 16385, resize off", [](auto& s) { s.longEdge = 16385; }, false},
        {"quality 1", [](auto& s) { s.jpegQuality = 1; }, true},
        {"quality 100", [](auto& s) { s.jpegQuality = 100; }, true},
        {"quality 0.5", [](auto& s) { s.jpegQuality = 0.5; }, false},
        {"quality 100.5", [](auto& s) { s.jpegQuality = 100.5; }, false},
        {"quality NaN", [](auto& s) { s.jpegQuality = nan; }, false},
        {"quality 0 for PNG", [](auto& s) { s.format = ExportFormat::png, s.jpegQuality = 0; }, false},
        {"sharpen 0", [](auto& s) { s.sharpen = 0; }, true},
        {"sharpen 2", [](auto& s) { s.sharpen = 2; }, true},
        {"sharpen -0.01", [](auto& s) { s.sharpen = -0.01; }, false},
        {"sharpen 2.01", [](auto& s) { s.sharpen = 2.01; }, false},
        {"sharpen infinite", [](auto& s) { s.sharpen = inf; }, false},
        {"JPEG at 16 bits", [](auto& s) { s.format = ExportFormat::jpeg, s.bitDepth = 16; }, true},
        {"depth 8", [](auto& s) { s.bitDepth = 8; }, true},
        {"depth 12", [](auto& s) { s.bitDepth = 12; }, false},
        {"empty suffix", [](auto& s) { s.suffix = ""; }, true},
        {"suffix of letters, digits, underscores", [](auto& s) { s.suffix = "_web_2024"; }, true},
        {"suffix of 80 characters", [](auto& s) { s.suffix = std::string(80, 'a'); }, true},
        {"suffix of 81 characters", [](auto& s) { s.suffix = std::string(81, 'a'); }, false},
        // e + combining acute: 80 characters of 160 code points.
        {"80 accented letters", [](auto& s) { s.suffix = repeated("e\xCC\x81", 80); }, true},
        {"81 accented letters", [](auto& s) { s.suffix = repeated("e\xCC\x81", 81); }, false},
        {"slash", [](auto& s) { s.suffix = "a/b"; }, false},
        {"leading colon", [](auto& s) { s.suffix = ":a"; }, false},
    };
    for (const Case& c : cases) {
        // Fresh defaults for each row, so one change cannot carry over into the next.
        ExportSettings settings;
        c.change(settings);
        // These rules share one message without a reason, in contrast to the suffix errors in the
        // next test.
        EXPECT_EQ(validationMessage(settings), c.valid ? "" : "Invalid export settings") << c.name;
    }
}

TEST(ExportSettings, SuffixesThatCannotBeFileNameTextAreRefusedWithTheirReason)
{
    const std::string control =
        "Invalid export settings: the file name suffix cannot contain control characters";
    const std::string notText = "Invalid export settings: the file name suffix is not valid text";
    struct Case {
        // A std::string, not a C string, so that a NUL inside the suffix is part of the value; the
        // first row passes its length of 3 for the same reason.
        std::string suffix;
        std::string message;
    };
    // NEL is two bytes in UTF-8, so control characters have to be found among decoded characters,
    // not single bytes. The byte FF never occurs in UTF-8, and the last row stops halfway through
    // a two-byte character.
    const Case cases[] = {
        {std::string("a\0b", 3), control}, // NUL would cut the name short
        {"tab\there", control},
        {"line\nbreak", control},
        {"del\x7F", control},
        {"c1\xC2\x85", control}, // NEL
        {"\xFF", notText},
        {"caf\xC3", notText},
    };
    for (const Case& c : cases) {
        ExportSettings settings;
        settings.suffix = c.suffix;
        EXPECT_EQ(validationMessage(settings), c.message);
    }
}

TEST(ExportSettings, DecodingNeedsEveryKeyWithItsTypeAndKnownNames)
{
    const nlohmann::json valid = ExportSettings{};
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        bool decodes;
    };
    // Types are taken strictly and nothing is converted: "16" is no number, 16.5 is not cut to 16,
    // and 1 is no flag. Names need their exact case, so "jpeg" is refused.
    const Case cases[] = {
        {"unknown keys ignored", [](auto& j) { j["extra"] = 1; }, true},
        {"no suffix", [](auto& j) { j.erase("suffix"); }, false},
        {"no format", [](auto& j) { j.erase("format"); }, false},
        {"unknown format", [](auto& j) { j["format"] = "HEIC"; }, false},
        {"format in lower case", [](auto& j) { j["format"] = "jpeg"; }, false},
        {"unknown colour space", [](auto& j) { j["colorSpace"] = "ProPhoto RGB"; }, false},
        {"depth as text", [](auto& j) { j["bitDepth"] = "16"; }, false},
        {"depth with a fraction", [](auto& j) { j["bitDepth"] = 16.5; }, false},
        {"flag as number", [](auto& j) { j["resize"] = 1; }, false},
        {"quality as null", [](auto& j) { j["jpegQuality"] = nullptr; }, false},
        // Decoding does not validate: the store does that afterwards.
        {"out of range values", [](auto& j) { j["bitDepth"] = 12, j["longEdge"] = 5; }, true},
    };
    for (const Case& c : cases) {
        // Works on a copy, which leaves the shared valid object intact for the rows that follow.
        nlohmann::json json = valid;
        c.change(json);
        // The exception type matters: an error of the JSON library's own type escaping from the
        // conversion would fail the row.
        if (c.decodes)
            EXPECT_NO_THROW(json.get<ExportSettings>()) << c.name;
        else
            EXPECT_THROW(json.get<ExportSettings>(), JsonDecodeError) << c.name;
    }

    nlohmann::json p3 = valid;
    p3["colorSpace"] = "Display P3";
    p3["format"] = "PNG";
    const ExportSettings decoded = p3.get<ExportSettings>();
    EXPECT_EQ(decoded.colorSpace, ExportColorSpace::displayP3);
    EXPECT_EQ(decoded.format, ExportFormat::png);
}

TEST(ExportSettings, NonFiniteNumbersAreNotWrittenAsNull)
{
    // The library prints NaN as null, and the decoder refuses a null number (see "quality as
    // null"), so such settings could be saved but not loaded. Failing on encoding keeps the bad
    // value out.
    ExportSettings settings;
    settings.sharpen = nan;
    // The conversion itself throws, before any text is produced. The braces let the macro take a
    // declaration.
    EXPECT_THROW({ const nlohmann::json json = settings; }, JsonEncodeError);
}

} // namespace
} // namespace orvel
