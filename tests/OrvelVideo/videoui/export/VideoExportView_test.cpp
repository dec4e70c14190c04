// The Export tab against a host of the test's making: settings rows, the
// start button, progress, the written movies, and the clip preview cards.
#include "OrvelCore/tables/BuiltinLooks.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/ParameterRow.h"
#include "OrvelVideo/editorkit/VideoWidgets.h"
#include "OrvelVideo/videoui/VideoExportClipPreview.h"
#include "OrvelVideo/videoui/VideoExportView.h"
#include "tests/OrvelVideo/videoui/export/FakeExportHost.h"
#include "tests/support/TempDir.h"
#include "tests/support/window/WindowTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

using namespace orvel;
using namespace orvel::test;

namespace {

// Exercises the Export view against FakeExportHost, where the test publishes each state by hand
// and counts what the view asks for. The fixture builds a view over three clips and a folder; host
// setters push state into the view, and its controls write back into the host's settings. Desktop
// stands in for the file manager and records what it is told to show or open. The second half
// follows the preview cards: a card requests a still under a key, and the test finishes, fails or
// replaces that load. Cards exist only for cells in view, so tests wait for one before using it.
struct Desktop {
    // One entry per call, with the call's whole list of files.
    std::vector<std::vector<std::filesystem::path>> shown;
    std::vector<std::filesystem::path> opened;
    // What the reveal callback reports back. With false the view falls back to opening the folder.
    bool answers = true;
    VideoExportDesktop desktop()
    {
        return {[this](const std::vector<std::filesystem::path>& files) {
                    // Recorded before answering, so a refused reveal is counted as well.
                    shown.push_back(files);
                    return answers;
                },
                [this](const std::filesystem::path& folder) { opened.push_back(folder); }};
    }
};

class ExportViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each fake clip lasts four seconds by default, which gives the 12 seconds of the roll
        // summary checked further down.
        host.setRoll({fakeClip("A001.mov"), fakeClip("B002.mp4"), fakeClip("C003.mov")});
        host.setDirectory(std::filesystem::path("/exports"));
        view = std::make_unique<VideoExportView>(host, desktop.desktop());
        view->setPalette(EditorTheme::palette());
        view->resize(1280, 800);
    }
    // Qt reports a child as visible only while its window is shown, so a test that checks
    // visibility calls this first.
    bool shown() { return showAndActivate(view.get()); }

    // Order matters: the view works on this host and on callbacks into desktop. Members are
    // destroyed from last to first, so the view goes before both.
    FakeExportHost host;
    Desktop desktop;
    std::unique_ptr<VideoExportView> view;
};

