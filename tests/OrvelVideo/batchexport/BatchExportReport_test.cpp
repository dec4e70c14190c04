// The report's texts: fingerprints, entries, times, summaries and the file.
#include "OrvelVideo/batchexport/BatchExportReport.h"

#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/JsonFields.h"
#include "OrvelCore/support/Sha256.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

using orvel::BatchRunCounts;
using orvel::EditRecipe;
using orvel::ToolID;
using orvel::ToolState;
using orvel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Pins the exact text of a batch report, from the pieces up to the file on disk. A recipe is
// turned into a fingerprint and then an entry, the caller adds the per-photograph fields, and the
// entries are serialised with the run's counts under a timestamp. Most tests compare against
// literal strings, so a change in key order, number format or wording fails here. The last test
// uses a real temporary folder to check how file names are chosen and that an existing file
// survives.
TEST(BatchExportReport, FingerprintIsTheDigestOfTheCompactSortedRecipe)
{
    EditRecipe recipe;
    recipe.tools["source"] = ToolState(true, {{"exposure", 0.5}});
    // The digest depends on every byte of this text: sorted keys, no spaces, and empty "flags" and
    // "options" still written out. Leaving out the empty objects, for instance, would give the
    // same recipe another fingerprint.
    const std::string encoded =
        R"({"tools":{"source":{"enabled":true,"flags":{},"options":{},"values":{"exposure":0.5}}},"version":1})";
    EXPECT_EQ(orvel::recipeFingerprint(recipe), orvel::hexString(orvel::sha256(encoded)));

    const EditRecipe initial = EditRecipe::initial();
    const std::string fingerprint = orvel::recipeFingerprint(initial);
    EXPECT_TRUE(std::regex_match(fingerprint, std::regex("[0-9a-f]{64}"))) << fingerprint;
    EXPECT_EQ(orvel::recipeFingerprint(EditRecipe::initial()), fingerprint);
    EditRecipe changed = initial;
    changed.state(ToolID::source)->values["exposure"] = 0.3;
    EXPECT_NE(orvel::recipeFingerprint(changed), fingerprint);

    // JSON has no number for infinity, so encoding has to throw rather than yield a digest of some
    // substitute value.
    EditRecipe unencodable = initial;
    unencodable.state(ToolID::source)->values["unknown"] = std::numeric_limits<double>::infinity();
    EXPECT_THROW(orvel::recipeFingerprint(unencodable), orvel::JsonEncodeError);
}

TEST(BatchExportReport, EntryRecordsProfilesAndExposureFromTheStart)
{
    struct Case {
        double exposure;
        const char* text;
    };
    // The exposure is recorded as text, and whole numbers keep one decimal: 2 becomes "2.0", not
    // "2".
    for (const Case c : {Case{0, "0.0"}, Case{1.5, "1.5"}, Case{-0.25, "-0.25"}, Case{2, "2.0"}}) {
        EditRecipe recipe = EditRecipe::initial();
        recipe.state(ToolID::source)->values["exposure"] = c.exposure;
        EXPECT_EQ(orvel::reportEntry(recipe).at("sourceExposure"), c.text) << c.exposure;
    }

    EditRecipe recipe = EditRecipe::initial();
    // A disabled tool still has its profile recorded, while a tool missing from the recipe gives
    // an empty string, so the key is present either way.
    recipe.state(ToolID::film)->enabled = false;
    recipe.state(ToolID::film)->options["profileID"] = "kodak-5207";
    recipe.tools.erase("print");
    const auto entry = orvel::reportEntry(recipe);
    EXPECT_EQ(entry.at("filmProfileID"), "kodak-5207");
    EXPECT_EQ(entry.at("printProfileID"), "");
    EXPECT_EQ(entry.at("recipeSHA256"), orvel::recipeFingerprint(recipe));
    // Only the four recipe fields come from here; source, status and destination are added by the
    // caller.
    EXPECT_EQ(entry.size(), 4u);
}

TEST(BatchExportReport, TimestampIsUtcWithDashesForColons)
{
    // 2026-12-25 19:20:29 UTC.
    const auto time = std::chrono::system_clock::time_point(std::chrono::seconds(1798226429)) +
                      std::chrono::milliseconds(900);
    // The extra 900 ms are cut off, not rounded up: 29.9 seconds stays 29.
    EXPECT_EQ(orvel::reportTimestamp(time), "2026-12-25T19-20-29Z");
}

