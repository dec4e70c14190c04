/*
 * Drives the settings window through real clicks and key presses and checks both what it shows and
 * what it passes on to the model, the updates object and the data folder. The tests start from
 * openSettings, which returns once the first cache measurement has arrived, so later counts and
 * sizes have a known starting point. Changes are tested in both directions: user input must reach
 * the RecordingModel's call list, and signals emitted by the model must reach the widgets without
 * being written back. Measurements arrive later from the thread pool, so their results are awaited
 * with waitUntil instead of being read at once.
 */
#include "OrvelCore/recipe/ToolDefinitions.h"
#include "OrvelVideo/shell/VideoSettingsView.h"
#include "tests/OrvelVideo/shell_window/ShellFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <condition_variable>
#include <mutex>

using orvel::PresetCacheUsage;
using orvel::VideoModelInterface;
using orvel::VideoSettingsView;
using orvel::test::flatArea;
using orvel::test::readFile;
using orvel::test::screenshot;
using orvel::test::showAndActivate;
using orvel::test::waitUntil;
using orvel::test::writeFile;

namespace {

class VideoSettingsViewTest : public orvel::test::ShellTest {
protected:
    // Uses the app a test has already made, or makes a default one, so a test needing special
    // options calls makeApp first. The wait matters: without it the opening measurement could
    // still be running and be mistaken for one the test starts itself.
    VideoSettingsView& openSettings()
    {
        auto& app = app_ ? *app_ : makeApp();
        app.openSettings();
        EXPECT_TRUE(showAndActivate(app.settingsWindow()));
        VideoSettingsView& view = *app.settingsView();
        EXPECT_TRUE(waitUntil([&] { return view.measured(); }));
        return view;
    }

    // The folder the app is expected to measure; nothing here creates it, so a test that wants
    // files in it must do so first.
    std::filesystem::path previews() const { return data_ / "PresetPreviews-v1"; }

    // Answers the confirmation with the button of that text.
    static void answer(VideoSettingsView& view, const QString& button)
    {
        // The box is awaited because it need not be open yet when the click returns. A failed
        // ASSERT leaves only this helper, so the calling test carries on after it.
        ASSERT_TRUE(waitUntil([&] { return view.confirmation() && view.confirmation()->isVisible(); }));
        QMessageBox* box = view.confirmation();
        EXPECT_EQ(box->text(), "Clear Preview Cache?");
        EXPECT_EQ(box->informativeText(),
                  "Only generated previews will be removed. Your footage, Film Rolls, "
                  "edits and presets will stay in place.");
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        // Buttons are found by their visible text, so a renamed button ends in the FAIL below
        // rather than in a click on the wrong one.
        for (QAbstractButton* candidate : box->buttons()) {
            if (candidate->text() == button) {
                QTest::mouseClick(candidate, Qt::LeftButton);
                return;
            }
        }
        FAIL() << "no button " << button.toStdString();
    }

    static QStringList itemTexts(QComboBox* box)
    {
        QStringList texts;
        for (int index = 0; index < box->count(); ++index)
            texts.push_back(box->itemText(index));
        return texts;
    }
};

} // namespace

