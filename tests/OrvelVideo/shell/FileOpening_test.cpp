/*
 * Checks how command-line arguments become file paths, and how requests to open files turn into
 * loads that run one at a time. The argument tests are tables of inputs and expected results,
 * where the first argument stands for the program itself. The FileOpening test drives the queue
 * against a RecordingModel: open() hands in paths, finishLoading() ends the running load so that
 * the next can begin, and the model's call log shows the order.
 */
#include "OrvelVideo/shell/FileOpening.h"
#include "tests/OrvelVideo/shell/RecordingModel.h"
#include "tests/OrvelVideo/shell/TestApplication.h"

#include <gtest/gtest.h>

using orvel::FileOpening;
using orvel::openArguments;
using orvel::test::RecordingModel;
using Paths = std::vector<std::filesystem::path>;

TEST(OpenArguments, OnlyTheFirstExactSwitchCountsAndEverythingAfterItIsAPath)
{
    // Relative arguments are expected under the working directory. Path comparison is lexical, so
    // here / "../e.mp4" must come back with its ".." still in place, not normalised.
    const std::filesystem::path here = std::filesystem::current_path();
    struct Case {
        QStringList arguments;
        Paths expected;
    };
    const std::vector<Case> cases{
        {{"orvel-video", "--open", "a.mov", "--open", "b.mov"},
         {here / "a.mov", here / "--open", here / "b.mov"}},
        {{"orvel-video", "a.mov", "--open"}, {}},
        {{"orvel-video", "-open", "a.mov"}, {}},
        {{"orvel-video", "--OPEN", "a.mov"}, {}},
        {{"orvel-video"}, {}},
        {{}, {}},
        // The program's own path is never the switch.
        {{"--open", "a.mov"}, {}},
        {{"orvel-video", "--open", "clips/c.mov", "/abs/d.MOV", "../e.mp4"},
         {here / "clips/c.mov", "/abs/d.MOV", here / "../e.mp4"}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(openArguments(test.arguments), test.expected) << test.arguments.join(' ').toStdString();
}

TEST(OpenArguments, FilmRollDocumentsEndExactlyInTheirExtension)
{
    EXPECT_TRUE(orvel::isFilmRollDocument("/a/x.orvelroll"));
    EXPECT_TRUE(orvel::isFilmRollDocument("/a/x.y.orvelroll"));
    EXPECT_FALSE(orvel::isFilmRollDocument("/a/x.ORVELROLL"));
    EXPECT_FALSE(orvel::isFilmRollDocument("/a/x.orvelroll.mov"));
    // A file name that is nothing but a leading dot and letters has no extension in
    // std::filesystem terms, so this is a hidden file, not a document.
    EXPECT_FALSE(orvel::isFilmRollDocument("/a/.orvelroll"));
    EXPECT_FALSE(orvel::isFilmRollDocument("/a/xorvelroll"));
}

TEST(FileOpening, DocumentsOpenFirstAndTheOtherFilesLoadOnceAfterEachLoadHasEnded)
{
    orvel::test::application();
    RecordingModel model;
    // With this on, openProject and loadURLs leave the model loading until finishLoading(), which
    // is what makes the queue wait between steps.
    model.loadsRun = true;
    FileOpening opening(model);

    opening.open({"/f/a.mov", "/f/one.orvelroll", "/f/b.MOV", "/f/two.orvelroll", "/f/c.ORVELROLL"});
    // The first document is loading: nothing else may start, or it would cancel it.
    EXPECT_EQ(model.calls, (std::vector<std::string>{"openProject /f/one.orvelroll"}));
    model.finishLoading();
    EXPECT_EQ(model.calls.back(), "openProject /f/two.orvelroll");
    // A request arriving meanwhile waits its turn.
    opening.open({"/f/d.mov"});
    model.finishLoading();
    // The plain files of one request go in a single call, in their given order. c.ORVELROLL is
    // among them because the extension match is case-sensitive, and d.mov is not, as it came with
    // a later request.
    EXPECT_EQ(model.calls.back(), "loadURLs addToRoll /f/a.mov /f/b.MOV /f/c.ORVELROLL");
    model.finishLoading();
    EXPECT_EQ(model.calls.back(), "loadURLs addToRoll /f/d.mov");
    model.finishLoading();
    EXPECT_EQ(model.calls.size(), 4u);
    EXPECT_TRUE(opening.idle());

    // A load someone else started does not hold ours.
    model.loadsRun = false;
    // Set directly, without loadingChanged, while the queue is idle: it has no load of its own to
    // wait for, so e.mov must go out at once.
    model.loadingValue = true;
    opening.open({"/f/e.mov"});
    EXPECT_EQ(model.calls.back(), "loadURLs addToRoll /f/e.mov");
    // An empty request must not reach the model, so the count stays at the four earlier calls plus
    // e.mov.
    opening.open({});
    EXPECT_EQ(model.calls.size(), 5u);
}

TEST(OpenArguments, ThePhotoSwitchCountsOnlyBeforeTheFileList)
{
    struct Case {
        QStringList arguments;
        bool photos;
    };
    const std::vector<Case> cases{
        {{"orvel-video", "--photos"}, true},
        {{"orvel-video", "--photos", "--open", "a.jpg"}, true},
        // After the switch it names a file.
        {{"orvel-video", "--open", "--photos"}, false},
        {{"orvel-video", "--PHOTOS"}, false},
        {{"orvel-video", "-photos"}, false},
        // The program's own path is never the switch.
        {{"--photos"}, false},
        {{}, false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(orvel::photosArgument(test.arguments), test.photos) << test.arguments.join(' ').toStdString();
}
