// orvel-render-file as a whole: its command line, its output files and its
// exit statuses.

#include "PhotoFixtures.h"

#include "OrvelVideo/render/sources/PhotoDecoding.h"
#include "bench/render-file/RenderFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sys/stat.h>

namespace orvel {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs the tool inside the test process. The run comes first, because fetching the captured text
// also ends the capture, and GoogleTest allows one capture of each stream at a time, so calls
// cannot be nested.
Outcome runTool(const std::vector<std::string>& arguments)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = renderfile::run(arguments);
    Outcome outcome{status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
    return outcome;
}

// Each test gets a fixture of its own and so a fresh directory, holding a 20 by 12 photograph and
// a recipe with the film tool switched on. Files a test adds go through path(), so they vanish
// with the directory.
class RenderFileTool : public testing::Test {
protected:
    void SetUp() override
    {
        test::writePng(photo(), 20, 12, test::gradientPattern(20, 12), {.bits = 16});
        EditRecipe recipe = EditRecipe::initial();
        recipe.state(ToolID::film)->enabled = true;
        recipe.state(ToolID::film)->options["profileID"] = "chrome200";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before any test hands it to the tool.
        std::ofstream(recipePath()) << nlohmann::json(recipe).dump();
    }
    fs::path photo() const { return dir_.path() / "photo.png"; }
    fs::path recipePath() const { return dir_.path() / "recipe.json"; }
    fs::path path(const char* name) const { return dir_.path() / name; }
    const fs::path& dir_path() const { return dir_.path(); }

private:
    test::TempDir dir_;
};

TEST_F(RenderFileTool, WritesTheResultAndPrintsTheMetricsAsOneJsonLine)
{
    // The limit applies to the longer side: 20 becomes 10, and 12 becomes 12 * 10 / 20 = 6, the
    // size expected below.
    const Outcome photoRun = runTool({photo(), recipePath(), path("out.png"), "--max-dimension", "10"});
    ASSERT_EQ(photoRun.status, 0) << photoRun.err;
    // One newline means one line; parse() then throws if anything but a single JSON value stands
    // on it.
    ASSERT_EQ(std::count(photoRun.out.begin(), photoRun.out.end(), '\n'), 1);
    const nlohmann::json metrics = nlohmann::json::parse(photoRun.out);
    EXPECT_TRUE(metrics.contains("gpu_ms"));
    EXPECT_TRUE(metrics.contains("prepare_cpu_ms"));
    const StoredPhoto png = decodePng(path("out.png"));
    EXPECT_EQ(png.properties.depth, 16);
    EXPECT_EQ(png.pixels.width(), 10);
    EXPECT_EQ(png.pixels.height(), 6);

    // A frame: its size, float TIFF out, the video path's metrics.
    const Outcome videoRun = runTool({photo(), recipePath(), path("frame.tif"), "--video"});
    ASSERT_EQ(videoRun.status, 0) << videoRun.err;
    EXPECT_TRUE(nlohmann::json::parse(videoRun.out).contains("through_grain_cpu_ms"));
    const StoredPhoto tiff = decodeTiff(path("frame.tif"));
    EXPECT_TRUE(tiff.properties.isFloat);
    // No limit was given on this run, so the width stays at the photograph's 20.
    EXPECT_EQ(tiff.pixels.width(), 20);
}

TEST_F(RenderFileTool, RefusesBadCommandLinesAndReportsTheEnginesMessage)
{
    // The message is a part of the expected error text, not the whole. An empty one is found in
    // any text, so a row with "" checks the status alone.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    // Size 2 needs 2 * 2 * 2 = 8 rows, with red changing fastest. Each corner maps to itself, so
    // this table is the identity.
    const fs::path cube = path("table.cube");
    std::ofstream(cube) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    EditRecipe unknown = EditRecipe::initial();
    unknown.state(ToolID::film)->enabled = true;
    unknown.state(ToolID::film)->options["profileID"] = "somewhere-else";
    std::ofstream(path("unknown.json")) << nlohmann::json(unknown).dump();

    // Status 2 stands for a command line that is refused, 1 for a failure while doing the work.
    // The spaced and signed numbers are forms that strtol would accept, and the twenty-digit one
    // does not fit in 64 bits. The last row reuses the recipe that fails just before it: with
    // --normal its unknown film profile no longer stops the run.
    const std::vector<Case> cases = {
        {{photo(), recipePath()}, 2, "INPUT, RECIPE.json and OUTPUT are needed"},
        {{photo(), recipePath(), path("out.jpg")}, 2, "OUTPUT must end in .png"},
        {{photo(), recipePath(), path("out.png"), "--max-dimension", "0"}, 2, "positive whole number"},
        {{photo(), recipePath(), path("out.png"), "--max-dimension", " 10"}, 2, "positive whole number"},
        {{photo(), recipePath(), path("out.png"), "--max-dimension", "+10"}, 2, "positive whole number"},
        {{photo(), recipePath(), path("out.png"), "--max-dimension", "10 "}, 2, "positive whole number"},
        {{photo(), recipePath(), path("out.png"), "--max-dimension", "99999999999999999999"},
         2,
         "positive whole number"},
        {{photo(), recipePath(), path("out.png"), "--over", cube}, 2, "--under and --over need --normal"},
        {{photo(), recipePath(), path("out.png"), "--sharpen"}, 2, "unknown option --sharpen"},
        {{path("missing.png"), recipePath(), path("out.png")}, 1, "Cannot open this photograph"},
        {{photo(), path("unknown.json"), path("out.png")},
         1,
         "The selected film profile is unavailable. Import its profile package again."},
        {{photo(), path("unknown.json"), path("out.png"), "--normal", cube}, 0, ""},
    };
    for (const Case& c : cases) {
        // The checks are EXPECTs, so one failing row does not hide the rows after it.
        const Outcome outcome = runTool(c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.message << ": " << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    }
}

TEST_F(RenderFileTool, OutputAppearsWholeOrNotAtAll)
{
    // A recipe that is a FIFO is refused at once, and nothing is written.
    ASSERT_EQ(::mkfifo(path("fifo.json").c_str(), 0600), 0);
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test
    // instead of failing it.
    const Outcome refused = runTool({photo(), path("fifo.json"), path("out.png")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("it is not a regular file"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(path("out.png")));

    // The output replaces an earlier one in one step, through a temporary
    // file that does not stay behind.
    std::ofstream(path("out.png")) << "an earlier result";
    const Outcome written = runTool({photo(), recipePath(), path("out.png")});
    EXPECT_EQ(written.status, 0) << written.err;
    // The old content was plain text, so decoding a picture 20 wide proves that it was replaced.
    EXPECT_EQ(decodePng(path("out.png")).pixels.width(), 20);
    for (const auto& entry : fs::directory_iterator(dir_path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".orvel-tmp-")) << entry.path();
}

} // namespace
} // namespace orvel
