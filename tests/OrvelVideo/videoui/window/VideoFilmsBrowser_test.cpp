#include "OrvelCore/tables/NativeProfileStore.h"
#include "OrvelVideo/editorkit/FilmPopup.h"
#include "OrvelVideo/editorkit/VideoWidgets.h"
#include "OrvelVideo/media/VideoPresetCache.h"
#include "OrvelVideo/media/VideoPresetRenderer.h"
#include "OrvelVideo/videoui/VideoFilmsBrowser.h"
#include "OrvelVideo/videoui/VideoFilmsWorkspace.h"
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

    // Another active clip asks again for the cards in view, once the model
    // has let go of the previews of the old one.
    asked.clear();
    model->setActiveID(model->roll()[1].id);
    EXPECT_TRUE(waitUntil([&] { return std::set<std::string>(asked.begin(), asked.end()) == inView; }));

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

TEST_F(BrowserTest, ACardShowsTheLookOfTheClipMadeActiveWhileTheBrowserWasHidden)
{
    TestMovieSpec bars;
    bars.bars = {{63, 102, 240}, {173, 42, 26}};
    movie("bars.mov", bars);
    VideoView& window = open(true);
    model->setSelectedFiles({file("a.mov").id, file("bars.mov").id});
    model->editSelection();
    ASSERT_EQ(model->tab(), "Films");
    const auto clip = [&](const std::string& name) {
        return *std::find_if(model->roll().begin(), model->roll().end(),
                             [&](const VideoClip& entry) { return entry.name() == name; });
    };
    const auto showsLookOf = [&](const VideoClip& shown) {
        const auto found = model->presetThumbs().find("original");
        if (found == model->presetThumbs().end() || !found->second)
            return false;
        const auto& poster = shown.thumbnails.front()->pixels;
        const auto& look = found->second->pixels;
        if (look.size() != poster.size())
            return false;
        for (std::size_t i = 0; i < look.size(); i += 4)
            if (look[i] != 255 - poster[i])
                return false;
        return true;
    };
    model->setActiveID(clip("a.mov").id);
    ASSERT_TRUE(waitUntil([&] { return showsLookOf(clip("a.mov")); }));

    // The other clip becomes active while the Files tab is in front; the
    // films come back with its looks.
    model->setTab("Files");
    ASSERT_FALSE(window.films()->browser()->isVisible());
    model->setActiveID(clip("bars.mov").id);
    model->setTab("Films");
    EXPECT_TRUE(waitUntil([&] { return showsLookOf(clip("bars.mov")); }));
}

// The window on the application's own preset renderer: the engine on the
// OpenCL device, the preview cache in a folder of the test's own, the
// built-in looks.
struct RenderedLooksTest : VideoWindowFixture {
    RenderedLooksTest()
    {
        configure = [this](VideoModel::Options& options) {
            VideoPresetRenderer::Options renderer;
            renderer.directory = temp / "PresetPreviews-v1";
            renderer.diskLimitMB = [] { return std::int64_t{64}; };
            options.presetRenderer = makeRendererPresetPreviews(std::move(renderer));
            options.filmEntries = std::vector<NativeProfileEntry>{};
        };
    }

    // What the application's renderer makes of the active clip's poster
    // with the look of `item`, rendered here once more.
    Rgba8Image expected(const PresetItem& item)
    {
        if (!reference)
            reference = makeEnginePresetRenderer(NativeProfileStore::shared());
        const VideoClip& clip = *model->activeClip();
        return reference->render(*clip.thumbnails.front(),
                                 VideoPresetCache::referenceInput(model->presetPreviewInput().value_or(clip.input)),
                                 model->preparedRecipe(item));
    }

    // The ids of the cards the grid shows.
    std::vector<std::string> cardsInView(VideoFilmsBrowser& browser) const
    {
        std::vector<std::string> ids;
        const QRect view = browser.grid()->viewport()->rect();
        for (int row = 0; row < int(browser.items().size()); ++row)
            if (browser.grid()->visualRect(browser.grid()->model()->index(row, 0)).intersects(view))
                ids.push_back(browser.items()[std::size_t(row)].id);
        return ids;
    }