TEST_F(VideoSettingsViewTest, TheWindowOpensOnceOnTheCheckersTabAndWritesTheChoiceBack)
{
    auto& app = makeApp();
    // No window exists until settings are first opened.
    EXPECT_FALSE(app.settingsWindow());
    VideoSettingsView& view = openSettings();
    QWidget* window = app.settingsWindow();
    EXPECT_EQ(window->size(), QSize(650, 500));
    // The tabs sit 12 pixels in from each edge: 650 - 2 * 12 = 626 wide and 500 - 2 * 12 = 476
    // high.
    EXPECT_EQ(view.geometry(), QRect(12, 12, 626, 476));
    EXPECT_FALSE(window->isModal());
    QStringList labels;
    for (int index = 0; index < view.count(); ++index)
        labels.push_back(view.tabText(index));
    // The "&" is doubled so that it shows rather than marking a mnemonic.
    EXPECT_EQ(labels, (QStringList{"Interface", "Playback", "Cache && Storage", "Updates"}));
    EXPECT_EQ(VideoSettingsView::tagOf(view.currentIndex()), "playback");

    // The tab choice is bound both ways: turning to index 2 stores the tag "cache", and storing
    // "interface" turns the view back to index 0.
    view.setCurrentIndex(2);
    EXPECT_EQ(updates_->settingsTab(), "cache");
    updates_->setSettingsTab("interface");
    EXPECT_EQ(view.currentIndex(), 0);

    // Opening again raises the same window.
    window->hide();
    app.openSettings();
    EXPECT_EQ(app.settingsWindow(), window);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(VideoSettingsViewTest, InterfaceRowsSwitchTheModelsPanels)
{
    VideoSettingsView& view = openSettings();
    QStringList titles;
    for (auto* toggle : view.panelToggles())
        titles.push_back(toggle->text());
    // The input row comes first and has no tool definition of its own. The raw tool gets no row,
    // so the 17 titles are this one plus 16 tools, in the order of the definitions.
    QStringList expected{"Input → Rec.709"};
    for (const auto& definition : orvel::ToolDefinitions::all()) {
        if (definition.id != orvel::ToolID::raw)
            expected.push_back(QString::fromStdString(definition.title));
    }
    ASSERT_EQ(expected.size(), 17);
    EXPECT_EQ(titles, expected);

    QCheckBox* input = view.panelToggles()[0];
    QCheckBox* colorHead = view.panelToggles()[8];
    // Guards the fixed index 8: if the tools are reordered, this fails before the checks below
    // look at the wrong toggle.
    EXPECT_EQ(colorHead->text(), "Color Head");
    EXPECT_TRUE(input->isChecked());
    view.setCurrentIndex(0);
    orvel::test::clickCheckBox(input);
    // Comparing the whole list also proves that one click causes one call and that opening the
    // window wrote nothing to the model.
    EXPECT_EQ(model->calls, std::vector<std::string>{"setCorrectionPanelVisible input false"});
    EXPECT_FALSE(input->isChecked());
    // A change made elsewhere shows, without being written back.
    model->calls.clear();
    model->hidden.insert("colorHead");
    // Inserting into the set announces nothing by itself, so the signal is sent by hand.
    emit model->hiddenCorrectionPanelsChanged();
    EXPECT_FALSE(colorHead->isChecked());
    EXPECT_TRUE(model->calls.empty());
}

TEST_F(VideoSettingsViewTest, PlaybackIsBoundBothWaysAndPausedDuringAnExport)
{
    VideoSettingsView& view = openSettings();
    view.setCurrentIndex(1);
    QComboBox* quality = view.qualityPicker();
    EXPECT_EQ(itemTexts(quality), (QStringList{"Full", "Half", "Quarter"}));
    EXPECT_EQ(quality->currentText(), "Half");
    // Only the field is set, which records no call; anything in the call list afterwards would
    // come from the picker writing back.
    model->scale = 0.25;
    emit model->previewScaleChanged();
    EXPECT_EQ(quality->currentText(), "Quarter");
    EXPECT_TRUE(model->calls.empty()) << "showing a value never writes it";

    // The key goes to the widget with focus. Up moves from Quarter to the entry above it, Half,
    // which is written as 0.5 and recorded with six decimals.
    quality->setFocus();
    QTest::keyClick(quality, Qt::Key_Up);
    EXPECT_EQ(model->calls, std::vector<std::string>{"setPreviewScale 0.500000"});
    orvel::test::clickCheckBox(view.skimmingSwitch());
    orvel::test::clickCheckBox(view.loopSwitch());
    // Both switches are clicked once, from skimming on and looping off, so each value must flip.
    EXPECT_FALSE(model->skim);
    EXPECT_TRUE(model->looping);

    // An export locks what would change the preview or its cache: quality, limit and clearing.
    // Switches, panel toggles, measuring and showing folders stay usable.
    model->set(model->exportingValue, true, &VideoModelInterface::exportingChanged);
    EXPECT_FALSE(quality->isEnabled());
    EXPECT_FALSE(view.limitPicker()->isEnabled());
    EXPECT_FALSE(view.clearButton()->isEnabled());
    for (QWidget* stays :
         std::initializer_list<QWidget*>{view.skimmingSwitch(), view.loopSwitch(), view.panelToggles()[0],
                                         view.refreshButton(), view.showDataButton(), view.showCacheButton()})
        EXPECT_TRUE(stays->isEnabled()) << stays->metaObject()->className();
    model->set(model->exportingValue, false, &VideoModelInterface::exportingChanged);
    // The lock must also lift when the export ends, without the window being opened again.
    EXPECT_TRUE(quality->isEnabled());
}

TEST_F(VideoSettingsViewTest, TheCacheTabMeasuresThePreviewFolderAndShowsWhereDataLives)
{
    VideoSettingsView& view = openSettings();
    view.setCurrentIndex(2);
    // The folder does not exist yet; that counts as empty and not as an error. The size text is
    // built with QLocale because its wording depends on the system's language.
    EXPECT_EQ(view.sizeValue()->text(), QLocale().formattedDataSize(0));
    EXPECT_EQ(view.countValue()->text(), "0");
    EXPECT_EQ(view.limitPicker()->currentText(), "512 MB");
    EXPECT_EQ(itemTexts(view.limitPicker()), (QStringList{"128 MB", "256 MB", "512 MB", "1 GB", "2 GB"}));
    EXPECT_EQ(view.dataPath()->text().toStdString(), data_.path().string());
    EXPECT_EQ(view.cachePath()->text().toStdString(), previews().string());

    // Of these files only a.jpg and b.jpg count, giving 2 files and 2048 + 2048 = 4096 bytes. The
    // PNG, the JPEG in the subfolder and the symbolic link are left out. Since c.png and d.jpg are
    // 4096 bytes each, counting either would change the total as well as the count.
    std::filesystem::create_directories(previews() / "sub");
    writeFile(previews() / "a.jpg", std::string(2048, 'a'));
    writeFile(previews() / "b.jpg", std::string(2048, 'b'));
    writeFile(previews() / "c.png", std::string(4096, 'c'));
    writeFile(previews() / "sub" / "d.jpg", std::string(4096, 'd'));
    std::filesystem::create_symlink(previews() / "a.jpg", previews() / "e.jpg");
    QTest::mouseClick(view.refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view.cacheCount() == 2; }));
    EXPECT_EQ(view.cacheBytes(), 4096);
    EXPECT_EQ(view.sizeValue()->text(), QLocale().formattedDataSize(4096));
    EXPECT_EQ(view.countValue()->text(), "2");

    QTest::mouseClick(view.showDataButton(), Qt::LeftButton);
    QTest::mouseClick(view.showCacheButton(), Qt::LeftButton);
    // Both folders arrive in click order through the showFolder service of the fixture, so no file
    // manager opens.
    EXPECT_EQ(shownFolders, (std::vector<std::filesystem::path>{data_.path(), previews()}));
}

