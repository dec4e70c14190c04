// What a start accepts and refuses, and where photographs are written.
#include "tests/OrvelVideo/batchexport/BatchExportTestSupport.h"

#include "OrvelCore/support/Errors.h"

#include <cmath>
#include <limits>

using orvel::BatchExportModel;
using orvel::BatchExportModelAccess;
using orvel::BatchRenderInput;
using orvel::EditRecipe;
using orvel::ExportFormat;
using orvel::ExportJob;
using orvel::ExportSettings;
using orvel::FilmLUT;
using orvel::ToolID;
using orvel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Every entry gets the same value, so a table is spoiled by changing one argument. The defaults
// pass the start's check, as CapturedTablesAccepted shows, and a refusal can then be put down to
// the changed argument alone.
FilmLUT table(std::int64_t size = 2, FilmLUT::Rgb low = {0, 0, 0}, FilmLUT::Rgb high = {1, 1, 1},
              float sample = 0.5f)
{
    // The entry count follows the size: 2 gives 8 entries and 129 gives 2,146,689. TableOfSize129
    // therefore has a matching count and is refused for its size only.
    FilmLUT::Entries entries(static_cast<std::size_t>(size * size * size),
                             FilmLUT::Entry{sample, sample, sample, 1});
    return FilmLUT("t", size, low, high, std::move(entries));
}

// A captured set must hold three tables; TwoCapturedTables shows that two are refused. The odd one
// stands in the middle, so a check that stopped after the first table would miss it.
std::vector<FilmLUT> three(const FilmLUT& odd = table())
{
    return {table(), odd, table()};
}

EditRecipe withTool(ToolID tool, bool enabled, const std::string& profile)
{
    EditRecipe recipe = EditRecipe::initial();
    // The result of state() is used unchecked, so the tool must be one that the initial recipe has
    // a state for.
    recipe.state(tool)->enabled = enabled;
    recipe.state(tool)->options["profileID"] = profile;
    return recipe;
}

// What a refused start must leave exactly as it was.
struct Published {
    std::vector<ExportJob> jobs;
    bool isRunning;
    bool cancelRequested;
    std::optional<fs::path> destination;
    std::optional<fs::path> reportURL;
    std::string summary;
    // The comparison goes member by member, so a field added here is compared without further
    // work, but published() must also fill it, in the order of declaration.
    bool operator==(const Published&) const = default;
};

// The members are held by value, so a snapshot keeps the old state whatever the model does
// afterwards.
Published published(const BatchExportModel& model)
{
    return {model.jobs(),        model.isRunning(), model.cancelRequested(),
            model.destination(), model.reportURL(), model.summary()};
}

// One row of the start table. The items are built by a function because the temporary folder
// exists only once the test body runs. A null settings function leaves the settings as the test
// made them.
struct StartCase {
    const char* name;
    std::function<std::vector<BatchRenderInput>(const fs::path& folder)> items;
    std::function<void(ExportSettings&)> settings;
    // The refusal, or empty when the start is accepted.
    std::string refusal;
    // Jobs of an accepted start.
    std::size_t jobs = 0;
};

std::vector<BatchRenderInput> one(const fs::path& folder, EditRecipe recipe,
                                  std::optional<std::vector<FilmLUT>> luts = std::nullopt,
                                  std::optional<std::vector<FilmLUT>> printLUTs = std::nullopt)
{
    return {{folder / "a.png", std::move(recipe), std::move(luts), std::move(printLUTs)}};
}

// One text serves every malformed set, whatever is wrong with it. These strings must stay above
// the table: objects at namespace scope in one source file are initialised in order, and the rows
// copy them.
const std::string invalidTables = "Invalid captured export profile tables";
const std::string filmMissing = "The selected film profile is unavailable. Import its profile package again.";
const std::string printMissing =
    "The selected print profile is unavailable. Import its profile package again.";

