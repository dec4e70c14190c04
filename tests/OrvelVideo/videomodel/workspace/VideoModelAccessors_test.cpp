/*
 * Checks the state the video model exposes to its views: filtered preset rows, undo titles, hidden
 * correction panels, the active clip and the edit selection. The fixture fills the model's options
 * in its constructor, and each test then calls started() and works through setters and getters
 * only. Time is the fixture's clock, which moves when a test advances it, so the number of timers
 * fired or still armed can be compared exactly.
 */
#include "tests/OrvelVideo/videomodel/workspace/ModelFixture.h"

#include "OrvelCore/recipe/ToolID.h"

using namespace std::chrono_literals;
using namespace orvel;
using namespace orvel::test;

namespace {

// The options callback is set in the constructor, so it is in place before a test calls started().
// The three entries differ in their two type numbers, which is how they land in different
// categories: neg (0, 0) in Color Negative, pos (0, 1) in another category starting with Color, bw
// (1, 0) in Black & White.
struct Accessors : ModelFixture {
    Accessors()
    {
        configure = [](VideoModel::Options& options) {
            std::vector<NativeProfileEntry> entries;
            for (const auto& [id, title, color, film] :
                 std::vector<std::tuple<std::string, std::string, int, int>>{
                     {"neg", "Portra Color", 0, 0}, {"pos", "Velvia Slide", 0, 1}, {"bw", "TRI-X", 1, 0}}) {
                NativeProfileEntry entry;
                entry.id = id;
                entry.title = title;
                entry.colorType = color;
                entry.filmType = film;
                entries.push_back(entry);
            }
            options.filmEntries = entries;
        };
    }

    static EditRecipe withProfile(const std::string& profile)
    {
        EditRecipe recipe = EditRecipe::initial();
        // tools is keyed by the tool's text identifier, so the enum value has to go through
        // identifier() first.
        recipe.tools[std::string(identifier(ToolID::film))].options["profileID"] = profile;
        return recipe;
    }
};

// Keeps the rows' order and any duplicates, so comparing the result checks the sorting as well as
// the filter.
std::vector<std::string> ids(const std::vector<PresetItem>& rows)
{
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.id);
    return out;
}

TEST_F(Accessors, VisiblePresetsFilterByLibraryCategoryAndSearch)
{
    VideoModel& model = started();
    VideoLook look{Uuid::random(), "Warm Color Look", withProfile("neg")};
    model.setUserLooks({look});
    const std::string lookID = look.id.text();
    // The built-in looks after the catalogue's rows, of the categories given.
    const auto builtins = [&](std::vector<std::string> head,
                              const std::function<bool(const std::string&)>& in) {
        // The four ids left out are listed by hand in the cases' heads, so they must not be added
        // again. The rest are read from the model in its own order, which lets the built-in set
        // grow without changing this test. User looks are expected to be absent from presets();
        // otherwise the first case would hold lookID twice.
        for (const auto& row : model.presets())
            if (row.id != "original" && row.id != "neg" && row.id != "pos" && row.id != "bw" &&
                in(row.category))
                head.push_back(row.id);
        return head;
    };
    // Builds a predicate for one exact category. The comparison is by text, as one side is a
    // std::string.
    const auto is = [](const char* category) {
        return [category](const std::string& c) { return c == category; };
    };

    struct Case {
        const char* library;
        const char* category;
        const char* search;
        std::vector<std::string> expected;
    };
    // The order matters: the user's look leads, then original, then the films with bw before pos,
    // although the entries were given as neg, pos, bw. Searching "color" finds "Warm Color Look"
    // and "Portra Color" but not "Velvia Slide", whose category starts with Color while its name
    // does not.
    const std::vector<Case> cases{
        {"All Looks", "All Films", "",
         builtins({lookID, "original", "neg", "bw", "pos"}, [](auto&) { return true; })},
        {"All Looks", "Color Negative", "", builtins({"original", "neg"}, is("Color Negative"))},
        {"All Looks", "Color Films", "",
         builtins({"original", "neg", "pos"}, [](const std::string& c) { return c.starts_with("Color"); })},
        {"All Looks", "Black & White", "", builtins({"original", "bw"}, is("Black & White"))},
        {"All Looks", "All Films", "color", {lookID, "neg"}}, // names only, any case
        {"All Looks", "All Films", "Negative", {}},           // a category is not a name
        {"My Presets", "All Films", "", {lookID}},
        {"My Presets", "Color Films", "", {}},
        {"My Presets", "My Presets", "warm", {lookID}},
    };
    for (const Case& c : cases) {
        // All three filters are set in each round, so nothing carries over from the case before.
        model.setPresetLibrary(c.library);
        model.setCategory(c.category);
        model.setPresetSearch(c.search);
        EXPECT_EQ(ids(model.visiblePresets()), c.expected)
            << c.library << " / " << c.category << " / " << c.search;
    }
    // The last case's filter still holds here: My Presets searched for "warm", which leaves the
    // one look.
    const auto rows = model.visiblePresets();
    ASSERT_EQ(rows.size(), 1u);
    // A user look's row takes its category from the library name and its film from the profile in
    // its recipe, here neg.
    EXPECT_EQ(rows[0], (PresetItem{lookID, "Warm Color Look", "My Presets", "neg", std::nullopt}));
    // The 2 stands for neg and pos, so the predicate skips them to avoid counting them twice. bw
    // and the user's look do not add to the number.
    EXPECT_EQ(model.colorFilmCount(),
              2 + static_cast<int>(
                      std::count_if(model.presets().begin(), model.presets().end(), [](const auto& row) {
                          return row.id != "neg" && row.id != "pos" && row.category.starts_with("Color");
                      })));
}