TEST_F(ExportViewTest, SettingsRowsAndCaptionsFollowTheSettings)
{
    ASSERT_TRUE(shown());
    EXPECT_EQ(view->title()->text(), QStringLiteral("Export Film Roll"));
    // The settings column keeps its 440 pixels in a view 1280 wide.
    EXPECT_EQ(view->settingsBox()->parentWidget()->width(), 440);
    EXPECT_EQ(view->format()->itemText(0), QStringLiteral("H.264"));
    EXPECT_EQ(view->format()->itemText(1), QStringLiteral("ProRes 422 HQ"));
    EXPECT_EQ(view->exportMode()->itemText(0), QStringLiteral("Film Roll · one movie"));
    EXPECT_EQ(view->exportMode()->itemText(1), QStringLiteral("Separate clips"));
    EXPECT_EQ(view->frameRate()->count(), 10);
    EXPECT_EQ(view->bitrate()->label(), QStringLiteral("Average Bitrate · Mbps"));
    EXPECT_EQ(view->keyframes()->label(), QStringLiteral("Keyframe Interval · seconds"));
    EXPECT_EQ(view->includeAudio()->text(), QStringLiteral("Include Audio"));
    EXPECT_EQ(view->suffix()->placeholderText(), QStringLiteral("_Orvel"));
    EXPECT_EQ(view->suffix()->width(), 150);

    // The caption depends on both fields: the native-rate text appears only when clips are
    // separate and the rate is "Match each clip".
    struct Case {
        bool separate;
        const char* rate;
        const char* caption;
    };
    const Case cases[] = {
        {false, "Match first clip",
         "Constant frame rate. Match first clip uses the first clip’s frame rate for every output."},
        {true, "Match each clip", "Each clip keeps its native frame rate."},
        // Picked earlier with separate clips, kept with one movie.
        {false, "Match each clip",
         "Constant frame rate. Match first clip uses the first clip’s frame rate for every output."},
        {true, "25",
         "Constant frame rate. Match first clip uses the first clip’s frame rate for every output."},
    };
    for (const Case& c : cases) {
        // Starts from the host's present settings and changes two fields, so the others carry over
        // from case to case.
        VideoExportSettings settings = host.exportSettings();
        settings.separateClips = c.separate;
        settings.frameRate = c.rate;
        host.setExportSettings(settings);
        EXPECT_EQ(view->frameRateCaption()->text(), QString::fromUtf8(c.caption)) << c.separate << c.rate;
        EXPECT_EQ(view->frameRate()->currentText(), QString::fromUtf8(c.rate));
        // The enabled flag of a single entry belongs to the item model behind the combo box, which
        // is a QStandardItemModel by default.
        const auto* items = qobject_cast<QStandardItemModel*>(view->frameRate()->model());
        ASSERT_NE(items, nullptr);
        // With one movie the entry is disabled and not removed. The indices of the other rates
        // stay put, and an earlier choice of it can still be shown as the current text.
        EXPECT_EQ(items->item(1)->isEnabled(), c.separate);
        EXPECT_EQ(view->frameRate()->itemText(1), QStringLiteral("Match each clip"));
    }

    // ProRes hides the H.264 rows; their values stay and come back.
    VideoExportSettings settings = host.exportSettings();
    settings.bitrateMbps = 120;
    settings.keyframeSeconds = 4.5;
    host.setExportSettings(settings);
    EXPECT_TRUE(view->h264Section()->isVisible());
    EXPECT_EQ(view->h264Caption()->text(), QStringLiteral("H.264 High · 8-bit · AAC 320 kbps"));
    EXPECT_FALSE(view->proResCaption()->isVisible());
    // setCurrentIndex alone does not emit activated, which Qt keeps for choices made by the user.
    // The test therefore sends the signal itself, after moving the index as a real choice would.
    view->format()->setCurrentIndex(1);
    emit view->format()->activated(1);
    EXPECT_EQ(host.exportSettings().codec, VideoExportCodec::proResHQ);
    EXPECT_FALSE(view->h264Section()->isVisible());
    EXPECT_TRUE(view->proResCaption()->isVisible());
    EXPECT_EQ(view->proResCaption()->text(),
              QStringLiteral("10-bit · 4:2:2 · Intraframe · PCM audio\n"
                             "ProRes HQ is a high-quality compressed master."));
    view->format()->setCurrentIndex(0);
    emit view->format()->activated(0);
    // Both values were set before the change to ProRes, so hiding the rows must not reset the
    // fields. 4.5 is exact in binary and can be compared with EXPECT_EQ.
    EXPECT_EQ(host.exportSettings().bitrateMbps, 120);
    EXPECT_EQ(host.exportSettings().keyframeSeconds, 4.5);
    EXPECT_TRUE(view->h264Section()->isVisible());

    // Each control writes its own field.
    QTest::mouseClick(view->includeAudio(), Qt::LeftButton, {},
                      QPoint(8, view->includeAudio()->height() / 2));
    // Audio is included at the start, so a single click turns it off.
    EXPECT_FALSE(host.exportSettings().includeAudio);
    // Selecting the text first makes the typed suffix replace the present one instead of extending
    // it.
    view->suffix()->selectAll();
    QTest::keyClicks(view->suffix(), "_Graded");
    EXPECT_EQ(host.exportSettings().suffix, "_Graded");
    // Here the signal's argument alone carries the choice, as the box's own index is not moved
    // first; entry 2 stands for "4K UHD".
    emit view->resolution()->activated(2);
    EXPECT_EQ(host.exportSettings().resolution, "4K UHD");
    QTest::mouseClick(view->choose(), Qt::LeftButton);
    EXPECT_EQ(host.chooses, 1);
}

