// Runs with a scripted exporter: failures per photograph and of the whole
// run, cancelling, the report, late job changes and quitting during a run.
#include "tests/OrvelVideo/batchexport/BatchExportTestSupport.h"
#include "tests/support/ThreadState.h"

#include "OrvelCore/app/AppPersistenceDelegate.h"
#include "OrvelCore/support/Errors.h"

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>

using orvel::BatchExportModel;
using orvel::BatchExportModelAccess;
using orvel::EditRecipe;
using orvel::ExportJob;
using orvel::ExportSettings;
using orvel::test::FakeScript;
using orvel::test::Gate;
using orvel::test::hiddenTemporaries;
using orvel::test::processUntil;
using orvel::test::readFile;
using orvel::test::reportsIn;
using orvel::test::sourceFiles;
using orvel::test::TempDir;
using orvel::test::waitForEnd;
using orvel::test::writeFile;
using Status = orvel::ExportJob::Status;
namespace fs = std::filesystem;

namespace {

std::vector<Status> statuses(const BatchExportModel& model)
{
    std::vector<Status> out;
    for (const auto& job : model.jobs())
        out.push_back(job.status);
    return out;
}

nlohmann::json onlyReport(const fs::path& folder)
{
    const auto reports = reportsIn(folder);
    if (reports.size() != 1) {
        ADD_FAILURE() << reports.size() << " reports in " << folder;
        return {};
    }
    return nlohmann::json::parse(readFile(reports.front()));
}

struct Fixture {
    TempDir dir;
    std::shared_ptr<FakeScript> script = std::make_shared<FakeScript>();
    BatchExportModel model;
    fs::path out = dir / "out";

    explicit Fixture(orvel::BatchExporterFactory factory = nullptr)
        : model(factory ? std::move(factory) : orvel::test::fakeFactory(script))
    {
    }

    void start(const std::vector<std::string>& names, ExportSettings settings = {})
    {
        model.start(sourceFiles(dir / "src", names), EditRecipe::initial(), std::nullopt, std::nullopt,
                    settings, out);
    }
};

TEST(BatchExportRun, AFailingPhotographIsReportedAndTheOthersAreWritten)
{
    Fixture f;
    f.script->onOpen = [](const fs::path& source) {
        if (source.filename() == "b.png")
            throw orvel::RenderError("Cannot open this photograph.");
    };
    f.start({"a.png", "b.png", "c.png"});
    ASSERT_TRUE(waitForEnd(f.model));

    EXPECT_EQ(f.model.summary(), "2 exported · 1 failed");
    EXPECT_EQ(statuses(f.model), (std::vector{Status::completed, Status::failed, Status::completed}));
    const auto& jobs = f.model.jobs();
    EXPECT_EQ(jobs[0].destination, f.out / "a.tiff");
    EXPECT_EQ(jobs[0].message, "a.tiff");
    EXPECT_EQ(jobs[1].message, "Cannot open this photograph.");
    EXPECT_FALSE(jobs[1].destination);
    EXPECT_EQ(readFile(f.out / "c.tiff"), "pixels of c.png");
    EXPECT_FALSE(fs::exists(f.out / "b.tiff"));
    EXPECT_DOUBLE_EQ(f.model.progress(), 1.0);

    const nlohmann::json report = onlyReport(f.out);
    ASSERT_TRUE(f.model.reportURL());
    EXPECT_EQ(reportsIn(f.out).front(), *f.model.reportURL());
    EXPECT_EQ(report["completed"], 2);
    EXPECT_EQ(report["failed"], 1);
    EXPECT_EQ(report["cancelled"], 0);
    const auto& files = report["files"];
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[1]["status"], "failed");
    EXPECT_EQ(files[1]["error"], "Cannot open this photograph.");
    EXPECT_FALSE(files[1].contains("destination"));
    EXPECT_EQ(files[2]["destination"], (f.out / "c.tiff").string());
    EXPECT_FALSE(files[2].contains("error"));
    EXPECT_TRUE(hiddenTemporaries(f.out).empty());
}