TEST_F(VideoSettingsViewTest, AChosenLimitIsSavedAppliedAndRemeasuredOnce)
{
    int measurements = 0;
    measure = [&] {
        ++measurements;
        return orvel::presetCacheDiskUsage();
    };
    VideoSettingsView& view = openSettings();
    view.setCurrentIndex(2);
    // Opening has already measured, so later counts are taken relative to this number.
    const int before = measurements;
    QComboBox* limit = view.limitPicker();
    limit->setFocus();
    // End jumps to the last entry, which is stored in megabytes as 2048.
    QTest::keyClick(limit, Qt::Key_End); // 2 GB
    EXPECT_EQ(readFile(data_ / "PreviewCacheSettings.json"), R"({"diskLimitMB":2048})");
    EXPECT_EQ(model->callsStartingWith("applyPreviewCachePreferences").size(), 1u);
    // Choosing a limit starts a new measurement, and the count may be read only after it has
    // finished.
    ASSERT_TRUE(waitUntil([&] { return view.measured(); }));
    EXPECT_EQ(measurements, before + 1);
    EXPECT_FALSE(view.message());

    // The value already chosen does nothing.
    emit limit->activated(limit->currentIndex());
    EXPECT_EQ(model->callsStartingWith("applyPreviewCachePreferences").size(), 1u);
    EXPECT_EQ(measurements, before + 1);

    // A save that fails says why and tells the model nothing.
    writeFile(data_ / "blocker", "");
    environment_.set("ORVELLAB_DATA_DIR", (data_ / "blocker" / "data").string());
    QTest::keyClick(limit, Qt::Key_Home); // 128 MB
    ASSERT_TRUE(view.message());
    EXPECT_TRUE(view.message()->startsWith("Cache settings couldn't be saved. "))
        << view.message()->toStdString();
    // Longer than the fixed opening, so a reason follows it.
    EXPECT_GT(view.message()->size(), QString("Cache settings couldn't be saved. ").size());
    EXPECT_TRUE(view.messageLine()->isVisible());
    // The picker keeps the user's choice of 128 MB although the file still holds 2048; the two may
    // differ after a failed save.
    EXPECT_EQ(limit->currentText(), "128 MB");
    EXPECT_EQ(model->callsStartingWith("applyPreviewCachePreferences").size(), 1u);
    EXPECT_EQ(readFile(data_ / "PreviewCacheSettings.json"), R"({"diskLimitMB":2048})");
}