TEST_F(Accessors, UndoTitlesAndTheirStateWhileExporting)
{
    VideoModel& model = started();
    EXPECT_EQ(model.undoTitle(), "Undo");
    EXPECT_EQ(model.redoTitle(), "Redo");
    EXPECT_FALSE(model.canUndo());

    VideoEditHistory history;
    VideoEditSnapshot before;
    VideoEditSnapshot after;
    after.selectedPreset = "neg";
    history.record(before, after, "Film");
    // A prepared history is installed whole, so the titles are tested without making a real edit.
    model.setEditHistory(history);
    EXPECT_EQ(model.undoTitle(), "Undo Film");
    EXPECT_TRUE(model.canUndo());
    EXPECT_FALSE(model.canRedo());

    // An export blocks undo without touching the history: the title still names the step, and
    // canUndo() is true again once the export ends.
    model.setExporting(true);
    EXPECT_FALSE(model.canUndo());
    EXPECT_EQ(model.undoTitle(), "Undo Film");
    model.setExporting(false);
    EXPECT_TRUE(model.canUndo());
}

TEST_F(Accessors, CorrectionPanelsHideOnceAndStaySorted)
{
    VideoModel& model = started();
    // Lets the start-up's settings save fire first, so the count taken next is a clean baseline.
    clock->advance(300ms);
    const int saves = clock->fired;
    model.setCorrectionPanelVisible("grain", false);
    model.setCorrectionPanelVisible("grain", false);
    model.setCorrectionPanelVisible("input", false);
    EXPECT_EQ(model.hiddenCorrectionPanels(), (std::vector<std::string>{"grain", "input"}));
    EXPECT_FALSE(model.correctionPanelVisible("grain"));
    EXPECT_TRUE(model.correctionPanelVisible("halation"));

    // Neither name is accepted as a panel that can be hidden, so the list stays as it was.
    model.setCorrectionPanelVisible("not-a-panel", false);
    model.setCorrectionPanelVisible("raw", false);
    EXPECT_EQ(model.hiddenCorrectionPanels(), (std::vector<std::string>{"grain", "input"}));
    model.setCorrectionPanelVisible("grain", true);
    EXPECT_EQ(model.hiddenCorrectionPanels(), std::vector<std::string>{"input"});
    clock->advance(300ms);
    // The clock stood still during all the calls above, so they share one 300 ms delay and end in
    // a single save.
    EXPECT_EQ(clock->fired, saves + 1);
}