TEST(BatchExportRun, AWriteThatFailsHalfWayLeavesNoFile)
{
    Fixture f;
    f.script->onWrite = [](const fs::path& source, const fs::path& file) {
        if (source.filename() == "a.png") {
            writeFile(file, "half a picture");
            throw orvel::RenderError(
                "The export could not be written. Check destination permissions and free space.");
        }
    };
    f.start({"a.png", "b.png"});
    ASSERT_TRUE(waitForEnd(f.model));
    EXPECT_EQ(f.model.summary(), "1 exported · 1 failed");
    EXPECT_EQ(f.model.jobs()[0].message,
              "The export could not be written. Check destination permissions and free space.");
    EXPECT_FALSE(fs::exists(f.out / "a.tiff"));
    // The next photograph still gets its own name.
    EXPECT_EQ(f.model.jobs()[1].destination, f.out / "b.tiff");
    EXPECT_TRUE(hiddenTemporaries(f.out).empty());
}

TEST(BatchExportRun, AFileAppearingAtTheNameIsNeverReplaced)
{
    Fixture f;
    // Someone else writes the chosen name while the photograph renders.
    f.script->onWrite = [&](const fs::path&, const fs::path&) {
        writeFile(f.out / "a.tiff", "someone else's");
    };
    f.start({"a.png"});
    ASSERT_TRUE(waitForEnd(f.model));
    EXPECT_EQ(f.model.jobs()[0].status, Status::failed);
    EXPECT_EQ(f.model.jobs()[0].message, "File exists");
    EXPECT_EQ(readFile(f.out / "a.tiff"), "someone else's");
    EXPECT_EQ(f.model.summary(), "0 exported · 1 failed");
    EXPECT_TRUE(hiddenTemporaries(f.out).empty());
}

TEST(BatchExportRun, ExportingIntoTheSourceFolderNeverTouchesTheSource)
{
    Fixture f;
    const auto sources = sourceFiles(f.dir / "src", {"IMG_7.tiff"});
    f.model.start(sources, EditRecipe::initial(), std::nullopt, std::nullopt, ExportSettings{},
                  f.dir / "src");
    ASSERT_TRUE(waitForEnd(f.model));
    EXPECT_EQ(readFile(sources[0]), "source IMG_7.tiff");
    EXPECT_EQ(f.model.jobs()[0].destination, f.dir / "src" / "IMG_7_1.tiff");
    EXPECT_EQ(readFile(f.dir / "src" / "IMG_7_1.tiff"), "pixels of IMG_7.tiff");
}

TEST(BatchExportRun, CancellingWhileTheFirstRendersFinishesItAndCancelsTheRest)
{
    Fixture f;
    Gate gate;
    f.script->onRender = [&](const fs::path&) { gate.pass(); };
    f.start({"a.png", "b.png", "c.png"});
    ASSERT_TRUE(processUntil([&] { return f.model.jobs()[0].status == Status::rendering; }));
    EXPECT_EQ(f.model.summary(), "Exporting 1 of 3 · a.png");
    EXPECT_EQ(f.model.jobs()[0].message, "Rendering full resolution");

    f.model.cancel();
    EXPECT_TRUE(f.model.cancelRequested());
    EXPECT_EQ(f.model.summary(), "Finishing the current photograph…");
    gate.open();
    ASSERT_TRUE(waitForEnd(f.model));

    EXPECT_EQ(f.model.summary(), "1 exported · 0 failed · 2 cancelled");
    EXPECT_EQ(statuses(f.model), (std::vector{Status::completed, Status::cancelled, Status::cancelled}));
    EXPECT_EQ(f.model.jobs()[2].message, "Cancelled before processing");
    EXPECT_TRUE(fs::exists(f.out / "a.tiff"));
    EXPECT_FALSE(fs::exists(f.out / "b.tiff"));
    EXPECT_TRUE(f.model.cancelRequested());
    // Every job is finished, but only the first was worked on.
    EXPECT_EQ(f.model.finishedCount(), 3);
    EXPECT_DOUBLE_EQ(f.model.progress(), 1.0);
    EXPECT_EQ(f.model.processedCount(), 1);
    EXPECT_DOUBLE_EQ(f.model.processedProgress(), 1.0 / 3.0);

    const nlohmann::json report = onlyReport(f.out);
    EXPECT_EQ(report["cancelled"], 2);
    EXPECT_EQ(report["files"][1]["status"], "cancelled");
    EXPECT_FALSE(report["files"][1].contains("destination"));
    EXPECT_FALSE(report["files"][1].contains("error"));
    EXPECT_EQ(report["files"][1]["source"], (f.dir / "src" / "b.png").string());
    EXPECT_TRUE(hiddenTemporaries(f.out).empty());
    // The photograph opened ahead for b went without being rendered.
    EXPECT_EQ(f.script->photographs, 0);
    EXPECT_EQ(f.script->pictures, 0);

    // The next start clears the request.
    f.start({"d.png"});
    EXPECT_FALSE(f.model.cancelRequested());
    ASSERT_TRUE(waitForEnd(f.model));
    EXPECT_EQ(f.model.summary(), "1 exported · 0 failed");
}

