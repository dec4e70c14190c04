#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/batchexport/BatchExportModel.h"
#include "OrvelVideo/batchexport/BatchPhotoExporter.h"
#include "OrvelVideo/batchexportui/ExportPanel.h"
#include "tests/support/TempDir.h"
#include "tests/support/window/WindowTest.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace orvel;
using orvel::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Photographs "written" as small files; a photograph waits at a gate while
// the test holds it, and names starting with "bad" fail.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = true;
    void pass()
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return open; });
    }
    void set(bool value)
    {
        std::lock_guard guard(lock);
        open = value;
        changed.notify_all();
    }
};

struct FakeExporter : BatchPhotoExporter {
    std::shared_ptr<Gate> gate;
    std::unique_ptr<Photograph> open(const fs::path& source) override
    {
        gate->pass();
        if (source.filename().string().rfind("bad", 0) == 0)
            throw RenderError("This photograph cannot be read.");
        return std::make_unique<Photograph>();
    }
    void write(Photograph&, const BatchRenderInput&, const ExportSettings&, const fs::path& file) override
    {
        orvel::test::writeFile(file, "pixels");
    }
};

struct Host : ExportPanelHost {
    std::vector<fs::path> inputs;
    std::string description = "saved settings for each photograph";
    ExportSettings settings;
    std::optional<fs::path> destination;
    bool shown = true;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    BatchExportModel model{[gate = gate]() -> std::unique_ptr<BatchPhotoExporter> {
        auto exporter = std::make_unique<FakeExporter>();
        exporter->gate = gate;
        return exporter;
    }};

    std::vector<fs::path> exportInputs() const override { return inputs; }
    std::string exportRecipeDescription() const override { return description; }
    ExportSettings exportSettings() const override { return settings; }
    std::optional<fs::path> exportDestination() const override { return destination; }
    void startExport(const ExportSettings& chosen, const fs::path& folder) override
    {
        model.start(inputs, EditRecipe::initial(), std::nullopt, std::nullopt, chosen, folder);
        settings = chosen;
        destination = folder;
    }
    void closeExportPanel() override { shown = false; }
    std::optional<fs::path> libraryFolder() const override { return std::nullopt; }
    BatchExportModel& batch() override { return model; }
};

QPushButton* button(QWidget* panel, const QString& title)
{
    for (auto* candidate : panel->findChildren<QPushButton*>())
        if (candidate->text() == title && candidate->isVisible())
            return candidate;
    return nullptr;
}

bool showsText(QWidget* panel, const QString& text)
{
    for (auto* label : panel->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text)
            return true;
    return false;
}

std::vector<fs::path> photos(const TempDir& folder, int count)
{
    std::vector<fs::path> made;
    for (int i = 0; i < count; ++i) {
        made.push_back(folder / ("IMG_" + std::to_string(i) + ".jpg"));
        orvel::test::writeFile(made.back(), "x");
    }
    return made;
}

} // namespace

TEST(ExportPanel, CountLineAndInputList)
{
    EXPECT_EQ(ExportPanel::countLine(1, "current photograph settings"), "1 photograph · current photograph settings");
    EXPECT_EQ(ExportPanel::countLine(0, "current photograph settings"), "0 photographs · current photograph settings");
    EXPECT_EQ(ExportPanel::countLine(24, "saved settings for each photograph"),
              "24 photographs · saved settings for each photograph");
    TempDir folder;
    for (const auto& [count, more] : std::vector<std::pair<int, QString>>{{6, ""}, {7, "and 1 more"}, {20, "and 14 more"}}) {
        Host host;
        host.inputs = photos(folder, count);
        ExportPanel panel(host);
        ASSERT_TRUE(orvel::test::showAndActivate(&panel));
        EXPECT_TRUE(showsText(&panel, "IMG_5.jpg")) << count;
        EXPECT_FALSE(showsText(&panel, "IMG_6.jpg")) << count;
        if (!more.isEmpty()) {
            EXPECT_TRUE(showsText(&panel, more)) << count;
        }
        EXPECT_FALSE(button(&panel, "Export")->isEnabled()) << "no destination yet";
    }
}

