/*
 * Drives ExportPanel with real mouse and key events against a Host that owns a real
 * BatchExportModel, while a fake exporter stands in for the photograph work. The panel edits its
 * own settings, and a start passes them through Host::startExport() to the model, which gets its
 * exporter from Host's factory. A shared Gate lets a test hold the run at a photograph, look at
 * the running state and then let it go on. Tests show the panel before looking for visible
 * widgets, and use waitUntil() for changes that come from the run.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/batchexport/BatchExportModel.h"
#include "OrvelVideo/batchexport/BatchPhotoExporter.h"
#include "OrvelVideo/batchexportui/ExportPanel.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "tests/support/TempDir.h"
#include "tests/support/window/WindowTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QProgressBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>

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
    // Guards `open` and `waiting`, which the test and the exporter both touch. The gate starts
    // open, so a test that leaves it alone runs straight through.
    std::mutex lock;
    std::condition_variable changed;
    bool open = true;
    int waiting = 0;
    // The count goes up before the wait, and wait() releases the lock, so held() and set() can run
    // meanwhile. With the gate open the lock is kept throughout, and held() never sees a
    // photograph that is merely passing.
    void pass()
    {
        std::unique_lock guard(lock);
        ++waiting;
        changed.wait(guard, [&] { return open; });
        --waiting;
    }
    // Photographs held at the gate now.
    int held()
    {
        std::lock_guard guard(lock);
        return waiting;
    }
    // Wakes all waiters, which check `open` again. After set(true), held() may still count a
    // thread that has not woken yet.
    void set(bool value)
    {
        std::lock_guard guard(lock);
        open = value;
        changed.notify_all();
    }
};

// Needs `gate` set before open() is called, which Host's factory does. All waiting and failing
// happens in open(); render() returns an empty picture and write() leaves a small real file at the
// target path.
struct FakeExporter : BatchPhotoExporter {
    std::shared_ptr<Gate> gate;
    std::unique_ptr<Photograph> open(const fs::path& source) override
    {
        gate->pass();
        // Searching from position 0 makes this a test for a prefix: "bad.jpg" gives 0, "IMG_0.jpg"
        // gives npos. The check comes after the gate, so a bad photograph can be held like the
        // others.
        if (source.filename().string().rfind("bad", 0) == 0)
            throw RenderError("This photograph cannot be read.");
        return std::make_unique<Photograph>();
    }
    std::unique_ptr<Picture> render(Photograph&, const BatchRenderInput&) override
    {
        return std::make_unique<Picture>();
    }
    void write(Picture&, const BatchRenderInput&, const ExportSettings&, const fs::path& file) override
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
    // Must stay above `model`: members are initialised in the order they are declared, and the
    // model's factory copies this pointer. The copy also keeps the gate alive for as long as the
    // factory exists.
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
    // The chosen values are stored after the model has taken the run, so a throw from start()
    // would leave the host's old settings and destination in place.
    void startExport(const ExportSettings& chosen, const fs::path& folder) override
    {
        model.start(inputs, EditRecipe::initial(), std::nullopt, std::nullopt, chosen, folder);
        settings = chosen;
        destination = folder;
    }
    // Just records the request. Tests read `shown` to learn whether the panel asked to be closed.
    void closeExportPanel() override { shown = false; }
    std::optional<fs::path> libraryFolder() const override { return std::nullopt; }
    BatchExportModel& batch() override { return model; }
};

// Needs the exact title and a visible button, so a null result also serves as proof that a button
// is hidden or gone. In a window not shown yet it finds nothing.
QPushButton* button(QWidget* panel, const QString& title)
{
    for (auto* candidate : panel->findChildren<QPushButton*>())
        if (candidate->text() == title && candidate->isVisible())
            return candidate;
    return nullptr;
}

// Compares the whole text of a visible label. Text in buttons, fields or list rows does not count.
bool showsText(QWidget* panel, const QString& text)
{
    for (auto* label : panel->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text)
            return true;
    return false;
}

// Unlike button(), this ignores visibility, so it can fetch controls that are still folded away.
// The type matters as well as the name: the JPEG quality slider and its field share one accessible
// name.
template <class Control>
Control* named(QWidget* panel, const QString& name)
{
    for (auto* candidate : panel->findChildren<Control*>())
        if (candidate->accessibleName() == name || candidate->property("text").toString() == name)
            return candidate;
    return nullptr;
}

// Types into a field as the user does: everything selected, then the keys.
void type(QLineEdit* field, const QString& typed)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, typed);
}

// The job rows as the list shows them: "<file> <status>".
QStringList rows(QWidget* panel)
{
    QStringList lines;
    auto* list = panel->findChild<QListView*>();
    for (int i = 0; i < list->model()->rowCount(); ++i)
        lines << list->model()->index(i, 0).data(Qt::AccessibleTextRole).toString();
    return lines;
}

// Makes real files named from IMG_0.jpg upward. Calling it again with the same folder overwrites
// the same names.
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
    // One is the singular case; zero takes the plural like two and more.
    EXPECT_EQ(ExportPanel::countLine(1, "current photograph settings"), "1 photograph · current photograph settings");
    EXPECT_EQ(ExportPanel::countLine(0, "current photograph settings"), "0 photographs · current photograph settings");
    EXPECT_EQ(ExportPanel::countLine(2, "current photograph settings"), "2 photographs · current photograph settings");
    EXPECT_EQ(ExportPanel::countLine(24, "saved settings for each photograph"),
              "24 photographs · saved settings for each photograph");
    TempDir folder;
    // At most six names are listed. IMG_5.jpg is the sixth and shows each time, IMG_6.jpg would be
    // the seventh; the rest is counted, so 7 gives 7 - 6 = 1 more and 20 gives 14 more.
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
    // Relies on the JPEG quality field being the first line edit in the form. A field added ahead
    // of it would make the visibility checks look at the wrong one.
    auto* quality = form.findChildren<QLineEdit*>().at(0);
    EXPECT_FALSE(quality->isVisible()) << "TIFF by default: the bit depth row shows";
    QTest::mouseClick(button(&form, "JPEG"), Qt::LeftButton);
    EXPECT_EQ(panel.state().settings.format, ExportFormat::jpeg);
    EXPECT_TRUE(quality->isVisible());
    EXPECT_EQ(panel.state().settings.bitDepth, 16) << "kept while JPEG is chosen";
    // PNG has the bit depth row too, and it must come back with the value held from before JPEG.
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
    // Location depends on metadata: turning metadata off disables the box but does not clear it,
    // so the choice survives turning metadata on again.
    EXPECT_FALSE(location->isEnabled());
    EXPECT_TRUE(location->isChecked()) << "keeps its own value while disabled";
    // The panel works on its own copy of the settings. The host's stay at the defaults until
    // startExport() is called.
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
    // Too small to be accepted. The Export button can still be clicked, and the refusal appears as
    // text in the panel without a run beginning.
    host.settings.longEdge = 20;
    std::vector<fs::path> opened, revealed;
    ExportPanelDesktop desktop;
    // These stand in for the desktop, so the test records the paths and no file manager opens.
    desktop.openFolder = [&](const fs::path& folder) { opened.push_back(folder); };
    desktop.revealFile = [&](const fs::path& file) { revealed.push_back(file); };
    ExportPanel panel(host, desktop);
    ASSERT_TRUE(orvel::test::showAndActivate(&panel));
    orvel::test::screenshot(&panel, "export-panel-ready");

    QTest::mouseClick(button(&panel, "Export"), Qt::LeftButton);
    EXPECT_TRUE(showsText(&panel, "Invalid export settings"));
    EXPECT_FALSE(host.model.isRunning());

    // Changing the host does not correct the first panel, which holds its own copy of the
    // settings, so a second panel is built from the new values.
    host.settings.longEdge = 3000;
    // Closed before the click, so the run stops at the first photograph and the running state
    // lasts long enough to be checked.
    host.gate->set(false);
    ExportPanel second(host, desktop);
    ASSERT_TRUE(orvel::test::showAndActivate(&second));
    QTest::mouseClick(button(&second, "Export"), Qt::LeftButton);
    ASSERT_TRUE(orvel::test::waitUntil([&] { return host.model.isRunning(); }));
    EXPECT_FALSE(second.form().isEnabled());
    EXPECT_TRUE(button(&second, "Hide"));
    ASSERT_TRUE(button(&second, "Cancel After Current"));
    EXPECT_TRUE(showsText(&second, "Export Progress"));
    orvel::test::screenshot(&second, "export-panel-running");
    host.gate->set(true);
    ASSERT_TRUE(orvel::test::waitUntil([&] { return !host.model.isRunning(); }));
    // One photograph failed: the sheet stays on the result.
    EXPECT_TRUE(host.shown);
    EXPECT_TRUE(showsText(&second, "Last Export Result"));
    EXPECT_TRUE(button(&second, "Export Again"));
    EXPECT_EQ(rows(&second), (QStringList{"IMG_0.jpg completed", "IMG_1.jpg completed", "bad.jpg failed"}));
    // The text thrown by the fake exporter must reach the job unchanged.
    EXPECT_EQ(host.model.jobs().back().message, "This photograph cannot be read.");
    // The failed row's symbol: the orange warning triangle.
    auto* list = second.findChild<QListView*>();
    // Row 2 is bad.jpg, the last input. visualRect() is given in viewport coordinates, which is
    // why the viewport is grabbed and not the whole list.
    const QRect failedRow = list->visualRect(list->model()->index(2, 0));
    const QImage pixels = list->viewport()->grab().toImage();
    bool orange = false;
    for (int y = failedRow.top(); y < failedRow.top() + 24 && y < pixels.height(); ++y)
        for (int x = failedRow.left(); x < failedRow.left() + 20; ++x) {
            const QColor c = pixels.pixelColor(x, y);
            // One matching pixel in the row's left corner is enough, and the ranges leave room for
            // smoothed edges. For example, (240, 150, 20) passes, while a yellow (240, 220, 20)
            // fails on green.
            orange = orange || (c.red() > 230 && c.green() > 120 && c.green() < 170 && c.blue() < 40);
        }
    EXPECT_TRUE(orange);
    QTest::mouseClick(button(&second, "Show in File Manager"), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<fs::path>{out.path()});
    // The report is dereferenced below, so the test stops here if the run made none.
    ASSERT_TRUE(host.model.reportURL());
    QTest::mouseClick(button(&second, "Export Report"), Qt::LeftButton);
    EXPECT_EQ(revealed, std::vector<fs::path>{*host.model.reportURL()});
    orvel::test::screenshot(&second, "export-panel-result");
}

// Processing information is on by default, so this run has a report; with no failure either, the
// panel asks the host to close it.
TEST(ExportPanel, ACleanRunWithAReportClosesTheSheet)
{
    TempDir folder, out;
    Host host;
    host.inputs = photos(folder, 2);
    host.destination = out.path();
    ExportPanel panel(host);
    ASSERT_TRUE(orvel::test::showAndActivate(&panel));
    panel.start();
    // Waits for the close request and not for the end of the run, since `shown` turns false
    // nowhere but in closeExportPanel().
    ASSERT_TRUE(orvel::test::waitUntil([&] { return !host.shown; }));
    EXPECT_EQ(host.model.completedCount(), 2);
}

TEST(ExportPanel, EveryControlWritesItsField)
{
    Host host;
    ExportPanel panel(host);
    ASSERT_TRUE(orvel::test::showAndActivate(&panel));
    auto& form = panel.form();
    // A reference into the panel's live state, so each check below sees the value left by the
    // control just used.
    const auto& s = panel.state().settings;

    QTest::mouseClick(button(&form, "8 bit"), Qt::LeftButton);
    EXPECT_EQ(s.bitDepth, 8);
    QTest::mouseClick(button(&form, "JPEG"), Qt::LeftButton);
    EXPECT_FALSE(button(&form, "8 bit")) << "the bit depth row hides for JPEG";
    auto* qualitySlider = named<QSlider>(&form, "JPEG quality");
    auto* qualityField = named<QLineEdit>(&form, "JPEG quality");
    ASSERT_TRUE(qualitySlider && qualityField);
    EXPECT_EQ(qualityField->text(), "100");
    qualitySlider->setFocus();
    // One key press has to move the quality by exactly one, from 100 to 99.
    QTest::keyClick(qualitySlider, Qt::Key_Left);
    QApplication::processEvents();
    EXPECT_EQ(s.jpegQuality, 99) << "whole steps";
    // Any number is taken as typed; the start refuses it.
    type(qualityField, "150");
    EXPECT_EQ(s.jpegQuality, 150);
    // 8 was chosen before JPEG hid the row, so finding it checked shows that switching formats
    // does not reset it to the default of 16.
    QTest::mouseClick(button(&form, "TIFF"), Qt::LeftButton);
    EXPECT_TRUE(button(&form, "8 bit")->isChecked()) << "the bit depth chosen before JPEG comes back";

    QLineEdit* suffix = nullptr;
    for (auto* field : form.findChildren<QLineEdit*>())
        if (field->placeholderText() == "Suffix")
            suffix = field;
    // The leading space and the slash are there to catch any clean-up of the typed text.
    type(suffix, " _web/");
    EXPECT_EQ(s.suffix, " _web/") << "neither trimmed nor filtered";
    orvel::test::clickCheckBox(named<QCheckBox>(&form, "Preserve location information"));
    EXPECT_FALSE(s.preserveLocation);
    orvel::test::clickCheckBox(named<QCheckBox>(&form, "Include Orvel processing information"));
    EXPECT_FALSE(s.processingInfo);

    // "Advanced": colour space, resizing, long edge, upscaling, sharpening.
    auto* colorSpace = named<QComboBox>(&form, "Output color space");
    EXPECT_FALSE(colorSpace->isVisible());
    QTest::mouseClick(named<QToolButton>(&form, "Advanced"), Qt::LeftButton);
    EXPECT_TRUE(panel.state().advanced);
    ASSERT_TRUE(colorSpace->isVisible());
    EXPECT_EQ(colorSpace->itemText(2), "Adobe RGB (1998)");
    colorSpace->setFocus();
    QTest::keyClick(colorSpace, Qt::Key_Down);
    EXPECT_EQ(s.colorSpace, ExportColorSpace::displayP3);
    auto* longEdge = named<QLineEdit>(&form, "Long edge");
    EXPECT_FALSE(longEdge->isVisible());
    // The long edge field needs both steps: "Advanced" open and resizing on. Turning resizing off
    // further down hides it again but leaves its number alone.
    orvel::test::clickCheckBox(named<QCheckBox>(&form, "Resize to a maximum long edge"));
    EXPECT_TRUE(s.resize);
    ASSERT_TRUE(longEdge->isVisible());
    EXPECT_TRUE(showsText(&form, "px"));
    type(longEdge, "2048");
    EXPECT_EQ(s.longEdge, 2048);
    orvel::test::clickCheckBox(named<QCheckBox>(&form, "Allow Upscaling"));
    EXPECT_TRUE(s.allowUpscale);
    orvel::test::clickCheckBox(named<QCheckBox>(&form, "Resize to a maximum long edge"));
    EXPECT_FALSE(longEdge->isVisible());
    EXPECT_EQ(s.longEdge, 2048) << "kept while hidden";
    auto* sharpen = named<QSlider>(&form, "Output sharpening");
    sharpen->setFocus();
    QTest::keyClick(sharpen, Qt::Key_Right);
    QTest::keyClick(sharpen, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(s.sharpen, 0.1);
    // Formatted with the same locale and two decimals as the label, so the check also holds where
    // the decimal separator is a comma.
    EXPECT_TRUE(showsText(&form, QLocale().toString(0.1, 'f', 2)));
    EXPECT_EQ(host.settings, ExportSettings{}) << "nothing reaches the model before a start";
}

TEST(ExportPanel, TheDestinationComesFromTheChooserAndEnablesExport)
{
    TempDir folder, out;
    Host host;
    int asked = 0;
    std::optional<fs::path> askedFrom;
    // Holds the panel's callback as an open folder dialog would. The test decides when the dialog
    // is answered, and with what.
    std::function<void(std::optional<fs::path>)> answer;
    ExportPanelDesktop desktop;
    desktop.chooseFolder = [&](const std::optional<fs::path>& start,
                               std::function<void(std::optional<fs::path>)> done) {
        ++asked;
        askedFrom = start;
        answer = std::move(done);
    };
    ExportPanel panel(host, desktop);
    ASSERT_TRUE(orvel::test::showAndActivate(&panel));
    QTest::mouseClick(button(&panel.form(), "Choose…"), Qt::LeftButton);
    panel.chooseDestination(); // already on screen: nothing
    // The second request came while the first was unanswered, so the chooser must not have been
    // asked twice.
    EXPECT_EQ(asked, 1);
    answer(out.path());
    EXPECT_EQ(panel.state().destination, out.path());
    // The label shows just the last part of the path; the tooltip carries all of it.
    const QString name = QString::fromStdString(out.path().filename().string());
    QLabel* shown = nullptr;
    for (auto* label : panel.form().findChildren<QLabel*>())
        if (label->text() == name)
            shown = label;
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->toolTip().toStdString(), out.path().string());
    EXPECT_EQ(shown->palette().color(QPalette::WindowText), EditorTheme::primary());
    // Export needs both a destination and at least one input. Here the folder is set and the
    // inputs are missing, the reverse of the count line test.
    EXPECT_FALSE(button(&panel, "Export")->isEnabled()) << "no inputs";

    // A cancelled chooser, starting from the chosen folder, keeps it.
    panel.chooseDestination();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(askedFrom, out.path());
    answer(std::nullopt);
    EXPECT_EQ(panel.state().destination, out.path());

    host.inputs = photos(folder, 1);
    ExportPanel ready(host, desktop);
    // Choosing works before the panel is shown; the button and the count line must be right when
    // it appears.
    ready.chooseDestination();
    answer(out.path());
    ASSERT_TRUE(orvel::test::showAndActivate(&ready));
    EXPECT_TRUE(button(&ready, "Export")->isEnabled());
    EXPECT_TRUE(showsText(&ready, "1 photograph · saved settings for each photograph"));
}

TEST(ExportPanel, StoppingAfterTheCurrentPhotographAndReopening)
{
    TempDir folder, out;
    Host host;
    host.inputs = photos(folder, 3);
    host.destination = out.path();
    host.settings.longEdge = 20; // refused even with resizing off
    // Held by pointer so that the panel can be destroyed in the middle of the run.
    auto panel = std::make_unique<ExportPanel>(host);
    ASSERT_TRUE(orvel::test::showAndActivate(panel.get()));
    // Return does the same as a click on Export, here up to the refusal.
    QTest::keyClick(panel.get(), Qt::Key_Return);
    ASSERT_TRUE(showsText(panel.get(), "Invalid export settings"));
    for (auto* label : panel->findChildren<QLabel*>()) {
        if (label->text() == "Invalid export settings") {
            EXPECT_GT(label->palette().color(QPalette::WindowText).red(), 200) << "in red";
        }
    }
    EXPECT_FALSE(host.model.isRunning());

    // Corrected in the form, the next start clears the message.
    auto& form = panel->form();
    // The field can be typed into once it is visible, so "Advanced" and resizing are switched on
    // first. This also means the accepted run has resizing on.
    QTest::mouseClick(named<QToolButton>(&form, "Advanced"), Qt::LeftButton);
    orvel::test::clickCheckBox(named<QCheckBox>(&form, "Resize to a maximum long edge"));
    type(named<QLineEdit>(&form, "Long edge"), "3000");
    host.gate->set(false);
    QTest::mouseClick(button(panel.get(), "Export"), Qt::LeftButton);
    ASSERT_TRUE(orvel::test::waitUntil([&] { return host.model.isRunning(); }));
    EXPECT_FALSE(showsText(panel.get(), "Invalid export settings"));
    EXPECT_FALSE(showsText(panel.get(), "Photographs")) << "the input list hides while running";
    EXPECT_FALSE(form.isEnabled());
    // The first photograph has begun (it waits at the gate): it is the
    // current one the button lets finish.
    ASSERT_TRUE(orvel::test::waitUntil(
        [&] { return host.model.jobs()[0].status == ExportJob::Status::rendering; }));

    auto* cancel = button(panel.get(), "Cancel After Current");
    ASSERT_TRUE(cancel);
    // The first photograph is in hand (held at the gate) when the run is
    // told to stop after it.
    ASSERT_TRUE(orvel::test::waitUntil([&] { return host.gate->held() == 1; }));
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The button stays in place as a notice, but is disabled so that the request cannot be
    // repeated.
    EXPECT_EQ(cancel->text(), "Stopping after current…");
    EXPECT_FALSE(cancel->isEnabled());

    // Escape hides the sheet; the batch runs on.
    QTest::keyClick(panel.get(), Qt::Key_Escape);
    EXPECT_FALSE(host.shown);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(host.model.isRunning());
    // The panel goes first and the gate opens second, so the run has to finish with no panel
    // there. It can because the host owns the model.
    panel.reset();
    host.gate->set(true);
    ASSERT_TRUE(orvel::test::waitUntil([&] { return !host.model.isRunning(); }));

    // Reopened: the last result, the cancelled rows, "Export Again".
    host.shown = true;
    ExportPanel reopened(host);
    ASSERT_TRUE(orvel::test::showAndActivate(&reopened));
    EXPECT_TRUE(showsText(&reopened, "Last Export Result"));
    EXPECT_TRUE(button(&reopened, "Export Again"));
    EXPECT_TRUE(button(&reopened, "Close"));
    EXPECT_TRUE(showsText(&reopened, "Photographs"));
    // IMG_0.jpg was in hand when the stop was asked for and is finished; the two not yet begun are
    // cancelled and not failed.
    EXPECT_EQ(rows(&reopened), (QStringList{"IMG_0.jpg completed", "IMG_1.jpg cancelled", "IMG_2.jpg cancelled"}));
    // The counter and the bar show what was done, not the cancelled rest.
    EXPECT_TRUE(showsText(&reopened, "1 / 3"));
    EXPECT_FALSE(showsText(&reopened, "3 / 3"));
    QProgressBar* bar = nullptr;
    for (auto* candidate : reopened.findChildren<QProgressBar*>())
        if (candidate->accessibleName() == "Export progress")
            bar = candidate;
    ASSERT_TRUE(bar);
    // One of three photographs in thousandths: 1000 / 3 gives 333. Counting the cancelled rows as
    // done would have filled the bar.
    EXPECT_EQ(bar->value(), 333);
    // A panel opened on a finished batch must stay open and not take the old result as a reason to
    // close.
    EXPECT_TRUE(host.shown);
}

TEST(ExportPanel, ARunWithoutAReportStaysOnTheResult)
{
    TempDir folder, out;
    Host host;
    host.inputs = photos(folder, 2);
    host.destination = out.path();
    // Without processing information no report is made. Both photographs succeed, so the missing
    // report is what keeps the panel open, in contrast to the clean run above.
    host.settings.processingInfo = false;
    ExportPanel panel(host);
    ASSERT_TRUE(orvel::test::showAndActivate(&panel));
    panel.start();
    ASSERT_TRUE(orvel::test::waitUntil([&] { return !host.model.isRunning(); }));
    // Lets events still in the queue arrive, so that a late request to close would be caught by
    // the check on `shown`.
    QApplication::processEvents();
    EXPECT_EQ(host.model.completedCount(), 2);
    EXPECT_TRUE(host.shown);
    EXPECT_TRUE(showsText(&panel, "Last Export Result"));
    // With no report there is nothing to reveal, so its button is absent while the one for the
    // folder remains.
    EXPECT_FALSE(button(&panel, "Export Report"));
    EXPECT_TRUE(button(&panel, "Show in File Manager"));
}