// Holds a run with all three stages at work: a.png being written, b.png
// rendering and c.png opened for the renderer.
struct ThreeStagesBusy {
    Gate writeA;
    Gate renderB;
    std::atomic<bool> writingA{false};
    std::atomic<bool> renderingB{false};
    std::atomic<bool> openedC{false};

    explicit ThreeStagesBusy(Fixture& f)
    {
        f.script->onOpen = [this](const fs::path& source) {
            if (source.filename() == "c.png")
                openedC = true;
        };
        f.script->onRender = [this](const fs::path& source) {
            if (source.filename() == "b.png") {
                renderingB = true;
                renderB.pass();
            }
        };
        f.script->onWrite = [this](const fs::path& source, const fs::path&) {
            if (source.filename() == "a.png") {
                writingA = true;
                writeA.pass();
            }
        };
    }
    bool reached(const BatchExportModel& model) const
    {
        return writingA && renderingB && openedC && model.jobs()[1].status == Status::rendering;
    }
    void release()
    {
        renderB.open();
        writeA.open();
    }
};

TEST(BatchExportRun, WhileOnePhotographRendersTheNextOpensAndTheLastIsWritten)
{
    Fixture f;
    ThreeStagesBusy busy(f);
    f.start({"a.png", "b.png", "c.png", "d.png", "e.png"});
    ASSERT_TRUE(processUntil([&] { return busy.reached(f.model); }));
    EXPECT_EQ(f.model.summary(), "Exporting 2 of 5 · b.png");
    // a is still rendering as far as the panel is concerned until it is
    // written; the others wait.
    EXPECT_EQ(statuses(f.model), (std::vector{Status::rendering, Status::rendering, Status::waiting,
                                              Status::waiting, Status::waiting}));
    busy.release();
    ASSERT_TRUE(waitForEnd(f.model));
    EXPECT_EQ(f.model.summary(), "5 exported · 0 failed");
    for (const char* name : {"a", "b", "c", "d", "e"})
        EXPECT_EQ(readFile(f.out / (std::string(name) + ".tiff")), std::string("pixels of ") + name + ".png");
    // One photograph rendering and one opened for it, one picture being
    // written and one rendered for it: never more.
    EXPECT_LE(f.script->mostPhotographs, 2);
    EXPECT_LE(f.script->mostPictures, 2);
    EXPECT_EQ(f.script->photographs, 0);
    EXPECT_EQ(f.script->pictures, 0);
}