TEST(ExportPanel, TheFormShowsAndWritesItsFields)
{
    Host host;
    ExportPanel panel(host);
    ASSERT_TRUE(orvel::test::showAndActivate(&panel));
    auto& form = panel.form();
    auto* quality = form.findChildren<QLineEdit*>().at(0);
    EXPECT_FALSE(quality->isVisible()) << "TIFF by default: the bit depth row shows";
    QTest::mouseClick(button(&form, "JPEG"), Qt::LeftButton);
    EXPECT_EQ(panel.state().settings.format, ExportFormat::jpeg);
    EXPECT_TRUE(quality->isVisible());
    EXPECT_EQ(panel.state().settings.bitDepth, 16) << "kept while JPEG is chosen";
    QTest::mouseClick(button(&form, "PNG"), Qt::LeftButton);
    EXPECT_TRUE(button(&form, "16 bit")->isChecked());
    EXPECT_TRUE(showsText(&panel, "Choose an output folder"));

    QCheckBox* metadata = nullptr;
    QCheckBox* location = nullptr;
    for (auto* box : form.findChildren<QCheckBox*>()) {
        if (box->text() == "Preserve camera metadata")
            metadata = box;
        if (box->text() == "Preserve location information")
            location = box;
    }
    ASSERT_TRUE(metadata && location);
    orvel::test::clickCheckBox(metadata);
    EXPECT_FALSE(panel.state().settings.preserveMetadata);
    EXPECT_FALSE(location->isEnabled());
    EXPECT_TRUE(location->isChecked()) << "keeps its own value while disabled";
    EXPECT_EQ(host.settings, ExportSettings{}) << "nothing reaches the model before a start";
}

TEST(ExportPanel, ARunFromStartToResult)
{
    TempDir folder, out;
    Host host;
    host.inputs = photos(folder, 2);
    host.inputs.push_back(folder / "bad.jpg");
    orvel::test::writeFile(host.inputs.back(), "x");
    host.destination = out.path();
    host.settings.longEdge = 20;
    ExportPanel panel(host);
    ASSERT_TRUE(orvel::test::showAndActivate(&panel));
    orvel::test::screenshot(&panel, "export-panel-ready");

    QTest::mouseClick(button(&panel, "Export"), Qt::LeftButton);
    EXPECT_TRUE(showsText(&panel, "Invalid export settings"));
    EXPECT_FALSE(host.model.isRunning());

    host.settings.longEdge = 3000;
    host.gate->set(false);
    ExportPanel second(host);
    ASSERT_TRUE(orvel::test::showAndActivate(&second));
    QTest::mouseClick(button(&second, "Export"), Qt::LeftButton);
    ASSERT_TRUE(orvel::test::waitUntil([&] { return host.model.isRunning(); }));
    EXPECT_FALSE(second.form().isEnabled());
    EXPECT_TRUE(button(&second, "Hide"));
    ASSERT_TRUE(button(&second, "Cancel After Current"));
    EXPECT_TRUE(showsText(&second, "Export Progress"));
    orvel::test::screenshot(&second, "export-panel-running");
    host.gate->set(true);
    ASSERT_TRUE(orvel::test::waitUntil([&] { return !host.model.isRunning(); }, 20000));
    // One photograph failed: the sheet stays on the result.
    EXPECT_TRUE(host.shown);
    EXPECT_TRUE(showsText(&second, "Last Export Result"));
    EXPECT_TRUE(button(&second, "Export Again"));
    EXPECT_TRUE(button(&second, "Show in File Manager"));
    orvel::test::screenshot(&second, "export-panel-result");
}

TEST(ExportPanel, ACleanRunWithAReportClosesTheSheet)
{
    TempDir folder, out;
    Host host;
    host.inputs = photos(folder, 2);
    host.destination = out.path();
    ExportPanel panel(host);
    ASSERT_TRUE(orvel::test::showAndActivate(&panel));
    panel.start();
    ASSERT_TRUE(orvel::test::waitUntil([&] { return !host.shown; }, 20000));
    EXPECT_EQ(host.model.completedCount(), 2);
}