TEST_F(ExportViewTest, StartTitlesAndWhatDisablesTheStart)
{
    // The arguments are exporting, separate clips and clip count. Exporting wins over the other
    // two, and the count matters only for separate clips.
    EXPECT_EQ(VideoExportView::startTitle(false, false, 3), QStringLiteral("Export Film Roll"));
    EXPECT_EQ(VideoExportView::startTitle(false, true, 3), QStringLiteral("Export 3 Clips"));
    EXPECT_EQ(VideoExportView::startTitle(false, true, 1), QStringLiteral("Export 1 Clips"));
    EXPECT_EQ(VideoExportView::startTitle(false, true, 0), QStringLiteral("Export 0 Clips"));
    EXPECT_EQ(VideoExportView::startTitle(true, true, 3), QStringLiteral("Exporting…"));
    ASSERT_TRUE(shown());
    EXPECT_EQ(view->start()->text(), QStringLiteral("Export Film Roll"));
    EXPECT_TRUE(view->start()->isEnabled());
    QTest::mouseClick(view->start(), Qt::LeftButton);
    // The fake only counts the request. The view turns to its exporting state when the host
    // publishes one, so the cases below still begin idle.
    EXPECT_EQ(host.starts, 1);

    struct Case {
        const char* name;
        std::function<void()> set;
        const char* reason;
    };
    // Kept because a case below empties the roll; it is put back near the end of the test.
    const auto roll = host.roll();
    // Returns a closure that runs later from the table. suffix is captured by value because the
    // parameter is gone by then, while the fixture is reached by reference.
    auto withSuffix = [&](const char* suffix) {
        return [&, suffix] {
            VideoExportSettings settings = host.exportSettings();
            settings.suffix = suffix;
            host.setExportSettings(settings);
        };
    };
    // The cases pile up and their order matters. When the folder is removed the suffix is still
    // "a:b", yet "no folder" is reported; the empty roll then wins while the folder is still
    // missing, and exporting wins over everything. A reordered table would test a different
    // precedence.
    const std::vector<Case> cases{
        {"letters, digits and underscores", withSuffix("_Take_2"), ""},
        {"slash", withSuffix("a/b"), "slash"},
        {"colon", withSuffix("a:b"), "colon"},
        {"no folder", [&] { host.setDirectory(std::nullopt); }, "no folder"},
        {"empty roll", [&] { host.setRoll({}); }, "empty roll"},
        {"exporting", [&] { host.setExportState(true, 0, QStringLiteral("Preparing export…")); },
         "exporting"},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(view->disabledReason(), QString::fromUtf8(c.reason)) << c.name;
        // An empty reason string means that nothing blocks the start, so the button must be
        // enabled exactly then.
        EXPECT_EQ(view->start()->isEnabled(), *c.reason == 0) << c.name;
    }
    EXPECT_EQ(view->start()->text(), QStringLiteral("Exporting…"));
    EXPECT_FALSE(view->settingsBox()->isEnabled());
    // Ends the export while the roll is still empty, which leaves the zero-clip texts to be
    // checked.
    host.setExportState(false, 0, {});
    VideoExportSettings settings = host.exportSettings();
    settings.separateClips = true;
    host.setExportSettings(settings);
    EXPECT_EQ(view->start()->text(), QStringLiteral("Export 0 Clips"));
    EXPECT_EQ(view->rollSummary()->text(), QStringLiteral("0 clips · 00:00:00.000"));
    EXPECT_TRUE(view->emptyHint()->isVisible());
    EXPECT_EQ(view->emptyHint()->text(), QStringLiteral("Select footage in Files to build your Film Roll."));
    host.setRoll(roll);
    EXPECT_EQ(view->start()->text(), QStringLiteral("Export 3 Clips"));
    // Three clips of four seconds each. The summary and title follow the roll, although the folder
    // is still unset and the suffix still holds a colon.
    EXPECT_EQ(view->rollSummary()->text(), QStringLiteral("3 clips · 00:00:12.000"));
    EXPECT_FALSE(view->emptyHint()->isVisible());
}

