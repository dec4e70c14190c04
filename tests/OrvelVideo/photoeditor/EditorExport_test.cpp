#include "EditorTestSupport.h"
#include "tests/OrvelVideo/batchexport/BatchExportTestSupport.h"

#include "OrvelCore/recipe/ToolID.h"
#include "OrvelVideo/photowindow/EditorExportPanelHost.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace orvel::test;

namespace {

// An exporter that records the recipe of every photograph it writes and
// holds the run at the gate until the test opens it.
struct Recorded {
    // Guards written, which the batch fills while the test may read it. The gate stays outside the
    // lock.
    std::mutex mutex;
    std::vector<BatchRenderInput> written;
    Gate gate;
};

// Inputs are noted in write, not in render, so the list holds just the photographs that got as far
// as their output file.
class RecordingExporter final : public BatchPhotoExporter {
public:
    explicit RecordingExporter(std::shared_ptr<Recorded> recorded) : recorded_(std::move(recorded)) {}
    std::unique_ptr<Photograph> open(const std::filesystem::path&) override
    {
        // Waiting in the first stage keeps the batch running with nothing written, so tests can
        // check the running state without a race.
        recorded_->gate.pass();
        return std::make_unique<Photograph>();
    }
    std::unique_ptr<Picture> render(Photograph&, const BatchRenderInput&) override
    {
        return std::make_unique<Picture>();
    }
    void write(Picture&, const BatchRenderInput& input, const ExportSettings&,
               const std::filesystem::path& file) override
    {
        std::lock_guard lock(recorded_->mutex);
        recorded_->written.push_back(input);
        writeFile(file, "pixels");
    }

private:
    std::shared_ptr<Recorded> recorded_;
};

// Two photographs are open in the film strip, with a.jpg as the current one.
struct ExportRig : EditorRig {
    ExportRig()
        : EditorRig(true, false, nullptr, [this](EditorModel::Services& services) {
              // The base is built before the member recorded, so the factory must not be called
              // until the rig is complete. It reads recorded when called, not when it is
              // installed.
              services.batchExporter = [this] { return std::make_unique<RecordingExporter>(recorded); };
          })
    {
        a = add("a.jpg");
        b = add("b.jpg");
        open({a, b});
        destination = dir / "out";
        std::filesystem::create_directories(destination);
    }
    // Returns a copy, so the caller can look through it without holding the lock.
    std::vector<BatchRenderInput> written()
    {
        std::lock_guard lock(recorded->mutex);
        return recorded->written;
    }
    // A failed ASSERT leaves this function but not the test that called it.
    void finishExport()
    {
        recorded->gate.open();
        ASSERT_TRUE(waitFor([&] { return !model->batch().isRunning(); }));
    }
    // Shared with the exporters: members go before the base with its model, so an exporter still
    // alive then keeps the record valid.
    std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
    std::filesystem::path a, b, destination;
};

// Stores a recipe for a photograph as an earlier session would have.
void storeEdit(ExportRig& rig, const std::filesystem::path& url, const EditRecipe& recipe)
{
    // This store is separate from the model's and meets it in the folder alone, so the recipe is
    // flushed to disk before returning.
    ImageEditStore store(rig.dir / "ImageEdits");
    store.save(url, recipe, {}, true, nullptr);
    store.flush();
}

} // namespace

TEST(EditorExport, OpenPhotographUsesTheLiveRecipe)
{
    ExportRig rig;
    EditorModel& m = *rig.model;
    // No export has been prepared yet, so starting one throws.
    EXPECT_THROW(m.startExport(ExportSettings{}, rig.destination), RenderError);
    m.exportImage();
    EXPECT_TRUE(m.showExportPanel());
    EXPECT_EQ(m.exportInputs(), std::vector<std::filesystem::path>{rig.a});
    EXPECT_EQ(m.exportRecipeDescription(), "current photograph settings");
    // An edit made while the panel is open is what the export renders.
    m.setValue(ToolID::grain, "amount", 66);
    ExportSettings settings;
    settings.format = ExportFormat::jpeg;
    m.startExport(settings, rig.destination);
    EXPECT_EQ(m.exportSettings(), settings);
    EXPECT_EQ(m.exportDestination(), rig.destination);

    // While it runs, exporting again only shows the panel.
    m.setShowExportPanel(false);
    // The gate is still closed, so the batch is sure to be running; b.jpg is not taken up and the
    // inputs stay as they were.
    m.exportImages({rig.b});
    EXPECT_TRUE(m.showExportPanel());
    EXPECT_EQ(m.exportInputs(), std::vector<std::filesystem::path>{rig.a});

    rig.finishExport();
    ASSERT_EQ(rig.written().size(), 1u);
    EXPECT_EQ(rig.written()[0].recipe.value(ToolID::grain, "amount"), 66);
    // The settings are remembered for the next session: once the model's
    // store has written them, a new store reads them back.
    EXPECT_EQ(rig.exportPreferences->restore().settings, settings);
    EXPECT_EQ(ExportPreferencesStore(rig.dir / "Export").restore().settings, settings);

    // A film profile without tables is refused before the batch starts.
    const std::string missing = Uuid::random().text();
    // A fresh random id matches no film profile. The recipe is stored before b.jpg is selected,
    // because opening the photograph is what loads it.
    EditRecipe broken = m.recipe();
    broken.state(ToolID::film)->enabled = true;
    broken.state(ToolID::film)->options["profileID"] = missing;
    storeEdit(rig, rig.b, broken);
    rig.model->selectFilmStripImage(rig.b);
    rig.finishOpen();
    // Makes sure the stored recipe was loaded; otherwise the refusal below would prove nothing
    // about the film.
    ASSERT_EQ(m.option(ToolID::film, "profileID"), missing);
    m.exportImage();
    try {
        m.startExport(settings, rig.destination);
        FAIL() << "started";
    } catch (const RenderError& error) {
        EXPECT_STREQ(error.what(), "The selected film profile is not available");
    }
}

