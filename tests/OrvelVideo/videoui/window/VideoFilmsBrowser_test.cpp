#include "OrvelVideo/videoui/FilmPopup.h"
#include "OrvelVideo/videoui/VideoFilmsBrowser.h"
#include "OrvelVideo/videoui/VideoFilmsWorkspace.h"
#include "OrvelVideo/videoui/VideoWidgets.h"
#include "tests/OrvelVideo/videoui/window/VideoWindowFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>

namespace orvel::test {
namespace {

using BrowserTest = VideoWindowFixture;

VideoLook look(const std::string& name)
{
    return {Uuid::random(), name, EditRecipe::initial()};
}

TEST_F(BrowserTest, FiltersCountAndTheHeaderFollowTheModel)
{
    VideoView& window = open(false);
    model->setTab("Films");
    VideoFilmsBrowser& browser = *window.films()->browser();
    EXPECT_EQ(browser.countLine()->text(),
              VideoFilmsBrowser::countText(model->visiblePresets().size(), model->colorFilmCount()));
    EXPECT_EQ(VideoFilmsBrowser::countText(0, 12), "0 looks · 12 color profiles");
    EXPECT_FALSE(browser.saveLookButton()->isEnabled());
    EXPECT_FALSE(browser.clearSearchButton()->isVisible());

    // "original" stays under every film type.
    for (const QString& type : VideoFilmsBrowser::filmTypes()) {
        model->setCategory(type);
        const auto& items = browser.items();
        EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const PresetItem& item) {
            return item.id == "original";
        })) << type.toStdString();
        EXPECT_EQ(browser.filmTypePicker()->displayTitle(), type);
    }
    // Choosing another library resets the film type.
    ASSERT_EQ(model->category(), "Black & White");
    browser.libraryPicker()->menu()->actions().at(1)->trigger();
    EXPECT_EQ(model->presetLibrary(), "My Presets");
    EXPECT_EQ(model->category(), "All Films");
    EXPECT_TRUE(browser.countLine()->text().startsWith("0 looks ·"));
    model->setPresetLibrary("All Looks");

    // The search field writes as the user types; the clear button empties it.
    QTest::keyClicks(browser.searchField(), "tri");
    EXPECT_EQ(model->presetSearch(), "tri");
    ASSERT_TRUE(browser.clearSearchButton()->isVisible());
    EXPECT_EQ(browser.items().size(), model->visiblePresets().size());
    QTest::mouseClick(browser.clearSearchButton(), Qt::LeftButton);
    EXPECT_EQ(model->presetSearch(), "");
    EXPECT_EQ(browser.searchField()->text(), "");
    EXPECT_FALSE(browser.clearSearchButton()->isVisible());

    // The ⋯ menu: apply to the roll (off for an empty roll), import, and the
    // saved looks by name, an ampersand shown as such.
    model->setUserLooks({look("Warm & Soft"), look("Cool")});
    emit browser.moreMenu()->aboutToShow();
    QStringList texts;
    for (QAction* action : browser.moreMenu()->actions())
        texts.append(action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(texts, QStringList({"Apply Look to All Clips", "-", "Import Presets from Orvel", "-",
                                  "Warm && Soft", "Cool"}));
    EXPECT_FALSE(browser.moreMenu()->actions().at(0)->isEnabled());
    screenshot(&window, "video-films-browser");
}

TEST_F(BrowserTest, PreviewsAreAskedForTheCardsInViewAndAgainForAnotherClip)
{
    VideoView& window = open(true);
    std::vector<VideoLook> looks;
    for (int index = 0; index < 40; ++index)
        looks.push_back(look("Look " + std::to_string(index)));
    model->setUserLooks(looks);
    VideoFilmsBrowser& browser = *window.films()->browser();
    std::vector<std::string> asked;
    browser.setThumbnailRequest([&](const PresetItem& item) { asked.push_back(item.id); });
    model->setSelectedFiles({file("a.mov").id, file("b.MP4").id});
    model->editSelection();
    ASSERT_EQ(model->tab(), "Films");
    EXPECT_TRUE(browser.saveLookButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !asked.empty(); }));
    settleEvents(); // the asks of the layout's later passes

    const std::size_t total = browser.items().size();
    ASSERT_GT(total, 20u);
    std::set<std::string> inView;
    const QRect view = browser.grid()->viewport()->rect();
    for (int row = 0; row < int(total); ++row)
        if (browser.grid()->visualRect(browser.grid()->model()->index(row, 0)).intersects(view))
            inView.insert(browser.items()[std::size_t(row)].id);
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()), inView);
    EXPECT_LT(inView.size(), total);

    // Another active clip asks again for the cards in view.
    asked.clear();
    model->setActiveID(model->roll()[1].id);
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()), inView);

    // Scrolling asks for the cards that came into view.
    asked.clear();
    browser.grid()->verticalScrollBar()->setValue(browser.grid()->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitUntil([&] { return !asked.empty(); }));
    EXPECT_EQ(std::find(asked.begin(), asked.end(), "original"), asked.end());
}

TEST_F(BrowserTest, TheCardsInViewShowTheirLooksOverTheActiveClip)
{
    VideoView& window = open(true);
    model->setSelectedFiles({file("a.mov").id});
    model->editSelection();
    ASSERT_EQ(model->tab(), "Films");
    const Thumbnail poster = model->activeClip()->thumbnails.front();
    const auto rendered = [&](const std::string& id) {
        const auto found = model->presetThumbs().find(id);
        return found != model->presetThumbs().end() && found->second && found->second != poster;
    };
    ASSERT_TRUE(waitUntil([&] { return rendered("original") && rendered("portra"); }));
    const Thumbnail look = model->presetThumbs().at("portra");
    EXPECT_EQ(look->width, poster->width);
    EXPECT_EQ(look->pixels[0], 255 - poster->pixels[0]);
    // The screenshot once every card in view shows its look.
    VideoFilmsBrowser& browser = *window.films()->browser();
    const QRect view = browser.grid()->viewport()->rect();
    ASSERT_TRUE(waitUntil([&] {
        for (int row = 0; row < int(browser.items().size()); ++row)
            if (browser.grid()->visualRect(browser.grid()->model()->index(row, 0)).intersects(view) &&
                !rendered(browser.items()[std::size_t(row)].id))
                return false;
        return true;
    }));
    screenshot(&window, "video-films-browser-looks");
}

} // namespace
} // namespace orvel::test