TEST_F(VideoSettingsViewTest, ClearingAsksFirstAndReportsTheOutcome)
{
    VideoSettingsView& view = openSettings();
    view.setCurrentIndex(2);

    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    answer(view, "Cancel");
    // After Cancel the box must be gone before the next click, or the next answer could find the
    // old one.
    ASSERT_TRUE(waitUntil([&] { return !view.confirmation(); }));
    EXPECT_FALSE(view.busy());
    EXPECT_FALSE(view.message());
    EXPECT_TRUE(model->callsStartingWith("clearPreviewCaches").empty());

    // While the model clears, the cache controls wait.
    model->holdClear = true;
    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    answer(view, "Clear Preview Cache");
    ASSERT_TRUE(waitUntil([&] { return view.busy(); }));
    EXPECT_FALSE(view.limitPicker()->isEnabled());
    EXPECT_FALSE(view.refreshButton()->isEnabled());
    EXPECT_FALSE(view.clearButton()->isEnabled());
    EXPECT_TRUE(view.clearProgress()->isVisible());
    // A file written during the clear makes the next count 1 instead of the earlier 0, so the wait
    // below can only succeed on a new measurement.
    std::filesystem::create_directories(previews());
    writeFile(previews() / "left.jpg", std::string(10, 'x'));
    model->finishClear();
    // finishClear reports back directly, so the end of the busy state is checked without waiting.
    EXPECT_FALSE(view.busy());
    EXPECT_FALSE(view.clearProgress()->isVisible());
    EXPECT_EQ(view.message(), "Preview cache cleared.");
    EXPECT_EQ(view.messageLine()->text(), "Preview cache cleared.");
    ASSERT_TRUE(waitUntil([&] { return view.cacheCount() == 1; })) << "measured again after the clear";

    // The model refuses while an export runs that started after the question.
    model->holdClear = false;
    model->clearFailure = "Wait for the export to finish before clearing previews.";
    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    answer(view, "Clear Preview Cache");
    // The earlier success message may still be showing, so the wait also asks for a different
    // text; not being busy alone could be true before the clear begins.
    ASSERT_TRUE(waitUntil([&] { return !view.busy() && view.message() != "Preview cache cleared."; }));
    EXPECT_EQ(view.message(),
              "The cache couldn't be cleared. Wait for the export to finish before clearing previews.");

    // With an export already running nothing is asked.
    model->set(model->exportingValue, true, &VideoModelInterface::exportingChanged);
    // The button is disabled during an export, so the method is called directly to reach its own
    // check.
    view.clearCache();
    EXPECT_FALSE(view.confirmation());
}

TEST_F(VideoSettingsViewTest, OnlyTheNewestMeasurementIsShown)
{
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    int calls = 0;
    // Call 1 belongs to opening the window and reports 0 files. Call 2 is held back and later
    // reports 9 files. Call 3 answers at once with 1 file of 10 bytes, which is the result that
    // must remain.
    measure = [&]() -> PresetCacheUsage {
        std::unique_lock lock(mutex);
        // The number is copied while the lock is held. The wait below gives up the lock, so call 3
        // can come in and raise calls while call 2 still knows which one it is.
        const int call = ++calls;
        if (call == 2) {
            // This one started before the clear: it answers last, with the old size.
            released.wait(lock, [&] { return release; });
            return {999999, 9};
        }
        return {call == 1 ? 0 : 10, call == 1 ? 0 : 1};
    };
    VideoSettingsView& view = openSettings();
    view.setCurrentIndex(2);
    view.refresh(); // the slow, stale one
    // Call 2 must have started before the next refresh; otherwise the two could swap numbers and
    // the newer request would be the one held back.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return calls == 2;
    }));
    view.refresh();
    ASSERT_TRUE(waitUntil([&] { return view.cacheCount() == 1; }));
    {
        // The flag changes under the same mutex the waiting call uses, so the wake-up cannot fall
        // between its test of the flag and its sleep.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(waitUntil([&] { return view.measured(); }));
    EXPECT_EQ(view.cacheCount(), 1);
    EXPECT_EQ(view.cacheBytes(), 10);
}

TEST_F(VideoSettingsViewTest, ScreenshotsOfEachTab)
{
    VideoSettingsView& view = openSettings();
    QWidget* window = app_->settingsWindow();
    const QColor background = window->palette().color(QPalette::Window);
    const char* names[] = {"settings-interface", "settings-playback", "settings-cache", "settings-updates"};
    for (int index = 0; index < 4; ++index) {
        view.setCurrentIndex(index);
        const QImage image = screenshot(window, names[index]);
        EXPECT_EQ(image.size(), QSize(650, 500)) << names[index];
        // The inset around the tabs is the window's own flat colour.
        EXPECT_TRUE(flatArea(image, QRect(0, 0, 650, 10), background)) << names[index];
        EXPECT_TRUE(flatArea(image, QRect(0, 490, 650, 10), background)) << names[index];
    }
}