TEST(BatchExportRun, CancellingFinishesThePhotographsRenderingAndBeingWritten)
{
    Fixture f;
    ThreeStagesBusy busy(f);
    f.start({"a.png", "b.png", "c.png", "d.png"});
    ASSERT_TRUE(processUntil([&] { return busy.reached(f.model); }));
    f.model.cancel();
    busy.release();
    ASSERT_TRUE(waitForEnd(f.model));
    EXPECT_EQ(f.model.summary(), "2 exported · 0 failed · 2 cancelled");
    EXPECT_EQ(statuses(f.model),
              (std::vector{Status::completed, Status::completed, Status::cancelled, Status::cancelled}));
    EXPECT_TRUE(fs::exists(f.out / "b.tiff"));
    EXPECT_FALSE(fs::exists(f.out / "c.tiff")) << "opened ahead, never rendered";
    EXPECT_EQ(onlyReport(f.out)["cancelled"], 2);
    EXPECT_EQ(f.script->photographs, 0);
    EXPECT_TRUE(hiddenTemporaries(f.out).empty());
}

// A photograph that fails in any of the three stages ends failed with the
// stage's message; the photographs around it are written.
TEST(BatchExportRun, AFailureInAnyStageEndsOnlyItsPhotograph)
{
    const struct {
        const char* stage;
        const char* message;
    } cases[] = {
        {"open", "Cannot open this photograph."},
        {"render", "The photograph could not be rendered."},
        {"write", "The export could not be written. Check destination permissions and free space."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        Fixture f;
        const std::string stage = c.stage;
        const auto failB = [&](const fs::path& source) {
            if (source.filename() == "b.png")
                throw orvel::RenderError(c.message);
        };
        if (stage == "open")
            f.script->onOpen = failB;
        else if (stage == "render")
            f.script->onRender = failB;
        else
            f.script->onWrite = [&](const fs::path& source, const fs::path&) { failB(source); };
        f.start({"a.png", "b.png", "c.png"});
        ASSERT_TRUE(waitForEnd(f.model));
        EXPECT_EQ(f.model.summary(), "2 exported · 1 failed");
        EXPECT_EQ(statuses(f.model), (std::vector{Status::completed, Status::failed, Status::completed}));
        EXPECT_EQ(f.model.jobs()[1].message, c.message);
        EXPECT_FALSE(f.model.jobs()[1].destination);
        EXPECT_EQ(onlyReport(f.out)["files"][1]["error"], c.message);
        EXPECT_FALSE(fs::exists(f.out / "b.tiff"));
        EXPECT_EQ(readFile(f.out / "c.tiff"), "pixels of c.png");
        EXPECT_EQ(f.script->photographs, 0);
        EXPECT_EQ(f.script->pictures, 0);
        EXPECT_TRUE(hiddenTemporaries(f.out).empty());
    }
}

// Where `event` stands in the log; the log's size when it is not there.
std::size_t positionOf(const std::vector<std::string>& log, const std::string& event)
{
    return std::size_t(std::find(log.begin(), log.end(), event) - log.begin());
}

// Eight photographs with the writer held at the second: the renderer and
// the opener go on only as far as their one photograph ahead. Afterwards
// every stage has taken the photographs in order, no stage ran further
// ahead than that at any time, the jobs finished in order and the report
// lists them in order.
TEST(BatchExportRun, EachStageTakesThePhotographsInOrderAndRunsNoFurtherAhead)
{
    Fixture f;
    Gate writeB;
    f.script->onWrite = [&](const fs::path& source, const fs::path&) {
        if (source.filename() == "p1.png")
            writeB.pass();
    };
    // Every job change as the panel sees it, and the progress lines.
    std::vector<std::vector<Status>> seen;
    std::vector<std::string> lines;
    QObject::connect(&f.model, &BatchExportModel::jobsChanged, [&] {
        if (seen.empty() || seen.back() != statuses(f.model))
            seen.push_back(statuses(f.model));
    });
    QObject::connect(&f.model, &BatchExportModel::summaryChanged, [&] { lines.push_back(f.model.summary()); });
    std::vector<std::string> names;
    for (int k = 0; k < 8; ++k)
        names.push_back("p" + std::to_string(k) + ".png");
    f.start(names);

    // p1 being written, p2 rendered for the writer, p3 opened for the
    // renderer: nothing more can start until p1 is written.
    const auto has = [&](const std::string& event) {
        const auto log = f.script->log();
        return positionOf(log, event) < log.size();
    };
    ASSERT_TRUE(processUntil([&] { return has("write p1.png") && has("rendered p2.png") && has("opened p3.png"); }));
    for (const char* early : {"render p3.png", "open p4.png", "write p2.png"})
        EXPECT_FALSE(has(early)) << early << " while p1.png is being written";
    writeB.open();
    ASSERT_TRUE(waitForEnd(f.model));
    EXPECT_EQ(f.model.summary(), "8 exported · 0 failed");

    const auto log = f.script->log();
    ASSERT_EQ(log.size(), 6u * names.size());
    const auto at = [&](const char* step, int k) {
        return positionOf(log, std::string(step) + " p" + std::to_string(k) + ".png");
    };
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(names[k]);
        // Each photograph through the three steps in turn.
        const char* const steps[] = {"open", "opened", "render", "rendered", "write", "written"};
        for (int s = 1; s < 6; ++s)
            EXPECT_LT(at(steps[s - 1], k), at(steps[s], k)) << steps[s];
        // Each stage one photograph at a time, in order.
        if (k > 0) {
            EXPECT_LT(at("opened", k - 1), at("open", k));
            EXPECT_LT(at("rendered", k - 1), at("render", k));
            EXPECT_LT(at("written", k - 1), at("write", k));
        }
        // A photograph is rendered only once the writer has taken the one
        // before it (so the one before that is written), and opened only
        // once the renderer is free of the one two before it.
        if (k >= 2) {
            EXPECT_LT(at("written", k - 2), at("render", k));
        }
        if (k >= 3) {
            EXPECT_LT(at("written", k - 3), at("open", k));
        }
    }
    EXPECT_LE(f.script->mostPhotographs, 2);
    EXPECT_LE(f.script->mostPictures, 2);

    // The jobs: each waiting, then rendering, then completed, and completed
    // in order (those done are always the first ones).
    ASSERT_FALSE(seen.empty());
    for (const auto& statesNow : seen) {
        const auto firstNotDone = std::find_if(statesNow.begin(), statesNow.end(),
                                               [](Status s) { return s != Status::completed; });
        EXPECT_TRUE(std::none_of(firstNotDone, statesNow.end(), [](Status s) { return s == Status::completed; }));
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
        std::vector<Status> path;
        for (const auto& statesNow : seen)
            if (path.empty() || path.back() != statesNow[k])
                path.push_back(statesNow[k]);
        EXPECT_EQ(path, (std::vector{Status::waiting, Status::rendering, Status::completed})) << names[k];
    }
    // The progress lines count up.
    std::vector<std::string> progress;
    for (const auto& line : lines)
        if (line.rfind("Exporting ", 0) == 0 && (progress.empty() || progress.back() != line))
            progress.push_back(line);
    std::vector<std::string> expected;
    for (std::size_t k = 0; k < names.size(); ++k)
        expected.push_back("Exporting " + std::to_string(k + 1) + " of 8 · " + names[k]);
    EXPECT_EQ(progress, expected);

    const auto files = onlyReport(f.out)["files"];
    ASSERT_EQ(files.size(), names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
        EXPECT_EQ(files[k]["source"], (f.dir / "src" / names[k]).string());
        EXPECT_EQ(files[k]["destination"], (f.out / ("p" + std::to_string(k) + ".tiff")).string());
        EXPECT_EQ(readFile(f.out / ("p" + std::to_string(k) + ".tiff")), "pixels of " + names[k]);
    }
}

