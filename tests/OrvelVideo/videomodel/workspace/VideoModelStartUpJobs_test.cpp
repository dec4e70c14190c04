/*
 * Checks what the workspace model holds after its start-up jobs and after listing a folder, above
 * all when a file or directory is absent or malformed. The tests lay out files under the fixture's
 * temporary folder, start a model on them and read its state once the jobs have ended. Bad factory
 * recipes count as none and raise no error, while a data directory or footage folder that cannot
 * be used does set one.
 */
#include "tests/OrvelVideo/videomodel/workspace/ModelFixture.h"

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using namespace orvel;
using namespace orvel::test;
namespace fs = std::filesystem;

namespace {

using StartUpJobs = ModelFixture;

TEST_F(StartUpJobs, AFirstStartHasTheDefaultsNoLooksAndTheFactoryRecipesThatCanBeRead)
{
    EditRecipe warm = EditRecipe::initial();
    // Differs from the initial recipe, so the comparison below shows that the values were read.
    warm.state(ToolID::grain)->values["amount"] = 30;
    const nlohmann::json recipes = {{"warm", nlohmann::json(warm)},
                                    {"plain", nlohmann::json(EditRecipe::initial())}};
    struct Case {
        const char* name;
        std::optional<std::string> file; // none: no such resource
        std::size_t factories;
    };
    for (const Case& c : std::vector<Case>{{"readable", recipes.dump(), 2},
                                           {"no resource", std::nullopt, 0},
                                           {"not JSON", "{\"warm\": ", 0},
                                           {"not a map", "[1, 2]", 0},
                                           {"a bad recipe", "{\"warm\": 12}", 0}}) {
        // Shared by all rows, so it is removed first: an earlier row's content must not reach the
        // next.
        const fs::path resource = temp / "FactoryRecipes.json";
        fs::remove(resource);
        if (c.file)
            writeFile(resource, *c.file);
        configure = [&](VideoModel::Options& options) {
            options.factoryRecipesURL = c.file ? resource : temp / "missing" / "FactoryRecipes.json";
        };
        VideoModel& model = started();
        EXPECT_EQ(model.factories().size(), c.factories) << c.name;
        if (c.factories) {
            EXPECT_EQ(model.factories().at("warm"), warm);
        }
        EXPECT_FALSE(model.error()) << c.name;
        EXPECT_TRUE(model.userLooks().empty()) << c.name;
        EXPECT_EQ(model.preferencesSnapshot(), [&] {
            VideoPreferences defaults;
            // An empty list, not an absent one: the two would compare as different.
            defaults.hiddenCorrectionPanels = std::vector<std::string>{};
            defaults.showHistogram = true;
            return defaults;
        }()) << c.name;
        EXPECT_TRUE(fs::is_directory(data())) << c.name; // prepared
        // The model goes first and its pool jobs are waited for, so that none still works on these
        // files when the next row rewrites them.
        this->model.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
}

TEST_F(StartUpJobs, ADataDirectoryThatCannotBePreparedStartsWithTheDefaults)
{
    // A plain file stands where a parent directory is needed, so creating the data directory below
    // it must fail.
    writeFile(temp / "occupied", "x");
    environment.set(AppIdentity::testDataVariable, (temp / "occupied" / "data").string());
    VideoModel& model = make();
    ASSERT_TRUE(waitFor([&] { return model.isInitialized(); }));
    EXPECT_TRUE(model.preferencesReady());
    ASSERT_TRUE(model.error());
    EXPECT_EQ(model.zoom(), 0.35);
    EXPECT_TRUE(model.skimming());
}

TEST_F(StartUpJobs, AFolderWithoutMoviesListsNothingAndOneThatCannotBeListedSaysSo)
{
    VideoModel& model = started();
    for (bool withFile : {false, true}) {
        // The second round adds a file that is no movie, which must count the same as an empty
        // folder.
        if (withFile)
            writeFile(footage() / "notes.txt", "x");
        model.loadFolder(footage());
        ASSERT_TRUE(loaded());
        EXPECT_TRUE(model.files().empty());
        EXPECT_FALSE(model.error());
        EXPECT_EQ(model.status(), "0 clips");
    }

    const fs::path gone = temp / "gone";
    model.loadFolder(gone);
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(model.loading());
    ASSERT_TRUE(model.error());
    EXPECT_TRUE(model.error()->contains("gone")) << model.error()->toStdString();
}

} // namespace