TEST_F(Accessors, TheActiveClipHookRunsOnChangesOnly)
{
    VideoModel& model = started();
    VideoClip film = fakeClip("/footage/a.mov");
    film.recipe = withProfile("neg");
    film.input.profile = VideoInput::appleLog;
    VideoClip plain = fakeClip("/footage/b.mov");
    // With no profile in the recipe the selected preset is the empty string, which is distinct
    // from the "original" reported when no clip is active.
    plain.recipe.tools[std::string(identifier(ToolID::film))].options.erase("profileID");
    model.setRoll({film, plain});

    model.setActiveID(film.id);
    EXPECT_EQ(model.activeIndex(), 0u);
    EXPECT_EQ(model.selectedPreset(), "neg");
    EXPECT_EQ(model.presetPreviewInput(), film.input);
    EXPECT_EQ(model.recipe(), film.recipe);

    model.setPresetThumbs({{"neg", std::make_shared<const Rgba8Image>()}});
    const Uuid generation = model.presetPreviewGeneration();
    // Setting the id that is already active must not run the hook: the thumbnails and the
    // generation both survive. The change to the other clip below drops the thumbnails and starts
    // a new generation.
    model.setActiveID(film.id);
    EXPECT_EQ(model.presetThumbs().size(), 1u);
    EXPECT_EQ(model.presetPreviewGeneration(), generation);

    model.setActiveID(plain.id);
    EXPECT_EQ(model.selectedPreset(), "");
    EXPECT_TRUE(model.presetThumbs().empty());
    EXPECT_NE(model.presetPreviewGeneration(), generation);

    // With no active clip the recipe and input fall back to their initial values, and there is no
    // preview input at all.
    model.setActiveID(std::nullopt);
    EXPECT_EQ(model.selectedPreset(), "original");
    EXPECT_FALSE(model.presetPreviewInput());
    EXPECT_EQ(model.recipe(), EditRecipe::initial());
    EXPECT_EQ(model.input(), VideoInputSettings{});

    model.setActiveID(Uuid::random()); // names no clip
    EXPECT_FALSE(model.activeClip());
}

TEST_F(Accessors, EditSelectionKeepsListOrderAndIsInertWithoutVisibleSelection)
{
    VideoModel& model = started();
    VideoClip a = fakeClip("/footage/a.mov");
    VideoClip b = fakeClip("/footage/b.mov");
    VideoClip c = fakeClip("/footage/c.mov");
    model.setFiles({a, b, c});
    // A recorded step makes both outcomes visible: undo survives the call that does nothing and is
    // gone after the one that builds a roll.
    VideoEditHistory history;
    VideoEditSnapshot after;
    after.selectedPreset = "neg";
    history.record({}, after, "Film");
    model.setEditHistory(history);

    // Selected but hidden by the search: nothing happens.
    model.setSelectedFiles({c.id});
    model.setSearch("a.mov");
    model.editSelection();
    EXPECT_TRUE(model.roll().empty());
    EXPECT_EQ(model.tab(), "Files");
    EXPECT_TRUE(model.canUndo());

    model.setSearch("");
    // The selection names c before a, yet the roll below must come out as a, c, the order of the
    // file list.
    model.setSelectedFiles({c.id, a.id});
    // Moved off zero so that the reset to the start can be seen.
    model.setPlayhead(3);
    model.editSelection();
    ASSERT_EQ(model.roll().size(), 2u);
    EXPECT_EQ(model.roll()[0].id, a.id);
    EXPECT_EQ(model.roll()[1].id, c.id);
    EXPECT_EQ(model.activeID(), a.id);
    EXPECT_EQ(model.playhead(), 0);
    EXPECT_FALSE(model.skimTime());
    EXPECT_EQ(model.tab(), "Films");
    EXPECT_FALSE(model.canUndo());
    EXPECT_GE(model.playbackCalls().pause, 1);
    EXPECT_EQ(clock->armed(), 2); // the settings save and the roll's autosave
}

} // namespace