    // Whether the card `id` holds `look`.
    bool holds(const std::string& id, const Rgba8Image& look) const
    {
        const auto found = model->presetThumbs().find(id);
        return found != model->presetThumbs().end() && found->second && found->second->width == look.width &&
               found->second->height == look.height && found->second->pixels == look.pixels;
    }

    // The mean chroma (largest less smallest channel) of the preview of
    // the card `id` as the window shows it, away from its border and badge.
    double shownChroma(const QImage& window, VideoFilmsBrowser& browser, const std::string& id) const
    {
        for (int row = 0; row < int(browser.items().size()); ++row) {
            if (browser.items()[std::size_t(row)].id != id)
                continue;
            const QRect card = browser.grid()->visualRect(browser.grid()->model()->index(row, 0));
            const QRect inner(card.left() + 4, card.top() + 28, card.width() * 6 / 10, 50);
            const QRect area(browser.grid()->viewport()->mapTo(view.get(), inner.topLeft()), inner.size());
            double sum = 0;
            int count = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor pixel = window.pixelColor(x, y);
                    sum += std::max({pixel.red(), pixel.green(), pixel.blue()}) -
                           std::min({pixel.red(), pixel.green(), pixel.blue()});
                    ++count;
                }
            return count ? sum / count : 0;
        }
        ADD_FAILURE() << "no card " << id;
        return 0;
    }

    std::unique_ptr<PresetThumbnailRenderer> reference;
};

TEST_F(RenderedLooksTest, EveryCardShowsItsLookRenderedOnTheActiveClipAndFollowsTheNextClip)
{
    // Two clips the looks tell apart: colour bars, and grey with a red corner.
    TestMovieSpec bars;
    bars.bars = {{63, 102, 240}, {173, 42, 26}, {32, 240, 118}, {180, 128, 128}};
    movie("1 bars.mov", bars);
    movie("2 grey.mov");
    VideoView& window = open(false);
    model->loadFolder(footage());
    ASSERT_TRUE(loaded());
    model->setSelectedFiles({file("1 bars.mov").id, file("2 grey.mov").id});
    model->editSelection();
    ASSERT_EQ(model->tab(), "Films");
    VideoFilmsBrowser& browser = *window.films()->browser();
    ASSERT_EQ(model->activeClip()->name(), "1 bars.mov");

    // Each card in view comes to hold that look's render of the clip.
    const auto holdsItsLook = [&](const std::string& clipName) {
        ASSERT_EQ(model->activeClip()->name(), clipName);
        std::map<std::string, Rgba8Image> looks;
        for (const std::string& id : cardsInView(browser)) {
            const auto item = std::find_if(browser.items().begin(), browser.items().end(),
                                           [&](const PresetItem& entry) { return entry.id == id; });
            looks.emplace(id, expected(*item));
        }
        ASSERT_TRUE(waitUntil(
            [&] {
                return std::all_of(looks.begin(), looks.end(),
                                   [&](const auto& entry) { return holds(entry.first, entry.second); });
            }))
            << clipName;
    };
    holdsItsLook("1 bars.mov");
    const std::vector<std::string> inView = cardsInView(browser);
    ASSERT_NE(std::find(inView.begin(), inView.end(), "silver400"), inView.end());

    // As the window shows them: the bars keep their colours without a film
    // and lose them under a black-and-white look.
    const QImage shot = screenshot(&window, "video-films-browser-rendered");
    EXPECT_GT(shownChroma(shot, browser, "original"), 60);
    EXPECT_LT(shownChroma(shot, browser, "silver400"), 6);

    // Another clip becomes active from the Film Roll: the cards fill in
    // again with the looks of that clip.
    const Thumbnail barsLook = model->presetThumbs().at("original");
    model->seek(model->roll().front().seconds() + 0.5);
    holdsItsLook("2 grey.mov");
    EXPECT_NE(model->presetThumbs().at("original")->pixels, barsLook->pixels);
    screenshot(&window, "video-films-browser-next-clip");
}

} // namespace
} // namespace orvel::test