TEST(BatchExportRun, CancelWithoutARunChangesNothing)
{
    Fixture f;
    std::vector<std::string> signalled;
    QObject::connect(&f.model, &BatchExportModel::summaryChanged, [&] { signalled.push_back("summary"); });
    QObject::connect(&f.model, &BatchExportModel::cancelRequestedChanged,
                     [&] { signalled.push_back("cancel"); });
    f.model.cancel();
    EXPECT_FALSE(f.model.cancelRequested());
    EXPECT_EQ(f.model.summary(), "");

    f.start({"a.png"});
    ASSERT_TRUE(waitForEnd(f.model));
    signalled.clear();
    f.model.cancel();
    EXPECT_FALSE(f.model.cancelRequested());
    EXPECT_EQ(f.model.summary(), "1 exported · 0 failed");
    EXPECT_TRUE(signalled.empty());
    // Nor does it reach the next run.
    f.start({"b.png"});
    ASSERT_TRUE(waitForEnd(f.model));
    EXPECT_EQ(f.model.jobs()[0].status, Status::completed);
}

struct RunFailure {
    const char* name;
    // Prepares the fixture; returns the summary the run must end with (empty
    // when the report's writer names it).
    std::function<std::string(Fixture&)> arrange;
    // Jobs that had finished before the failure keep their state.
    std::vector<Status> after;
    orvel::BatchExporterFactory factory = nullptr;
};