TEST_F(ExportViewTest, DestinationReadsTheFolderOrAsksForOneKeepingBothEndsOfALongPath)
{
    ASSERT_TRUE(shown());
    EXPECT_EQ(view->destination()->text(), QStringLiteral("/exports"));
    host.setDirectory(std::nullopt);
    // Without a folder the same label carries the prompt.
    EXPECT_EQ(view->destination()->text(), QStringLiteral("Choose an output folder"));
    const std::string longPath = "/home/editor/Projects/Feature Film 2026/Reel 04/Colour/Grades/Exports/"
                                 "Director's Review/Second Pass With Notes From The Producer/Final Selects";
    host.setDirectory(std::filesystem::path(longPath));
    // How the path is shortened depends on the label's laid-out width, so pending layout work has
    // to finish first.
    settleEvents();
    // These are the lines as displayed, which can be shorter than the full path.
    const QStringList lines = view->destination()->shownLines();
    ASSERT_GE(lines.size(), 1);
    EXPECT_LE(lines.size(), 2);
    // Joined without a separator, so the start of the first line and the end of the last can be
    // checked whether the path takes one line or two.
    const QString shownText = lines.join(QString());
    EXPECT_TRUE(shownText.startsWith(QStringLiteral("/home/editor"))) << shownText.toStdString();
    EXPECT_TRUE(shownText.endsWith(QStringLiteral("Final Selects"))) << shownText.toStdString();
    // The cut falls somewhere between the two ends, and the ellipsis marks it.
    EXPECT_TRUE(shownText.contains(QStringLiteral("…")));
}

TEST_F(ExportViewTest, ProgressCancelAndTheWrittenMovies)
{
    TempDir folder;
    const auto first = folder / "A001_Orvel.mov";
    const auto second = folder / "B002_Orvel.mov";
    // The files must be real, since the view checks which movies still exist. The temporary stream
    // closes at the end of the statement, so the file is complete before the next line.
    std::ofstream(first) << "movie";
    std::ofstream(second) << "movie";
    host.setDirectory(folder.path());
    ASSERT_TRUE(shown());
    EXPECT_FALSE(view->progressBlock()->isVisible());
    EXPECT_FALSE(view->cancel()->isVisible());
    EXPECT_FALSE(view->showMovies()->isVisible());

    host.setExportState(true, 0.625, QStringLiteral("Exporting B002_Orvel.mov"), {first});
    EXPECT_TRUE(view->cancel()->isVisible());
    EXPECT_TRUE(view->progressBlock()->isVisible());
    // The bar counts in thousandths: 0.625 becomes 625, and 0.5 below becomes 500.
    EXPECT_EQ(view->progress()->value(), 625);
    EXPECT_EQ(view->message()->text(), QStringLiteral("Exporting B002_Orvel.mov"));
    // The text can be selected with the mouse, for instance to copy a message.
    EXPECT_TRUE(view->message()->textInteractionFlags() & Qt::TextSelectableByMouse);
    QTest::mouseClick(view->cancel(), Qt::LeftButton);
    // The click only asks the host to cancel. The view keeps showing an export until the host
    // publishes that it has ended.
    EXPECT_EQ(host.cancels, 1);
    // The bar shows what the host publishes, also when it is lower.
    host.setExportState(true, 0.5, QStringLiteral("Finishing the current frame…"), {first});
    EXPECT_EQ(view->progress()->value(), 500);
    host.setExportState(false, 0.5, QStringLiteral("Export cancelled"), {first});
    EXPECT_FALSE(view->cancel()->isVisible());
    EXPECT_TRUE(view->progressBlock()->isVisible());
    EXPECT_EQ(view->message()->text(), QStringLiteral("Export cancelled"));
    EXPECT_TRUE(view->settingsBox()->isEnabled());
    // A movie finished before the cancel is still offered, because the published list contains it.
    ASSERT_TRUE(view->showMovies()->isVisible());
    EXPECT_EQ(view->showMovies()->text(), QStringLiteral("Show Exported Movies"));

    // Only the movies that still exist, in one call; none left: the folder.
    host.setExportState(false, 1.0, QStringLiteral("Export complete · 2 movies"), {first, second});
    // Removed after the host reported it, so the view has to look at the disk when the button is
    // clicked and cannot rely on the list alone.
    std::filesystem::remove(second);
    QTest::mouseClick(view->showMovies(), Qt::LeftButton);
    ASSERT_EQ(desktop.shown.size(), 1u);
    EXPECT_EQ(desktop.shown[0], (std::vector<std::filesystem::path>{first}));
    EXPECT_TRUE(desktop.opened.empty());
    // From here the desktop refuses to reveal files, which sends the view to the folder instead.
    desktop.answers = false;
    view->showExportedMovies();
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0], folder.path());
    std::filesystem::remove(first);
    view->showExportedMovies();
    // Still two calls, the accepted one and the refused one. With no movie left, the view goes
    // straight to the folder without an empty reveal.
    EXPECT_EQ(desktop.shown.size(), 2u);
    ASSERT_EQ(desktop.opened.size(), 2u);
    EXPECT_EQ(desktop.opened[1], folder.path());
}

