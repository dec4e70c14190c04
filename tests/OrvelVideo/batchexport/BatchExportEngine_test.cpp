// A real run through the render engine over three small photographs.
#include "tests/OrvelVideo/batchexport/BatchExportTestSupport.h"

#include "OrvelVideo/render/sources/RenderSource.h"
#include "tests/support/PngFixture.h"

#include <nlohmann/json.hpp>

using orvel::BatchExportModel;
using orvel::EditRecipe;
using orvel::ExportSettings;
using orvel::test::TempDir;
using Status = orvel::ExportJob::Status;
namespace fs = std::filesystem;

namespace {

// Writes a PNG whose red grows to the right and green downwards; at width 40 the last column has
// red 39 x 255 / 40 = 248. The pixel function may capture by reference because the image is
// encoded before this function returns.
fs::path photograph(const fs::path& folder, const std::string& name, std::uint32_t width,
                    std::uint32_t height)
{
    orvel::test::PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.pixel = [&](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint16_t, 4>{std::uint16_t(x * 255 / width), std::uint16_t(y * 255 / height),
                                            90, 0};
    };
    fs::create_directories(folder);
    orvel::test::writeFile(folder / name, orvel::test::pngBytes(spec));
    return folder / name;
}

TEST(BatchExportEngine, ExportsThreePhotographsWithTheirReport)
{
    TempDir dir;
    const std::vector<fs::path> sources = {photograph(dir / "src", "a.png", 40, 30),
                                           photograph(dir / "src", "b.png", 24, 36),
                                           photograph(dir / "src", "c.png", 32, 32)};
    const std::pair<std::int64_t, std::int64_t> sizes[] = {{40, 30}, {24, 36}, {32, 32}};
    // None of these nested folders exist yet, so the run has to create them.
    const fs::path out = dir / "exports" / "not" / "yet";
    BatchExportModel model;
    model.start(sources, EditRecipe::initial(), std::nullopt, std::nullopt, ExportSettings{}, out);
    // start() returns while the jobs are still running, so events are processed until the model
    // reports the end. The assertion stops the test if that does not happen, as the checks below
    // need finished jobs.
    ASSERT_TRUE(orvel::test::processUntil([&] { return !model.isRunning(); }));

    EXPECT_EQ(model.summary(), "3 exported · 0 failed");
    EXPECT_EQ(model.destination(), out);
    ASSERT_EQ(model.jobs().size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& job = model.jobs()[k];
        ASSERT_EQ(job.status, Status::completed) << job.message;
        // Default settings write TIFF under the source's base name, so a.png becomes a.tiff.
        const fs::path expected = out / (sources[k].stem().string() + ".tiff");
        EXPECT_EQ(job.destination, expected);
        EXPECT_EQ(job.message, expected.filename().string());
        // Opening the result again proves that it is a readable image of the source's size, not
        // merely a file with the right name.
        const orvel::RenderSource written = orvel::RenderSource::open(expected);
        EXPECT_EQ(written.width, sizes[k].first);
        EXPECT_EQ(written.height, sizes[k].second);
    }
    EXPECT_TRUE(orvel::test::hiddenTemporaries(out).empty());

    ASSERT_TRUE(model.reportURL());
    const std::string text = orvel::test::readFile(*model.reportURL());
    // Parsed as ordered_json, which keeps the keys as they stand in the text. The plain json type
    // sorts them itself and would make the order check below pass for any report.
    const auto report = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : report.items())
        keys.push_back(key);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(report["completed"], 3);
    EXPECT_EQ(report["failed"], 0);
    EXPECT_EQ(report["cancelled"], 0);
    // The prefix has 16 characters, so offset 37 leaves 20 for the creation time and one for the
    // dash. The six characters after it are taken from the name itself and may be anything; the
    // rest of the name must match the report.
    EXPECT_EQ(model.reportURL()->filename().string(),
              "OrvelLab-export-" + report["createdAt"].get<std::string>() + "-" +
                  model.reportURL()->filename().string().substr(37, 6) + ".json");
    ASSERT_EQ(report["files"].size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& entry = report["files"][k];
        EXPECT_EQ(entry["status"], "completed");
        EXPECT_EQ(entry["destination"], model.jobs()[k].destination->string());
        EXPECT_FALSE(entry.contains("error"));
        EXPECT_EQ(entry["source"], sources[k].string());
        // The run was started with the initial recipe and no profile, so each entry must carry
        // that recipe's fingerprint and the id "original". The exposure is stored as text, not as
        // a number.
        EXPECT_EQ(entry["recipeSHA256"], orvel::recipeFingerprint(EditRecipe::initial()));
        EXPECT_EQ(entry["filmProfileID"], "original");
        EXPECT_EQ(entry["sourceExposure"], "0.0");
    }
}

} // namespace