TEST(BatchExportReport, SummaryNamesCancelledOnlyWhenAny)
{
    // The counts are in the order completed, failed, cancelled. A zero for failed is still
    // printed.
    EXPECT_EQ(orvel::endOfRunSummary({12, 0, 0}), "12 exported · 0 failed");
    EXPECT_EQ(orvel::endOfRunSummary({1, 0, 2}), "1 exported · 0 failed · 2 cancelled");
    EXPECT_EQ(orvel::endOfRunSummary({0, 3, 0}), "0 exported · 3 failed");
}

TEST(BatchExportReport, DocumentKeysAreSortedAndIndented)
{
    orvel::BatchReportEntry entry = orvel::reportEntry(EditRecipe::initial());
    entry["source"] = "/photos/a.png";
    entry["status"] = "completed";
    entry["destination"] = "/out/a.tiff";
    const std::string text = orvel::reportDocument("2026-12-25T19-20-29Z", {1, 0, 0}, {entry});
    // The ordered type keeps the keys as they stand in the text; plain nlohmann::json would sort
    // them while parsing and hide a wrong order.
    const auto document = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"cancelled", "completed", "createdAt", "failed", "files"}));
    keys.clear();
    for (const auto& [key, value] : document["files"][0].items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"destination", "filmProfileID", "printProfileID",
                                              "recipeSHA256", "source", "sourceExposure", "status"}));
    EXPECT_EQ(document["completed"], 1);
    EXPECT_NE(text.find("\n  \"cancelled\": 0,\n"), std::string::npos) << text;
}

TEST(BatchExportReport, APathThatIsNotUtf8StillGivesAReport)
{
    // The byte 0xFF never occurs in valid UTF-8. It has to come out as U+FFFD (EF BF BD) instead
    // of making the serialiser throw and losing the whole report.
    orvel::BatchReportEntry entry{{"source", "/photos/\xff.png"}, {"status", "completed"}};
    const auto document = nlohmann::json::parse(orvel::reportDocument("t", {1, 0, 0}, {entry}));
    EXPECT_EQ(document["files"][0]["source"], "/photos/\xEF\xBF\xBD.png");
}

TEST(BatchExportReport, FilesOfOneSecondGetTheirOwnNames)
{
    TempDir dir;
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1798226429));
    const fs::path first = orvel::writeBatchReport(dir.path(), {1, 0, 0}, {});
    // Both calls get the same time, so only the random part can keep the names apart.
    const fs::path a = orvel::writeBatchReport(dir.path(), {1, 0, 0}, {}, now);
    const fs::path b = orvel::writeBatchReport(dir.path(), {2, 0, 0}, {}, now);
    EXPECT_NE(a, b);
    const std::regex name("OrvelLab-export-2026-12-25T19-20-29Z-[0-9A-F]{6}\\.json");
    EXPECT_TRUE(std::regex_match(a.filename().string(), name)) << a;
    EXPECT_TRUE(std::regex_match(b.filename().string(), name)) << b;
    EXPECT_EQ(nlohmann::json::parse(orvel::test::readFile(b))["completed"], 2);
    EXPECT_EQ(nlohmann::json::parse(orvel::test::readFile(first))["files"], nlohmann::json::array());
    // The iterator lists hidden files too, so exactly three entries also shows that no temporary
    // file stays behind.
    EXPECT_EQ(static_cast<int>(std::distance(fs::directory_iterator(dir.path()), {})), 3);

    // A taken name is left alone and the report takes a new random part.
    const std::string taken = "OrvelLab-export-2026-12-25T19-20-29Z-AAAAAA.json";
    orvel::test::writeFile(dir / taken, "someone else's");
    std::vector<std::string> parts = {"AAAAAA", "BBBBBB"};
    // The name part is injected to force a collision: the first try gets AAAAAA, which exists, and
    // the second gets BBBBBB.
    const fs::path moved = orvel::writeBatchReport(dir.path(), {}, {}, now, [&] {
        std::string part = parts.front();
        parts.erase(parts.begin());
        return part;
    });
    EXPECT_EQ(moved, dir / "OrvelLab-export-2026-12-25T19-20-29Z-BBBBBB.json");
    EXPECT_EQ(orvel::test::readFile(dir / taken), "someone else's");
    EXPECT_TRUE(std::regex_match(orvel::reportNamePart(), std::regex("[0-9A-F]{6}")));

    // A folder that is not there fails with the writer's message.
    EXPECT_THROW(orvel::writeBatchReport(dir / "missing", {}, {}), orvel::FileWriteError);
}

} // namespace