// --- Clip preview cards ---------------------------------------------------------------

VideoExportClipPreview* cardOf(VideoExportView& view, std::size_t index)
{
    // Null stands both for a missing cell and for a cell without a card, so waits can call this
    // before the grid has been filled.
    return index < view.cells().size() ? view.cells()[index]->card() : nullptr;
}

TEST_F(ExportViewTest, CardsShowTheirStateForTheirKeyAndPauseDuringAnExport)
{
    ASSERT_TRUE(shown());
    ASSERT_TRUE(waitUntil([&] { return cardOf(*view, 2) != nullptr; }));
    auto* card = cardOf(*view, 0);
    const VideoClip clip = host.roll()[0];
    EXPECT_EQ(card->content(), VideoExportClipPreview::Content::placeholder);
    EXPECT_EQ(card->placeholderText()->text(), QStringLiteral("Preparing processed preview…"));
    // A new card asks for its still by itself, once.
    EXPECT_EQ(host.loadsOf(clip.id), 1);
    EXPECT_EQ(card->nameLabel()->text(), QStringLiteral("A001.mov"));
    EXPECT_EQ(card->durationLabel()->text(), QStringLiteral("00:00:04.000 · Rec.709 SDR"));

    struct Case {
        const char* name;
        VideoExportPreviewState state;
        VideoExportClipPreview::Content content;
    };
    // The host derives the key from the clip. A state counts for the card only if it carries this
    // same key.
    const std::string key = host.exportPreviewKey(clip);
    // A flat 16×9 image of four bytes per pixel, 576 bytes in all.
    const auto image =
        std::make_shared<Rgba8Image>(Rgba8Image{16, 9, std::vector<std::uint8_t>(16 * 9 * 4, 200)});
    // The last case is ready and has an image but carries another key, so the card stays on its
    // placeholder and does not show a picture of an older edit.
    const Case cases[] = {
        {"ready", VideoExportPreviewState::ready(key, image), VideoExportClipPreview::Content::still},
        {"failed", VideoExportPreviewState::failed(key, QStringLiteral("Cannot render processed preview")),
         VideoExportClipPreview::Content::failed},
        {"loading", VideoExportPreviewState::loading(key), VideoExportClipPreview::Content::placeholder},
        {"another key", VideoExportPreviewState::ready("older", image),
         VideoExportClipPreview::Content::placeholder},
    };
    for (const Case& c : cases) {
        host.setPreview(clip.id, c.state);
        EXPECT_EQ(card->content(), c.content) << c.name;
    }
    // Set once more because the loop ended on a placeholder, and Retry is offered only after a
    // failure.
    host.setPreview(clip.id,
                    VideoExportPreviewState::failed(key, QStringLiteral("Cannot render processed preview")));
    EXPECT_EQ(card->failureText()->text(), QStringLiteral("Cannot render processed preview"));
    EXPECT_TRUE(card->retry()->isVisible());
    EXPECT_EQ(card->retry()->text(), QStringLiteral("Retry"));

    // Retry asks again for the same key and shows the placeholder.
    const int before = host.loadsOf(clip.id);
    QTest::mouseClick(card->retry(), Qt::LeftButton);
    EXPECT_EQ(host.loadsOf(clip.id), before + 1);
    EXPECT_EQ(card->content(), VideoExportClipPreview::Content::placeholder);
    host.finishLoad(clip.id);
    EXPECT_EQ(card->content(), VideoExportClipPreview::Content::still);
    EXPECT_EQ(card->still()->accessibleName(), QStringLiteral("Processed export preview: A001.mov, ") +
                                                   VideoExportClipPreview::profileName(clip, host));

    // During an export: ready cards keep their still, the others pause and
    // ask for nothing.
    const int loads = int(host.loads.size());
    // The second clip's load was never finished, so its task is still open. The handle is taken
    // now because its cancellation is read after the export has begun.
    const ModelTaskHandle running = host.lastLoad(host.roll()[1].id).task;
    host.setExportState(true, 0, QStringLiteral("Preparing export…"));
    EXPECT_TRUE(running->isCancelled());
    EXPECT_EQ(card->content(), VideoExportClipPreview::Content::still);
    auto* other = cardOf(*view, 1);
    EXPECT_EQ(other->content(), VideoExportClipPreview::Content::placeholder);
    EXPECT_EQ(other->placeholderText()->text(), QStringLiteral("Preview paused during export"));
    EXPECT_EQ(int(host.loads.size()), loads);
    // After it, the cards without a still load again; the ready one returns.
    host.setExportState(false, 1, QStringLiteral("Export complete · 1 movie"));
    // The first load was cancelled by the export; the second belongs to the resumed card.
    EXPECT_EQ(host.loadsOf(host.roll()[1].id), 2);
    // The card that kept its still asks for nothing more.
    EXPECT_EQ(host.loadsOf(clip.id), before + 1);
    EXPECT_EQ(other->placeholderText()->text(), QStringLiteral("Preparing processed preview…"));
}