// The first row breaks two rules at once, an empty list and a JPEG quality of 0. The text it
// expects fixes the order of the checks: settings first, then the list.
const StartCase startCases[] = {
    {"InvalidSettingsBeforeTheEmptyList", [](const fs::path&) { return std::vector<BatchRenderInput>{}; },
     [](ExportSettings& s) { s.jpegQuality = 0; }, "Invalid export settings"},
    {"EmptyList", [](const fs::path&) { return std::vector<BatchRenderInput>{}; }, nullptr,
     "Select at least one photograph"},
    {"RecipeFailingItsValidation",
     [](const fs::path& f) {
         EditRecipe recipe = EditRecipe::initial();
         recipe.version = 2;
         return one(f, recipe);
     },
     nullptr, "Unsupported settings version"},
    {"TwoCapturedTables",
     [](const fs::path& f) {
         return one(f, EditRecipe::initial(), std::vector<FilmLUT>{table(), table()});
     },
     nullptr, invalidTables},
    {"TableOfSize129", [](const fs::path& f) { return one(f, EditRecipe::initial(), three(table(129))); },
     nullptr, invalidTables},
    {"TableWithNaNEntry",
     [](const fs::path& f) {
         // These go in as print tables with no film tables, so the row also shows that the print
         // side is checked by itself.
         return one(f, EditRecipe::initial(), std::nullopt,
                    three(table(2, {0, 0, 0}, {1, 1, 1}, std::numeric_limits<float>::quiet_NaN())));
     },
     nullptr, invalidTables},
    {"DomainMinimumNotBelowMaximum",
     [](const fs::path& f) {
         // Only the middle channel is wrong, with 0.5 as both minimum and maximum, while the
         // others run from 0 to 1. Each channel must pass, and equal bounds already count as a
         // refusal.
         return one(f, EditRecipe::initial(), three(table(2, {0, 0.5f, 0}, {1, 0.5f, 1})));
     },
     nullptr, invalidTables},
    {"EntryCountNotSizeCubed",
     [](const fs::path& f) {
         // A size of 3 calls for 27 entries and only 8 are given.
         return one(f, EditRecipe::initial(),
                    three(FilmLUT("t", 3, {0, 0, 0}, {1, 1, 1}, FilmLUT::Entries(8, FilmLUT::Entry{}))));
     },
     nullptr, invalidTables},
    {"FilmProfileWithoutTables",
     [](const fs::path& f) { return one(f, withTool(ToolID::film, true, "kodak-5207")); }, nullptr,
     filmMissing},
    {"PrintProfileWithoutTables",
     [](const fs::path& f) { return one(f, withTool(ToolID::print, true, "fuji:crystal-archive")); }, nullptr,
     printMissing},
    {"DisabledFilmNeedsNoTables",
     [](const fs::path& f) { return one(f, withTool(ToolID::film, false, "kodak-5207")); }, nullptr, "", 1},
    {"FilmOriginalNeedsNoTables",
     [](const fs::path& f) { return one(f, withTool(ToolID::film, true, "original")); }, nullptr, "", 1},
    {"PrintEmptyNeedsNoTables", [](const fs::path& f) { return one(f, withTool(ToolID::print, true, "")); },
     nullptr, "", 1},
    {"PrintLinearNeedsNoTables",
     [](const fs::path& f) { return one(f, withTool(ToolID::print, true, "linear")); }, nullptr, "", 1},
    {"PrintCineonNeedsNoTables",
     [](const fs::path& f) { return one(f, withTool(ToolID::print, true, "cineon")); }, nullptr, "", 1},
    {"PrintEnduraNeedsNoTables",
     [](const fs::path& f) { return one(f, withTool(ToolID::print, true, "kodak:endura-glossy:paper")); },
     nullptr, "", 1},
    {"CapturedTablesAccepted",
     [](const fs::path& f) { return one(f, withTool(ToolID::film, true, "kodak-5207"), three(), three()); },
     nullptr, "", 1},
    {"EquivalentPathsGiveOneJob",
     [](const fs::path& f) {
         // The second path resolves to the first, so three inputs make two jobs, a.png and b.png.
         // The test creates neither the sources nor "sub", so the match cannot depend on the files
         // being there.
         return std::vector<BatchRenderInput>{
             {f / "a.png", EditRecipe::initial(), std::nullopt, std::nullopt},
             {f / "sub" / ".." / "." / "a.png", EditRecipe::initial(), std::nullopt, std::nullopt},
             {f / "b.png", EditRecipe::initial(), std::nullopt, std::nullopt}};
     },
     nullptr, "", 2},
    {"DroppedDuplicateIsStillValidated",
     [](const fs::path& f) {
         EditRecipe broken = EditRecipe::initial();
         broken.version = 0;
         return std::vector<BatchRenderInput>{
             {f / "a.png", EditRecipe::initial(), std::nullopt, std::nullopt},
             {f / "." / "a.png", broken, std::nullopt, std::nullopt}};
     },
     nullptr, "Unsupported settings version"},
    {"LaterItemRefusedAfterGoodOnes",
     [](const fs::path& f) {
         // The good a.png comes first, so a start that added jobs while still checking would leave
         // one behind, and the snapshot comparison would show it.
         auto items = one(f, EditRecipe::initial());
         items.push_back(
             {f / "b.png", withTool(ToolID::film, true, "kodak-5207"), std::nullopt, std::nullopt});
         return items;
     },
     nullptr, filmMissing},
};

