/*
 * Checks how a VideoModel lists a folder, reads its movies, follows changes on disk and words its
 * failures, and how it opens file panels. Most tests write small movies into a temporary folder,
 * start a load, wait for it to end and then compare the clips, the status and the error.
 * `inspections` tells how many movies were opened, and `beforeInspect` lets a test step in ahead
 * of a read. Folder changes are noticed in real time, but a second one within a second waits for
 * the fixture's clock, which the tests move by hand.
 */
#include "tests/OrvelVideo/videomodel/workspace/ModelFixture.h"

#include <QDialog>
#include <QFileDialog>
#include <sys/stat.h>
#include <thread>

using namespace std::chrono_literals;
using namespace orvel;
using namespace orvel::test;
namespace fs = std::filesystem;

namespace {

// Cuts clips down to their file names, so that a list and its order can be compared in one check
// without the temporary path.
std::vector<std::string> names(const std::vector<VideoClip>& clips)
{
    std::vector<std::string> out;
    for (const auto& clip : clips)
        out.push_back(clip.name());
    return out;
}

std::vector<std::string> names(const std::vector<fs::path>& paths)
{
    std::vector<std::string> out;
    for (const auto& path : paths)
        out.push_back(path.filename().string());
    return out;
}

using Footage = ModelFixture;

TEST_F(Footage, ListsMovieFilesInFileBrowserOrder)
{
    // The extension and the order both ignore case, and numbers go by value: "Clip 2" comes before
    // "Clip 10". The hidden file, the other types and the name without an extension are left out.
    for (const char* name :
         {"b.MOV", "a.mp4", "Clip 10.m4v", "Clip 2.mov", "notes.txt", ".x.mov", "clip.mkv", "noextension"})
        writeFile(footage() / name, "x");
    // A folder with a movie's name: the extension alone must not be enough.
    fs::create_directory(footage() / "folder.mov");
    fs::create_directory(footage() / "x");
    writeFile(footage() / "x" / "inner.mov", "x"); // subfolders are not entered
    // Opening a pipe to read it can block until something writes to it, so it has to be ruled out
    // by its type.
    ASSERT_EQ(::mkfifo((footage() / "pipe.mov").c_str(), 0600), 0);
    // A link to a file is listed under its own name; one that leads nowhere is left out.
    fs::create_symlink(footage() / "a.mp4", footage() / "link.mp4");
    fs::create_symlink(footage() / "gone.mp4", footage() / "dangling.mp4");
    IOJobCancellation cancellation;
    EXPECT_EQ(names(VideoModel::listMovies(footage(), cancellation)),
              (std::vector<std::string>{"a.mp4", "b.MOV", "Clip 2.mov", "Clip 10.m4v", "link.mp4"}));
    // A missing folder is an error, not an empty list.
    EXPECT_THROW(VideoModel::listMovies(temp / "missing", cancellation), RenderError);
    // The same object let the first listing through; once cancelled, it ends the listing with an
    // exception instead of a partial list.
    cancellation.cancel();
    EXPECT_THROW(VideoModel::listMovies(footage(), cancellation), CancellationError);
}

TEST_F(Footage, AFolderIsListedFilteredAndFollowed)
{
    movie("b.MOV");
    movie("a.mp4");
    movie("my_clip.mov");
    VideoModel& model = started();
    model.loadFolder(footage());
    // Set before loadFolder returns, so there is no moment at which the old list looks settled.
    EXPECT_TRUE(model.loading());
    ASSERT_TRUE(loaded());
    EXPECT_EQ(names(model.files()), (std::vector<std::string>{"a.mp4", "b.MOV", "my_clip.mov"}));
    EXPECT_EQ(model.status(), "3 clips");
    EXPECT_FALSE(model.error());
    EXPECT_EQ(inspections, 3);

    // The search ignores case, and "CLIP" finds my_clip.mov by a part of its name.
    model.setSearch("CLIP");
    EXPECT_EQ(names(model.filteredFiles()), std::vector<std::string>{"my_clip.mov"});
    EXPECT_FALSE(model.filesReturnTarget());
    // Spelled with an extra "." so that the match cannot rest on comparing the path text as it
    // stands.
    model.setLastSelectedFileURL(footage() / "." / "b.MOV");
    EXPECT_FALSE(model.filesReturnTarget()); // hidden by the search
    model.setSearch("");
    EXPECT_EQ(model.filesReturnTarget(), model.files()[1].id);

    // Listing again opens no unchanged movie.
    model.refreshFolder();
    ASSERT_TRUE(loaded());
    // Still 3: the second listing reused the clips it had.
    EXPECT_EQ(inspections, 3);
    EXPECT_EQ(model.status(), "3 clips");

    // A deletion on disk is seen by the folder watch.
    const auto ids = model.filteredFileIDs();
    fs::remove(footage() / "b.MOV");
    // The size alone could match while the load is still running, so both are waited for.
    ASSERT_TRUE(waitFor([&] { return model.files().size() == 2 && !model.loading(); }));
    EXPECT_EQ(names(model.files()), (std::vector<std::string>{"a.mp4", "my_clip.mov"}));
    EXPECT_EQ(model.files()[0].id, ids[0]);
    EXPECT_EQ(inspections, 3);

    // A folder that goes away keeps its list and says why.
    // (A second change within the second waits for the clock.)
    fs::remove_all(footage());
    ASSERT_TRUE(waitFor([&] {
        // Moved on at each poll, because the test cannot know when the change is noticed; a single
        // step might come too early to count.
        clock->advance(100ms);
        return model.error().has_value() && !model.loading();
    }));
    EXPECT_TRUE(model.error()->contains("footage")) << model.error()->toStdString();
    // The two clips stay listed although their files are gone.
    EXPECT_EQ(model.files().size(), 2u);
}

TEST_F(Footage, SummariesCountClipsAndNameFilesThatCouldNotBeRead)
{
    VideoModel& model = started();
    model.loadFolder(footage());
    ASSERT_TRUE(loaded());
    // An empty folder is a normal result with a count of 0, and no failure.
    EXPECT_EQ(model.status(), "0 clips");
    EXPECT_TRUE(model.files().empty());

    const auto a = movie("a.mov");
    // With false the clips become the file list; with true they also go into the film roll.
    model.loadURLs({a}, false);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(model.status(), "1 clips");

    const auto b = movie("b.mov");
    writeFile(footage() / "c.mov", "not a movie");
    // The bad file stands in the middle, so the movie after it shows that reading goes on past a
    // failure.
    model.loadURLs({a, footage() / "c.mov", b}, false);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(model.status(), "2 clips \u00B7 1 could not be read");
    ASSERT_TRUE(model.error());
    EXPECT_EQ(model.error(), "c.mov: The file is not a QuickTime or MPEG-4 movie");
    EXPECT_EQ(names(model.files()), (std::vector<std::string>{"a.mov", "b.mov"}));

    // One line a file, each naming it once and saying what is wrong.
    const std::string whole = readFile(a);
    // Half of a real movie: it begins like one but is not whole, which gives another message than
    // plain text does.
    writeFile(footage() / "cut.mov", whole.substr(0, whole.size() / 2));
    const auto silent = movie("silent.mov", {.video = false, .audioDuration = 1.0});
    model.loadURLs({footage() / "cut.mov", a, silent}, false);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(model.status(), "1 clips \u00B7 2 could not be read");
    // Failures keep the order of the files. The first message does not name its file and gets it
    // as a prefix; the second already ends with the name and is left alone.
    EXPECT_EQ(model.error(), "cut.mov: The file is incomplete or damaged\n"
                             "No readable video track in silent.mov");
}

TEST(FailureLines, NameTheFileOnce)
{
    // A message that already ends with the file's name is kept, even with a closing bracket after
    // it; otherwise the name goes in front. "myclip.mov" does end in "clip.mov", but in the middle
    // of a word, so it does not count.
    const std::tuple<const char*, std::string, std::string> cases[] = {
        {"/f/clip.mov", "The file is incomplete or damaged", "clip.mov: The file is incomplete or damaged"},
        {"/f/clip.mov", "No readable video track in clip.mov", "No readable video track in clip.mov"},
        {"/f/clip.mov", "filesystem error: Cannot read the file's status: No such file or directory [/f/clip.mov]",
         "filesystem error: Cannot read the file's status: No such file or directory [/f/clip.mov]"},
        // Only a name at the end counts, not one inside a word.
        {"/f/a", "The file is incomplete or damaged", "a: The file is incomplete or damaged"},
        {"/f/clip.mov", "Not in myclip.mov", "clip.mov: Not in myclip.mov"},
    };
    for (const auto& [url, message, line] : cases)
        EXPECT_EQ(VideoModel::clipFailureLine(url, message), line) << url << " " << message;
}

TEST_F(Footage, ProgressIsShownForTheFirstFileAndThenAtMostEveryTenthOfASecond)
{
    VideoModel& model = started();
    const auto a = movie("a.mov");
    const auto b = movie("b.mov");
    std::vector<QString> statuses;
    // Collects each change, so a line that was shown for a moment and then replaced is seen as
    // well.
    QObject::connect(&model, &VideoModel::statusChanged, [&] { statuses.push_back(model.status()); });
    int second = 0;
    beforeInspect = [&](const fs::path& url, std::stop_token) {
        if (url == b)
            second = 1;
    };
    model.loadURLs({a, b}, false);
    ASSERT_TRUE(loaded());
    // Proves that the second file was read, so its missing progress line below comes from the
    // limit and not from a skipped file.
    EXPECT_EQ(second, 1);
    // No "Reading clips 2 / 2" in between: the second file follows within the same tenth of a
    // second. The summary is not held back.
    EXPECT_EQ(statuses, (std::vector<QString>{"Reading clips 1 / 2\u2026", "2 clips"}));
}

TEST_F(Footage, AddedVideosBecomeTheFilmRollAndKeepTheFolder)
{
    const auto a = movie("a.mov");
    const auto b = movie("b.mov");
    VideoModel& model = started();
    model.loadFolder(footage());
    ASSERT_TRUE(loaded());
    // Given in the opposite order to the listing, to show that the roll keeps the order of the
    // request.
    model.loadURLs({b, a}, true);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(names(model.roll()), (std::vector<std::string>{"b.mov", "a.mov"}));
    EXPECT_EQ(model.tab(), "Films");
    // The first clip of the new roll becomes the active one.
    EXPECT_EQ(model.activeID(), model.roll()[0].id);
    EXPECT_EQ(model.folderURL(), footage());
    EXPECT_EQ(inspections, 2); // the listed clips were taken as they were
}

// Replaces a file under a roll that uses it twice. Both clips must take the new size and stamp,
// and each must keep its own id and corrections.
TEST_F(Footage, ChangedRollFilesAreReadAgainAndKeepTheirCorrections)
{
    const auto a = movie("a.mov");
    VideoModel& model = started();
    model.loadFolder(footage());
    ASSERT_TRUE(loaded());
    // The same file twice in the roll, each with its own corrections.
    VideoClip first = model.files()[0];
    VideoClip second = first;
    // The copy still has the first clip's id, and ids in a roll have to be distinct.
    second.id = Uuid::random();
    // One clip gets a tool and the other an exposure, so corrections that were swapped or shared
    // would show.
    first.recipe.tools["grain"].enabled = true;
    second.input.exposure = 1;
    model.setRoll({first, second});
    const int refreshes = model.playbackCalls().refreshComposition;
    // Something has to be there for the check below to see that the thumbnails were cleared.
    model.setPresetThumbs({{"x", std::make_shared<const Rgba8Image>()}});

    std::this_thread::sleep_for(20ms); // a stamp of its own for the new file
    // Same name, other size: the width of 160 tells the new file from the old one.
    movie("a.mov", TestMovieSpec{.width = 160, .height = 90, .frameCount = 10});
    ASSERT_TRUE(waitFor([&] { return model.roll()[0].size.width == 160 && !model.loading(); }));
    ASSERT_EQ(model.roll().size(), 2u);
    EXPECT_EQ(model.roll()[0].id, first.id);
    EXPECT_EQ(model.roll()[1].id, second.id);
    EXPECT_EQ(model.roll()[0].recipe, first.recipe);
    EXPECT_EQ(model.roll()[1].input, second.input);
    EXPECT_EQ(model.roll()[1].size.width, 160);
    EXPECT_NE(model.roll()[0].sourceStamp, first.sourceStamp);
    EXPECT_TRUE(model.presetThumbs().empty());
    // One refresh for the whole change, not one for each clip.
    EXPECT_EQ(model.playbackCalls().refreshComposition, refreshes + 1);
    // The saved roll can be read back: its clip ids are distinct.
    const SavedVideoRoll saved = model.savedRoll();
    EXPECT_NE(saved.clips[0].id, saved.clips[1].id);
}

TEST_F(Footage, ASecondImportSilencesTheFirst)
{
    const auto a = movie("a.mov");
    const auto b = movie("b.mov");
    VideoModel& model = started();
    std::vector<QString> statuses;
    QObject::connect(&model, &VideoModel::statusChanged, [&] { statuses.push_back(model.status()); });
    model.loadURLs({a, b}, false);
    // Kept now, because the next import replaces the model's current task.
    const auto first = model.loadTask();
    model.loadURLs({b}, false);
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(first->isCancelled());
    // Cancelled is not enough: the first task must also have come to its end.
    EXPECT_TRUE(first->isFinished());
    EXPECT_EQ(names(model.files()), std::vector<std::string>{"b.mov"});
    // Nothing from the first import shows, not even its "1 / 2" line.
    EXPECT_EQ(statuses, (std::vector<QString>{"Reading clips 1 / 1\u2026", "1 clips"}));
}

TEST_F(Footage, AFolderChangeWaitsBehindAnImport)
{
    movie("a.mov");
    // Outside the watched folder, so x.mov is in the list after the import and drops out once the
    // folder is listed again.
    const auto elsewhere = temp / "elsewhere";
    fs::create_directories(elsewhere);
    writeTestMovie(elsewhere / "x.mov", TestMovieSpec{});
    VideoModel& model = started();
    model.loadFolder(footage());
    ASSERT_TRUE(loaded());

    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    beforeInspect = [&](const fs::path&, std::stop_token stop) {
        entered = true;
        // The stop request is watched too, so a cancelled import would end here and fail the
        // checks below instead of hanging.
        while (!release && !stop.stop_requested())
            std::this_thread::sleep_for(1ms);
    };
    std::vector<QString> statuses;
    QObject::connect(&model, &VideoModel::statusChanged, [&] { statuses.push_back(model.status()); });
    model.loadURLs({elsewhere / "x.mov"}, false);
    ASSERT_TRUE(waitFor([&] { return entered.load(); }));
    const auto import = model.loadTask();
    movie("b.mov"); // an export, say, into the open folder
    // The notice comes 0.25 s after the change; the import goes on.
    const auto until = std::chrono::steady_clock::now() + 600ms;
    // Waits out the time with waitFor, which keeps the model's events running; 600 ms leaves room
    // for the notice to arrive and be put off.
    waitFor([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_FALSE(import->isCancelled());
    EXPECT_EQ(model.loadTask(), import);
    release = true;
    beforeInspect = nullptr;
    ASSERT_TRUE(waitFor([&] { return import->isFinished(); }));
    // More lines may have come by now, as the folder's listing can follow at once. The second is
    // the import's own summary.
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[1], "1 clips");
    // Then the folder is listed, once.
    ASSERT_TRUE(waitFor([&] { return model.files().size() == 2 && !model.loading(); }));
    EXPECT_EQ(names(model.files()), (std::vector<std::string>{"a.mov", "b.mov"}));
}

TEST_F(Footage, RepeatedFolderChangesMergeAndTheSameFailureIsNotRaisedAgain)
{
    writeFile(footage() / "bad.mov", "not a movie");
    VideoModel& model = started();
    model.loadFolder(footage());
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(model.error());
    model.setError(std::nullopt); // the user dismissed it

    movie("a.mov");
    // The first change is listed without moving the clock. bad.mov fails again in the same way,
    // and the error the user closed must not come back.
    ASSERT_TRUE(waitFor([&] { return model.files().size() == 1 && !model.loading(); }));
    EXPECT_FALSE(model.error());
    // A later change within the second waits on the hand-moved clock.
    movie("b.mov");
    const auto until = std::chrono::steady_clock::now() + 500ms;
    waitFor([&] { return std::chrono::steady_clock::now() > until; });
    // The notice has had time to arrive, yet the list is unchanged: the second listing is due a
    // second after the first by the fixture's clock, which has not moved.
    EXPECT_EQ(model.files().size(), 1u);
    clock->advance(1s);
    ASSERT_TRUE(waitFor([&] { return model.files().size() == 2 && !model.loading(); }));
    EXPECT_FALSE(model.error());
}

TEST_F(Footage, OnePanelIsShownAtATime)
{
    VideoModel& model = started();
    model.chooseFolder();
    QFileDialog* panel = model.activeFilePanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), "Choose Folder");
    EXPECT_FALSE(panel->isModal());
    // Asking for another kind of panel while one is open keeps the first, so the pointer stays the
    // same.
    model.openClips();
    EXPECT_EQ(model.activeFilePanel(), panel);
    panel->reject();
    // The panel goes away through the event loop and not within reject, so the test waits before
    // it opens the next one.
    ASSERT_TRUE(waitFor([&] { return model.activeFilePanel() == nullptr; }));
    // Closing the panel without a choice sets no folder.
    EXPECT_FALSE(model.folderURL());

    model.openClips();
    panel = model.activeFilePanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), "Add Videos");
    // Several videos can be picked here, while the first panel takes a folder.
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    panel->reject();
    ASSERT_TRUE(waitFor([&] { return model.activeFilePanel() == nullptr; }));
}

} // namespace