TEST_F(ExportViewTest, AClipWhoseFileVanishedFailsOnceAndWaitsForRetry)
{
    // Without a stamp the clip keys on itself; its render finds no file.
    ASSERT_TRUE(shown());
    ASSERT_TRUE(waitUntil([&] { return cardOf(*view, 0) != nullptr; }));
    auto* card = cardOf(*view, 0);
    const Uuid id = host.roll()[0].id;
    // Copied, so that the card's later key can be compared with the one that failed.
    const std::string key = card->key();
    host.failLoad(id, QStringLiteral("The movie file could not be read."));
    ASSERT_EQ(card->content(), VideoExportClipPreview::Content::failed);
    // What else the model publishes (other stills, the suffix, progress)
    // asks for no second attempt.
    host.finishLoad(host.roll()[1].id);
    VideoExportSettings settings = host.exportSettings();
    settings.suffix = "_Take";
    host.setExportSettings(settings);
    // Exporting was false before and stays false, so this is a mere progress update and not the
    // end of an export, after which cards without a still load again.
    host.setExportState(false, 0.3, QStringLiteral("Export failed"));
    settleEvents();
    EXPECT_EQ(card->key(), key);
    EXPECT_EQ(host.loadsOf(id), 1);
    EXPECT_EQ(card->content(), VideoExportClipPreview::Content::failed);
    EXPECT_TRUE(card->retry()->isVisible());
    QTest::mouseClick(card->retry(), Qt::LeftButton);
    // Only the click leads to a second load, and it goes out under the unchanged key.
    EXPECT_EQ(host.loadsOf(id), 2);
    EXPECT_EQ(host.lastLoad(id).key, key);
}