const RunFailure runFailures[] = {
    {"AFileWhereTheDestinationFolderMustBe",
     [](Fixture& f) {
         writeFile(f.dir / "blocker", "a file");
         f.out = f.dir / "blocker" / "out";
         return std::string("Not a directory");
     },
     {Status::failed, Status::failed}},
    {"AFileAtTheDestinationItself",
     [](Fixture& f) {
         writeFile(f.out, "a file");
         return std::string("Not a directory");
     },
     {Status::failed, Status::failed}},
    {"AnEngineThatCannotBeMade",
     [](Fixture&) { return std::string("An OpenCL device is required."); },
     {Status::failed, Status::failed},
     []() -> std::unique_ptr<orvel::BatchPhotoExporter> {
         throw orvel::RenderError("An OpenCL device is required.");
     }},
    {"AReportThatCannotBeWritten",
     [](Fixture& f) {
         // While the last photograph is written, the destination is moved
         // away and a file takes its place: the photographs already written
         // stay where they went.
         f.script->onWrite = [&f](const fs::path& source, const fs::path&) {
             if (source.filename() == "b.png") {
                 fs::rename(f.out, f.dir / "moved");
                 writeFile(f.out, "a file");
                 throw orvel::RenderError("Cannot write this photograph.");
             }
         };
         return std::string();
     },
     {Status::completed, Status::failed}},
};

class BatchExportRunFailure : public testing::TestWithParam<RunFailure> {};