class StartChecks : public testing::TestWithParam<StartCase> {};

TEST_P(StartChecks, RefusesOrAcceptsAndARefusalChangesNothing)
{
    const StartCase& c = GetParam();
    TempDir dir;
    auto script = std::make_shared<orvel::test::FakeScript>();
    BatchExportModel model(orvel::test::fakeFactory(script));
    ExportSettings settings;
    settings.processingInfo = false;

    // A finished run first, so that a refusal has state to keep.
    model.start(one(dir / "src", EditRecipe::initial()), settings, dir / "earlier");
    // Without this wait the next start would meet the running export and be refused for that
    // reason instead of the one in the row.
    ASSERT_TRUE(orvel::test::waitForEnd(model));
    const Published before = published(model);

    // Applied only after the first run, which needs valid settings to be accepted. A null function
    // tests as false and is skipped.
    if (c.settings)
        c.settings(settings);
    if (c.refusal.empty()) {
        model.start(c.items(dir / "src"), settings, dir / "out");
        // This holds however fast the fake exporter is: the end of a run is posted to the event
        // loop, which does not turn before waitForEnd.
        EXPECT_TRUE(model.isRunning());
        EXPECT_EQ(model.summary(), "Preparing export…");
        // The earlier run left one job, so this also shows that a new start replaces the list and
        // does not add to it.
        EXPECT_EQ(model.jobs().size(), c.jobs);
        ASSERT_TRUE(orvel::test::waitForEnd(model));
        EXPECT_EQ(model.completedCount(), static_cast<std::int64_t>(c.jobs));
        return;
    }
    // FAIL records the failure and returns without throwing, so the handler sees only what start
    // threw. Another exception type would leave the body and fail the test.
    try {
        model.start(c.items(dir / "src"), settings, dir / "out");
        FAIL() << "the start was accepted";
    } catch (const orvel::RenderError& error) {
        EXPECT_EQ(std::string(error.what()), c.refusal);
    }
    EXPECT_EQ(published(model), before);
    // A refusal must come before the destination folder is created.
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// The row's name becomes part of the test's name, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(BatchExport, StartChecks, testing::ValuesIn(startCases),
                         [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST(BatchExportStart, RefusedWhileARunIsGoingAndTheJobsStay)
{
    TempDir dir;
    auto script = std::make_shared<orvel::test::FakeScript>();
    // Declared before the model, and so destroyed after it, because the write hook holds the gate
    // by reference.
    orvel::test::Gate gate;
    // The first photograph to be written stops here, so the run cannot end until the gate is
    // opened.
    script->onWrite = [&](const fs::path&, const fs::path&) { gate.pass(); };
    BatchExportModel model(orvel::test::fakeFactory(script));
    const auto sources = orvel::test::sourceFiles(dir / "src", {"a.png", "b.png"});
    model.start(sources, EditRecipe::initial(), std::nullopt, std::nullopt, ExportSettings{}, dir / "out");
    ASSERT_EQ(model.jobs().size(), 2u);
    const Published before = published(model);

    // Even an otherwise bad request meets this check first.
    try {
        // An empty list alone would give "Select at least one photograph", so the text expected
        // below tells which check came first.
        model.start(std::vector<BatchRenderInput>{}, ExportSettings{}, dir / "other");
        FAIL() << "a second run was accepted";
    } catch (const orvel::RenderError& error) {
        EXPECT_EQ(std::string(error.what()), "An export is already running");
    }
    EXPECT_EQ(published(model), before);
    // The gate stays open once opened, so one call lets both photographs through.
    gate.open();
    ASSERT_TRUE(orvel::test::waitForEnd(model));
    EXPECT_EQ(model.summary(), "2 exported · 0 failed");
}

TEST(BatchExportStart, TablesSharedByManyPhotographsAreCheckedOnce)
{
    // Every item of a start carries the same captured tables; they are
    // checked by texture identity, so a table already checked in this start
    // is not looked at again. Seen here with a malformed table whose identity
    // is already in the set: it passes, while a fresh check refuses it.
    const std::vector<FilmLUT> malformed = three(table(129));
    std::set<orvel::Uuid> fresh;
    EXPECT_THROW(BatchExportModelAccess::validateTables(malformed, fresh), orvel::RenderError);

    std::set<orvel::Uuid> validated;
    // All three identities go in, the malformed table's among them, so nothing is left for the
    // call to look at.
    for (const FilmLUT& each : malformed)
        validated.insert(each.textureIdentity());
    EXPECT_NO_THROW(BatchExportModelAccess::validateTables(malformed, validated));

    // A well-formed set is added to the set as it is checked.
    const std::vector<FilmLUT> good = three();
    std::set<orvel::Uuid> checked;
    BatchExportModelAccess::validateTables(good, checked);
    // Each call of table() makes a table with an identity of its own, so three equal-looking
    // tables count as three.
    EXPECT_EQ(checked.size(), 3u);
    // A photograph without captured tables passes and adds nothing to the set.
    BatchExportModelAccess::validateTables(std::nullopt, checked);
    EXPECT_EQ(checked.size(), 3u);
}

struct NamingCase {
    const char* name;
    std::vector<std::string> existing; // files already in the folder
    ExportFormat format;
    std::string suffix;
    std::string expected;
};

// Each row is named from the source IMG_7.CR3. The suffix comes before the number, so a taken
// IMG_7_web.jpg leads to IMG_7_web_1.jpg.
const NamingCase namingCases[] = {
    {"FreeName", {}, ExportFormat::tiff, "", "IMG_7.tiff"},
    {"TakenNameGetsOne", {"IMG_7.tiff"}, ExportFormat::tiff, "", "IMG_7_1.tiff"},
    {"NumbersRiseByOne", {"IMG_7.tiff", "IMG_7_1.tiff"}, ExportFormat::tiff, "", "IMG_7_2.tiff"},
    {"SuffixAndJpegExtension", {}, ExportFormat::jpeg, "_web", "IMG_7_web.jpg"},
    {"SuffixTaken", {"IMG_7_web.jpg"}, ExportFormat::jpeg, "_web", "IMG_7_web_1.jpg"},
    {"OtherExtensionsDoNotTakeTheName", {"IMG_7.jpg", "IMG_7.png"}, ExportFormat::tiff, "", "IMG_7.tiff"},
    {"PngExtension", {}, ExportFormat::png, "", "IMG_7.png"},
};

class Naming : public testing::TestWithParam<NamingCase> {};

TEST_P(Naming, ChoosesTheFirstFreeName)
{
    const NamingCase& c = GetParam();
    TempDir dir;
    fs::create_directories(dir / "out");
    for (const auto& name : c.existing)
        orvel::test::writeFile(dir / "out" / name, "taken");
    ExportSettings settings;
    settings.format = c.format;
    settings.suffix = c.suffix;
    // The source file is never created; the name comes from its stem, the settings and what stands
    // in the destination folder.
    EXPECT_EQ(BatchExportModel::availableURL(dir / "src" / "IMG_7.CR3", dir / "out", settings),
              dir / "out" / c.expected);
}

INSTANTIATE_TEST_SUITE_P(BatchExport, Naming, testing::ValuesIn(namingCases),
                         [](const testing::TestParamInfo<NamingCase>& info) { return info.param.name; });

TEST(BatchExportNaming, NeverTheSourceItselfNorALinkStandingAtTheName)
{
    TempDir dir;
    orvel::test::writeFile(dir / "IMG_7.tiff", "the source");
    ExportSettings settings; // TIFF
    // Into the source's own folder with its own extension, also named
    // through an equivalent path.
    EXPECT_EQ(BatchExportModel::availableURL(dir / "IMG_7.tiff", dir.path(), settings), dir / "IMG_7_1.tiff");
    // Paths compare element by element without being normalised, so the result must keep the
    // folder as it was given, "." included.
    EXPECT_EQ(BatchExportModel::availableURL(dir / "sub" / ".." / "IMG_7.tiff", dir / ".", settings),
              dir / "." / "IMG_7_1.tiff");
    // The source's name is skipped even when the source has gone meanwhile.
    EXPECT_EQ(BatchExportModel::availableURL(dir / "gone.tiff", dir.path(), settings), dir / "gone_1.tiff");

    // A dangling link takes its name: moving onto it would replace it.
    fs::create_symlink(dir / "nowhere", dir / "IMG_8.tiff");
    // fs::exists follows links and reports false for a dangling one, so the name counts as taken
    // only if the link itself is looked at.
    EXPECT_EQ(BatchExportModel::availableURL(dir / "src" / "IMG_8.png", dir.path(), settings),
              dir / "IMG_8_1.tiff");
}

} // namespace