// The amounts 44, 12 and 99 differ so that the final check shows where each written recipe came
// from.
TEST(EditorExport, SelectionUsesEachPhotographsSavedSettings)
{
    ExportRig rig;
    EditorModel& m = *rig.model;
    const auto c = rig.add("c.jpg");
    const auto d = rig.add("d.jpg");
    EditRecipe graded = EditRecipe::initial();
    graded.state(ToolID::grain)->values["amount"] = 44;
    storeEdit(rig, c, graded);

    // One photograph whose film profile is gone: the panel does not open.
    EditRecipe lost = EditRecipe::initial();
    lost.state(ToolID::film)->enabled = true;
    lost.state(ToolID::film)->options["profileID"] = Uuid::random().text();
    storeEdit(rig, d, lost);
    // One unusable photograph turns down the whole selection, c.jpg included, and the error names
    // the file at fault.
    m.exportImages({c, d});
    EXPECT_EQ(m.error(), "A photograph uses a film profile that is unavailable: d.jpg");
    EXPECT_FALSE(m.showExportPanel());
    EXPECT_TRUE(m.exportInputs().empty());

    // A disabled film tool needs no tables.
    lost.state(ToolID::film)->enabled = false;
    // The unknown profile id stays in the recipe; the switch alone makes the difference.
    storeEdit(rig, d, lost);
    // Clears the earlier error, so the check after exportImages sees a new one if it is set.
    m.setError(std::nullopt);
    m.setValue(ToolID::grain, "amount", 12);
    m.exportImages({rig.a, c, d, rig.b});
    EXPECT_FALSE(m.error());
    EXPECT_TRUE(m.showExportPanel());
    EXPECT_EQ(m.exportRecipeDescription(), "saved settings for each photograph");
    EXPECT_EQ(m.exportInputs(), (std::vector<std::filesystem::path>{rig.a, c, d, rig.b}));

    // The recipes are those prepared when the panel opened; a failed
    // preference save is reported while the export goes on.
    m.setValue(ToolID::grain, "amount", 99);
    // A plain file in place of the preferences folder makes the save fail.
    std::filesystem::remove_all(rig.dir / "Export");
    writeFile(rig.dir / "Export", "not a folder");
    m.startExport(ExportSettings{}, rig.destination);
    rig.finishExport();
    // rfind from position 0 tests for a prefix; the reason that follows it is left open.
    ASSERT_TRUE(waitFor([&] { return m.status().rfind("Export started; preferences could not be saved. ", 0) == 0; }));
    const auto written = rig.written();
    ASSERT_EQ(written.size(), 4u);
    // Looked up by name, so the check does not depend on the order of writing.
    std::map<std::string, EditRecipe> byName;
    for (const auto& input : written)
        byName[input.source.filename().string()] = input.recipe;
    EXPECT_EQ(byName.at("a.jpg").value(ToolID::grain, "amount"), 12);
    EXPECT_EQ(byName.at("c.jpg").value(ToolID::grain, "amount"), 44);
    // b.jpg has no saved edit and falls back to its initial recipe.
    EXPECT_EQ(byName.at("b.jpg"), m.initialRecipe(rig.b));
    // The model keeps the settings even though they could not be saved.
    EXPECT_EQ(m.exportSettings(), ExportSettings{});
}

// The export sheet reaches the model through its host.
TEST(EditorExport, TheSheetsHostIsTheModel)
{
    ExportRig rig;
    EditorModel& m = *rig.model;
    EditorExportPanelHost host(m);
    m.exportImages({rig.a, rig.b});
    ASSERT_TRUE(m.showExportPanel());
    EXPECT_EQ(host.exportInputs(), (std::vector<std::filesystem::path>{rig.a, rig.b}));
    EXPECT_EQ(host.exportRecipeDescription(), "saved settings for each photograph");
    EXPECT_EQ(host.libraryFolder(), m.library().folderURL());
    // Compares addresses: the host must pass on the model's own batch, not another one.
    EXPECT_EQ(&host.batch(), &m.batch());

    ExportSettings refused;
    // The refusal has to come through the host as the same exception and leave no batch behind.
    refused.longEdge = 20;
    try {
        host.startExport(refused, rig.destination);
        FAIL() << "started";
    } catch (const RenderError& error) {
        EXPECT_STREQ(error.what(), "Invalid export settings");
    }
    EXPECT_FALSE(host.batch().isRunning());
    ExportSettings settings;
    // A value other than the default, so equal settings below show that these were passed on.
    settings.suffix = "_sheet";
    host.startExport(settings, rig.destination);
    EXPECT_TRUE(host.batch().isRunning());
    EXPECT_EQ(host.exportSettings(), settings);
    EXPECT_EQ(host.exportDestination(), rig.destination);
    host.closeExportPanel();
    EXPECT_FALSE(m.showExportPanel());
    EXPECT_TRUE(host.batch().isRunning()) << "hiding the sheet leaves the batch running";
    // Lets the held batch end before the rig is torn down.
    rig.finishExport();
    EXPECT_EQ(rig.written().size(), 2u);
}