TEST_F(ExportViewTest, AnEditShowsThePlaceholderThenTheNewStillAndKeysAreNotMadeAtPaint)
{
    ASSERT_TRUE(shown());
    ASSERT_TRUE(waitUntil([&] { return cardOf(*view, 0) != nullptr; }));
    auto* card = cardOf(*view, 0);
    const Uuid id = host.roll()[0].id;
    host.finishLoad(id);
    ASSERT_EQ(card->content(), VideoExportClipPreview::Content::still);
    const std::string oldKey = card->key();
    // Changes the first clip in place, so its id stays while its key becomes a different one.
    host.editClip(0, 1.5);
    EXPECT_NE(card->key(), oldKey);
    EXPECT_EQ(card->content(), VideoExportClipPreview::Content::placeholder);
    // The new load is already requested under the new key when editClip returns.
    EXPECT_EQ(host.lastLoad(id).key, card->key());
    host.finishLoad(id, Qt::darkRed);
    EXPECT_EQ(card->content(), VideoExportClipPreview::Content::still);
    // Painting asks for no key.
    const int keys = host.keyCalls;
    for (int i = 0; i < 3; ++i) {
        // repaint() paints before it returns, unlike update(), so each pass really goes through
        // the paint code.
        card->repaint();
        view->repaint();
    }
    EXPECT_EQ(host.keyCalls, keys);
}

TEST_F(ExportViewTest, ACardScrolledOutIsReleasedAndReloadsFromTheCacheWhenBack)
{
    std::vector<VideoClip> roll;
    for (int i = 0; i < 12; ++i)
        roll.push_back(fakeClip("R" + std::to_string(i) + ".mov"));
    host.setRoll(roll);
    // Twelve clips need more height than 600 pixels, so the last cells start outside the view.
    view->resize(1280, 600);
    ASSERT_TRUE(shown());
    ASSERT_TRUE(waitUntil([&] { return cardOf(*view, 0) != nullptr; }));
    EXPECT_EQ(cardOf(*view, 11), nullptr) << "a cell out of view has no card";
    host.finishLoad(roll[0].id);
    ASSERT_EQ(cardOf(*view, 0)->content(), VideoExportClipPreview::Content::still);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    // The card is looked up anew in each poll. A pointer kept from before would dangle once the
    // card has been released.
    ASSERT_TRUE(waitUntil([&] { return cardOf(*view, 0) == nullptr && cardOf(*view, 11) != nullptr; }));
    // The host is told about the release, and below its published previews no longer hold an entry
    // for the clip.
    EXPECT_NE(std::find(host.releases.begin(), host.releases.end(), roll[0].id), host.releases.end());
    EXPECT_EQ(host.exportPreviews().count(roll[0].id), 0u);
    view->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(waitUntil([&] { return cardOf(*view, 0) != nullptr; }));
    // No finishLoad follows the scroll back, so the still has to come from the host's own answer
    // to the new request.
    EXPECT_EQ(cardOf(*view, 0)->content(), VideoExportClipPreview::Content::still)
        << "from the renderer's cache";
}