TEST_P(BatchExportRunFailure, EndsTheRunWithItsMessage)
{
    Fixture f(GetParam().factory);
    const std::string message = GetParam().arrange(f);
    f.start({"a.png", "b.png"});
    ASSERT_TRUE(waitForEnd(f.model));
    EXPECT_EQ(statuses(f.model), GetParam().after);
    EXPECT_FALSE(f.model.reportURL());
    if (message.empty()) {
        // The writer's own message, naming the report file.
        EXPECT_NE(f.model.summary().find("OrvelLab-export-"), std::string::npos) << f.model.summary();
        EXPECT_NE(f.model.summary().find("Not a directory"), std::string::npos) << f.model.summary();
        EXPECT_EQ(f.model.jobs()[0].destination, f.out / "a.tiff");
        EXPECT_TRUE(fs::exists(f.dir / "moved" / "a.tiff"));
        EXPECT_TRUE(hiddenTemporaries(f.dir / "moved").empty());
        return;
    }
    EXPECT_EQ(f.model.summary(), message);
    for (const auto& job : f.model.jobs())
        EXPECT_EQ(job.message, message);
    EXPECT_EQ(reportsIn(f.dir.path()).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(BatchExport, BatchExportRunFailure, testing::ValuesIn(runFailures),
                         [](const testing::TestParamInfo<RunFailure>& info) { return info.param.name; });

TEST(BatchExportRun, WithoutProcessingInformationNoReportIsWritten)
{
    Fixture f;
    ExportSettings settings;
    settings.processingInfo = false;
    f.start({"a.png"}, settings);
    ASSERT_TRUE(waitForEnd(f.model));
    EXPECT_EQ(f.model.summary(), "1 exported · 0 failed");
    EXPECT_FALSE(f.model.reportURL());
    EXPECT_TRUE(reportsIn(f.out).empty());
}

TEST(BatchExportRun, TwoRunsInOneSecondWriteTwoReports)
{
    Fixture f;
    f.start({"a.png"});
    ASSERT_TRUE(waitForEnd(f.model));
    const auto first = f.model.reportURL();
    f.start({"b.png"});
    ASSERT_TRUE(waitForEnd(f.model));
    ASSERT_TRUE(first && f.model.reportURL());
    EXPECT_NE(*first, *f.model.reportURL());
    EXPECT_EQ(reportsIn(f.out).size(), 2u);
}

TEST(BatchExportRun, LateUnknownAndFinishedJobChangesAreIgnored)
{
    Fixture f;
    Gate gate;
    EXPECT_DOUBLE_EQ(f.model.progress(), 0.0);
    f.script->onOpen = [](const fs::path& source) {
        if (source.filename() == "b.png")
            throw orvel::RenderError("Cannot open this photograph.");
    };
    f.script->onWrite = [&](const fs::path& source, const fs::path&) {
        if (source.filename() == "c.png")
            gate.pass();
    };
    f.start({"a.png", "b.png", "c.png", "d.png"});
    EXPECT_DOUBLE_EQ(f.model.progress(), 0.0);
    // c waits to be written, so a, written before it, has finished too.
    ASSERT_TRUE(processUntil([&] {
        return f.model.jobs()[2].status == Status::rendering && f.model.jobs()[0].status == Status::completed;
    }));
    // Two of four finished, one of them failed.
    EXPECT_EQ(f.model.finishedCount(), 2);
    EXPECT_EQ(f.model.completedCount(), 1);
    EXPECT_DOUBLE_EQ(f.model.progress(), 0.5);

    const auto during = f.model.jobs();
    BatchExportModelAccess::update(f.model, orvel::Uuid::random(), Status::failed, std::nullopt, "x");
    BatchExportModelAccess::update(f.model, during[0].id, Status::rendering, std::nullopt, "again");
    BatchExportModelAccess::update(f.model, during[1].id, Status::completed, f.out / "x", "x");
    EXPECT_EQ(f.model.jobs(), during);

    // A change of a job that has not finished lands, destination and all ...
    BatchExportModelAccess::update(f.model, during[3].id, Status::rendering, std::nullopt, "early");
    EXPECT_EQ(f.model.jobs()[3].message, "early");

    gate.open();
    ASSERT_TRUE(waitForEnd(f.model));
    EXPECT_EQ(f.model.summary(), "3 exported · 1 failed");
    // ... and after the run has ended nothing does.
    const auto after = f.model.jobs();
    BatchExportModelAccess::update(f.model, after[3].id, Status::failed, std::nullopt, "late");
    EXPECT_EQ(f.model.jobs(), after);
}

TEST(BatchExportRun, PublishedChangesAreSignalled)
{
    Fixture f;
    std::map<std::string, int> counts;
    for (auto [name, signal] : std::initializer_list<std::pair<std::string, void (BatchExportModel::*)()>>{
             {"jobs", &BatchExportModel::jobsChanged},
             {"running", &BatchExportModel::isRunningChanged},
             {"destination", &BatchExportModel::destinationChanged},
             {"report", &BatchExportModel::reportURLChanged},
             {"summary", &BatchExportModel::summaryChanged}})
        QObject::connect(&f.model, signal, [&counts, name = name] { ++counts[name]; });
    f.start({"a.png"});
    EXPECT_EQ(counts["running"], 1);
    EXPECT_EQ(counts["destination"], 1);
    ASSERT_TRUE(waitForEnd(f.model));
    EXPECT_EQ(counts["running"], 2);
    EXPECT_EQ(counts["report"], 1);
    // Start, rendering, completed and the end.
    EXPECT_GE(counts["jobs"], 4);
    EXPECT_GE(counts["summary"], 3);
}

// Quitting: the shell's termination flush asks the model to cancel and
// reports back once the run has ended.
TEST(BatchExportQuit, TheTerminationFlushCancelsAndWaitsForThePhotographInHand)
{
    Fixture f;
    Gate gate;
    f.script->onRender = [&](const fs::path&) { gate.pass(); };
    f.start({"a.png", "b.png", "c.png"});
    ASSERT_TRUE(processUntil([&] { return f.model.jobs()[0].status == Status::rendering; }));

    // As the shell installs it.
    orvel::AppPersistenceDelegate delegate;
    delegate.flush = [&f](orvel::AppPersistenceDelegate::Completion done) { f.model.cancelAndWait(done); };
    std::promise<orvel::FlushOutcome> reply;
    EXPECT_EQ(
        delegate.applicationShouldTerminate([&](orvel::FlushOutcome outcome) { reply.set_value(outcome); }),
        orvel::TerminateReply::later);
    EXPECT_TRUE(f.model.cancelRequested());
    auto replied = reply.get_future();
    // The photograph in hand holds the reply back.
    gate.waitForArrival();
    EXPECT_EQ(replied.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    gate.open();
    EXPECT_EQ(replied.get(), orvel::FlushOutcome::finished);

    // By the reply the photograph in hand and the report are in place.
    EXPECT_TRUE(fs::exists(f.out / "a.tiff"));
    EXPECT_FALSE(fs::exists(f.out / "b.tiff"));
    EXPECT_EQ(onlyReport(f.out)["cancelled"], 2);
    EXPECT_TRUE(hiddenTemporaries(f.out).empty());
}

TEST(BatchExportQuit, WithoutARunTheFlushReportsAtOnceAndChangesNothing)
{
    Fixture f;
    std::promise<void> done;
    f.model.cancelAndWait([&] { done.set_value(); });
    done.get_future().wait();
    EXPECT_FALSE(f.model.cancelRequested());
    EXPECT_EQ(f.model.summary(), "");
}

TEST(BatchExportQuit, DestroyingTheModelCancelsAndWaitsForTheRun)
{
    TempDir dir;
    auto script = std::make_shared<FakeScript>();
    Gate gate;
    std::atomic<bool> rendering{false};
    script->onRender = [&](const fs::path&) {
        rendering = true;
        gate.pass();
    };
    auto model = std::make_unique<BatchExportModel>(orvel::test::fakeFactory(script));
    model->start(sourceFiles(dir / "src", {"a.png", "b.png", "c.png"}), EditRecipe::initial(), std::nullopt,
                 std::nullopt, ExportSettings{}, dir / "out");
    ASSERT_TRUE(processUntil([&] { return rendering.load(); }));
    // Lets the photograph in hand finish once the destructor has set the
    // stop flag (which it does before it waits for the run); a model that
    // never sets it fails below rather than hanging here.
    std::thread opener([&gate, stopRequested = BatchExportModelAccess::stopRequestedCheck(*model)] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!stopRequested() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        gate.open();
    });
    model.reset();
    opener.join();
    EXPECT_TRUE(fs::exists(dir / "out" / "a.tiff"));
    EXPECT_FALSE(fs::exists(dir / "out" / "b.tiff"));
    EXPECT_EQ(onlyReport(dir / "out")["cancelled"], 2);
    EXPECT_TRUE(hiddenTemporaries(dir / "out").empty());
    // What the run posted afterwards finds no model and does nothing.
    QCoreApplication::processEvents();
}

} // namespace