TEST_F(ExportViewTest, PreviewAreasTakeTheExportCanvasAndCardsNameTheirFilm)
{
    VideoClip landscape = fakeClip("Wide.mov", 1920, 1080);
    VideoClip portrait = fakeClip("Tall.mov", 1080, 1920);
    // Film off, an unknown profile, a built-in look.
    portrait.recipe.state(ToolID::film)->enabled = false;
    VideoClip unknown = fakeClip("Unknown.mov");
    unknown.recipe.state(ToolID::film)->enabled = true;
    // An id that matches no profile gives the same label as film turned off.
    unknown.recipe.state(ToolID::film)->options["profileID"] = "no-such-profile";
    VideoClip look = fakeClip("Look.mov");
    look.recipe.state(ToolID::film)->enabled = true;
    look.recipe.state(ToolID::film)->options["profileID"] = BuiltinLooks::all().front().id;
    host.setRoll({landscape, portrait, unknown, look});
    ASSERT_TRUE(shown());
    ASSERT_TRUE(waitUntil([&] { return cardOf(*view, 1) != nullptr; }));
    EXPECT_NEAR(cardOf(*view, 0)->aspect(), 16.0 / 9, 1e-6);
    // Both clips go into the same movie, so the portrait one is framed in the 16:9 canvas of the
    // first.
    EXPECT_NEAR(cardOf(*view, 1)->aspect(), 16.0 / 9, 1e-6) << "one movie: the first clip's canvas";
    VideoExportSettings settings = host.exportSettings();
    settings.separateClips = true;
    host.setExportSettings(settings);
    EXPECT_NEAR(cardOf(*view, 1)->aspect(), 9.0 / 16, 1e-6) << "separate clips: its own";
    // The aspect changes at once, but the size of the widget follows only with the next layout.
    settleEvents();
    // Height over width this time, so a 9:16 card gives 16/9, about 1.78. The tolerance covers
    // sizes rounded to whole pixels.
    EXPECT_NEAR(double(cardOf(*view, 1)->area()->height()) / cardOf(*view, 1)->area()->width(), 16.0 / 9,
                0.02);

    EXPECT_EQ(cardOf(*view, 1)->profileLabel()->text(), QStringLiteral("Processed · No Film"));
    // The portrait card makes its row tall: the next row is further down.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitUntil([&] { return cardOf(*view, 3) != nullptr; }));
    EXPECT_EQ(cardOf(*view, 2)->profileLabel()->text(), QStringLiteral("Processed · No Film"));
    EXPECT_EQ(cardOf(*view, 3)->profileLabel()->text(),
              QStringLiteral("Processed · ") + QString::fromStdString(BuiltinLooks::all().front().name));
}

TEST_F(ExportViewTest, Screenshots)
{
    ASSERT_TRUE(shown());
    ASSERT_TRUE(waitUntil([&] { return cardOf(*view, 2) != nullptr; }));
    // Two of the three cards get a still and the third keeps its placeholder, so the pictures show
    // both states.
    host.finishLoad(host.roll()[0].id, QColor(90, 140, 170));
    host.finishLoad(host.roll()[1].id, QColor(190, 120, 70));
    settleEvents();
    // Each cell is as tall as its card: the texts keep their room under the
    // still.
    for (std::size_t i = 0; i < 3; ++i) {
        const VideoExportClipPreview* card = cardOf(*view, i);
        // A card's height follows from its width. A cell that forced another height on it would
        // squeeze the texts.
        EXPECT_EQ(card->height(), card->heightForWidth(card->width())) << i;
        // QRect::bottom() is the last row inside the rectangle, so +1 reaches the first row below
        // it and 9 is the gap. An area ending at row 179 puts the name at 189.
        EXPECT_EQ(card->nameLabel()->y(), card->area()->geometry().bottom() + 1 + 9) << i;
        EXPECT_LE(card->durationLabel()->geometry().bottom(), card->height()) << i;
        // and the grid holds the whole cell.
        const QWidget* cell = view->cells()[i];
        // A cell's geometry is in its parent's coordinates, so it is compared directly with the
        // parent's height.
        EXPECT_LE(cell->geometry().bottom(), cell->parentWidget()->height()) << i;
    }
    screenshot(view.get(), QStringLiteral("video_export_idle"));
    host.setExportState(true, 0.4, QStringLiteral("Exporting Film Roll_Orvel.mp4"));
    settleEvents();
    screenshot(view.get(), QStringLiteral("video_export_exporting"));
}

} // namespace
