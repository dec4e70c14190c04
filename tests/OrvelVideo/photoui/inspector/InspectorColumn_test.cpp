/*
 * Exercises the inspector column against an EditorModel fed by fake engines, in both directions:
 * input on a control must reach the recipe, and a change of the recipe must reach the controls.
 * Tests build an Inspector, open a JPEG or RAW photograph, then compare widgets with the model.
 * Widgets are looked up by tool and key, object name, text or accessible name, so renaming one
 * breaks its tests. The tests that need real focus, mouse clicks or pictures show and activate the
 * window first; the others run with it hidden.
 */
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/FilmCheckbox.h"
#include "OrvelVideo/editorkit/FilmParameterSlider.h"
#include "OrvelVideo/editorkit/ParameterRow.h"
#include "OrvelVideo/editorkit/ParameterValueField.h"
#include "OrvelVideo/editorkit/ToolSection.h"
#include "OrvelVideo/photoui/InspectorColumn.h"
#include "tests/OrvelVideo/photoeditor/EditorTestSupport.h"
#include "tests/support/window/WindowTest.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>

namespace orvel {
namespace {

using test::EditorRig;

// The adjustments the fake RAW decoder claims to support. localContrast is absent, and both the
// disable rules and the help texts expect its row to be refused for that reason, so adding it here
// changes their outcome.
const std::set<std::string> rawSupport = {"temperature", "tint",  "exposure",
                                          "shadowBias",  "boost", "sharpness"};

// The inspector column in a scroll area of the photo window's width, over an
// editor of fake engines; RAW photographs open with the decoder's support of
// the engine's RAW development.
struct Inspector {
    EditorRig rig{true, false, nullptr, [](EditorModel::Services& services) {
                      // The service is copied before it is replaced, and the new function keeps
                      // that copy. Calling services.openSource from inside the lambda instead
                      // would make it call itself without end.
                      auto inner = services.openSource;
                      services.openSource = [inner](const std::filesystem::path& url) {
                          RenderSource source = inner(url);
                          // Sources that are not RAW pass through untouched; the capabilities are
                          // set just where the inner service reports a RAW file.
                          if (source.isRaw)
                              source.rawCapabilities = rawSupport;
                          return source;
                      };
                  }};
    // Backs the film type filter through a binding: choosing a type writes here, and a test that
    // assigns it directly must call refresh() for the column to notice. It belongs to the view,
    // not to the recipe.
    QString category = QStringLiteral("All Films");
    // The scroll area owns the column once setWidget() has been called. Members are destroyed in
    // reverse order, so the column goes before the category and the model it refers to; declaring
    // window above them would break that.
    std::unique_ptr<QScrollArea> window;
    // A plain pointer for convenience, valid as long as window lives; it must not be deleted here.
    InspectorColumn* column = nullptr;

    Inspector()
    {
        // The static initialiser runs once per process, so the first Inspector applies the theme
        // to the application and later ones share it. It comes before the widgets are made, so
        // they are built under the theme.
        static const bool themed = [] {
            EditorTheme::apply(*qApp);
            return true;
        }();
        (void)themed;
        window = std::make_unique<QScrollArea>();
        window->setWidgetResizable(true);
        window->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column = new InspectorColumn(*rig.model, ControlBinding<QString>::of(category));
        window->setWidget(column);
        window->resize(280, 900);
    }

    EditorModel& model() { return *rig.model; }
    // The 600 x 400 size is relied on later: the crop test types a width of 2000 and expects the
    // model to stop at 600.
    void openJPEG() { rig.open({rig.add("photo.jpg", test::sized(600, 400))}); }
    void openRAW()
    {
        rig.open({rig.add("photo.dng", test::rawPhoto({{"temperature", 5200}, {"exposure", 0}}))});
    }
    // Changes the recipe through the model and not through a control, so a test can see whether
    // the column follows.
    void edit(const std::function<void(EditRecipe&)>& body) { model().change(false, body); }
    // Writes the map entry directly and inserts it when it is missing. The result of state(tool)
    // is dereferenced unchecked, so the recipe must hold that tool; setFlag has the same
    // precondition.
    static void setOption(EditRecipe& r, ToolID tool, const std::string& key, const std::string& value)
    {
        r.state(tool)->options[key] = value;
    }
    static void setFlag(EditRecipe& r, ToolID tool, const std::string& key, bool on)
    {
        r.state(tool)->flags[key] = on;
    }

    // Keeps the order in which the column reports its visible sections, so a comparison checks the
    // order of the panels as well as their presence.
    std::vector<std::string> titles() const
    {
        std::vector<std::string> shown;
        for (ToolSection* section : column->visibleSections())
            shown.push_back(section->title().toStdString());
        return shown;
    }
    // Looks up by Qt object name and returns null when there is no such child of type T.
    template <class T> T* find(const QString& name) const { return column->findChild<T*>(name); }
    // The pop-up with this accessible name.
    FilmPopup* popup(const QString& label) const
    {
        // The first match wins. Two pop-ups are named "Film Type", and this returns the film
        // panel's; PopUpLists walks the children itself because it wants the last one.
        for (FilmPopup* popup : column->findChildren<FilmPopup*>())
            if (popup->accessibleName() == label)
                return popup;
        return nullptr;
    }
    QPushButton* button(const QString& text) const
    {
        for (QPushButton* button : column->findChildren<QPushButton*>())
            if (button->text() == text)
                return button;
        return nullptr;
    }
    QLabel* label(const QString& text) const
    {
        for (QLabel* label : column->findChildren<QLabel*>())
            if (label->text() == text)
                return label;
        return nullptr;
    }
    // isVisibleTo() asks whether the widget would show if the column did, so it works while the
    // window is still hidden. A null widget counts as not shown, which lets a failed lookup go
    // straight in.
    bool shown(QWidget* widget) const { return widget && widget->isVisibleTo(column); }
    double opacity(ToolID tool, const std::string& key) const
    {
        // A missing row, a missing effect and a switched-off effect all read as fully opaque, so a
        // caller that cares must check separately that the row exists.
        ParameterRow* row = column->row(tool, key);
        auto* effect = row ? qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect()) : nullptr;
        return effect && effect->isEnabled() ? effect->opacity() : 1.0;
    }
    // Chooses the pop-up entry titled `title`, as a user does.
    static void choose(FilmPopup* popup, const QString& title)
    {
        // In action texts "&&" stands for a literal ampersand, so it is turned back before the
        // comparison: an entry stored as "Black && White" is found by the title "Black & White".
        for (QAction* action : popup->menu()->actions())
            if (action->text().replace(QStringLiteral("&&"), QStringLiteral("&")) == title) {
                // trigger() runs the same signal path as a click. The loop ends at once, because
                // the choice can lead the column to rebuild the entries being walked.
                action->trigger();
                return;
            }
        ADD_FAILURE() << "no entry " << title.toStdString();
    }
};

// Expected panels from top to bottom for a file that is not RAW. The same list applies while
// nothing is open, and a RAW file puts "Raw Settings" in front of it.
const std::vector<std::string> jpegPanels = {"Crop",
                                             "Source",
                                             "Film Profile",
                                             "Film Developer",
                                             "Film Compression",
                                             "Expand",
                                             "Print",
                                             "Color Head",
                                             "Film Grain",
                                             "Halation",
                                             "Bloom",
                                             "Optical Distortion",
                                             "Film Damage",
                                             "Overscan",
                                             "Vignette",
                                             "Output"};

// Opens nothing, a JPEG, a RAW file and a JPEG again, so the RAW panel has to appear and also go
// away.
TEST(InspectorColumnTest, PanelsFollowTheDefinitionsAndTheRawPanelComesWithARawFile)
{
    Inspector inspector;
    EXPECT_EQ(inspector.titles(), jpegPanels); // nothing open
    inspector.openJPEG();
    EXPECT_EQ(inspector.titles(), jpegPanels);

    // The pointers are taken before the RAW file opens and compared afterwards: a column that
    // rebuilt its panels would lose the collapsed state, and the scroll position or focus could go
    // with it.
    ToolSection* grain = inspector.column->section(ToolID::grain);
    ToolSection* crop = inspector.column->section(ToolID::crop);
    QWidget* grainContent = grain->content();
    grain->setExpanded(false);
    inspector.openRAW();
    std::vector<std::string> withRaw = jpegPanels;
    withRaw.insert(withRaw.begin(), "Raw Settings");
    EXPECT_EQ(inspector.titles(), withRaw);
    // The panels are the same widgets: the collapsed one stays collapsed.
    EXPECT_EQ(inspector.column->section(ToolID::grain), grain);
    EXPECT_EQ(grain->content(), grainContent);
    EXPECT_FALSE(grain->expanded());
    EXPECT_TRUE(crop->expanded());
    inspector.openJPEG();
    EXPECT_EQ(inspector.titles(), jpegPanels);
    EXPECT_EQ(inspector.column->engineLabel()->text().toStdString(), "Orvel · Independent image engine");
}

// Covers the two panels that differ from the rest: Source carries a lock button in place of a
// visible switch, and Crop keeps its content usable while its tool is off.
TEST(InspectorColumnTest, SourceHasTheLockCropStaysUsableAndOtherToolsFade)
{
    Inspector inspector;
    inspector.openJPEG();
    ToolSection* source = inspector.column->section(ToolID::source);
    ASSERT_NE(source->lockButton(), nullptr);
    EXPECT_TRUE(source->lockButton()->isVisibleTo(source));
    // Passes either when the section has no switch at all or when it has one that is hidden.
    EXPECT_TRUE(source->checkbox() == nullptr || !source->checkbox()->isVisibleTo(source));
    // The starting state is read and not assumed, so the check is just that one click flips it and
    // leaves the content usable.
    const bool locked = inspector.model().sourceLocked();
    source->lockButton()->click();
    EXPECT_EQ(inspector.model().sourceLocked(), !locked);
    EXPECT_TRUE(source->contentUsable());

    // Crop and grain are switched off together so that the same edit shows the difference: crop
    // stays usable, grain does not. Vignette is switched on to show that the state follows each
    // tool separately.
    inspector.edit([](EditRecipe& r) {
        r.state(ToolID::crop)->enabled = false;
        r.state(ToolID::grain)->enabled = false;
        r.state(ToolID::vignette)->enabled = true;
    });
    EXPECT_TRUE(inspector.column->section(ToolID::crop)->contentUsable());
    EXPECT_TRUE(inspector.find<QPushButton>(QStringLiteral("cropEditFrame"))->isEnabled());
    EXPECT_FALSE(inspector.column->section(ToolID::grain)->contentUsable());
    EXPECT_TRUE(inspector.column->section(ToolID::vignette)->contentUsable());
    // The switch of a faded panel must itself still take input, or a tool turned off could not be
    // turned on again. Space toggles it from the keyboard, and the change has to be undoable.
    inspector.column->section(ToolID::grain)->checkbox()->setFocus();
    QTest::keyClick(inspector.column->section(ToolID::grain)->checkbox(), Qt::Key_Space);
    EXPECT_TRUE(inspector.model().enabled(ToolID::grain));
    EXPECT_TRUE(inspector.column->section(ToolID::grain)->contentUsable());
    EXPECT_TRUE(inspector.model().canUndo());
}

// Checks when a single slider row is disabled although its tool is on. Each case states a recipe
// change, a row and the expected answer, which is then compared with the rule function and with
// the widget.
TEST(InspectorColumnTest, DisableRules)
{
    struct Case {
        const char* name;
        std::function<void(EditRecipe&)> state;
        ToolID tool;
        const char* key;
        bool disabled;
    };
    using I = Inspector;
    // An empty state function means the base recipe as it is. Missing entries do not all read
    // alike: a missing grain toolProfile counts as "Custom" and leaves the row enabled, while a
    // missing scratchesEnabled counts as off and disables it. Switching dust off disables
    // dustScale but neither totalAmount nor the hairs row.
    const Case cases[] = {
        {"raw supported", {}, ToolID::raw, "exposure", false},
        {"raw unsupported", {}, ToolID::raw, "localContrast", true},
        {"raw local tone map", {}, ToolID::raw, "localToneMap", true},
        {"temperature as shot", [](EditRecipe& r) { I::setOption(r, ToolID::raw, "whiteBalance", "Camera"); },
         ToolID::raw, "temperature", true},
        {"tint as shot", [](EditRecipe& r) { I::setOption(r, ToolID::raw, "whiteBalance", "Camera"); },
         ToolID::raw, "tint", true},
        {"temperature custom", [](EditRecipe& r) { I::setOption(r, ToolID::raw, "whiteBalance", "Custom"); },
         ToolID::raw, "temperature", false},
        {"defringe off", [](EditRecipe& r) { I::setFlag(r, ToolID::source, "defringeEnabled", false); },
         ToolID::source, "defringeRadius", true},
        {"defringe on", [](EditRecipe& r) { I::setFlag(r, ToolID::source, "defringeEnabled", true); },
         ToolID::source, "defringe", false},
        {"push without samples", {}, ToolID::film, "pushPull", true},
        {"target white, no print", [](EditRecipe& r) { I::setOption(r, ToolID::print, "profileID", ""); },
         ToolID::print, "targetWhite", true},
        {"target white, linear", [](EditRecipe& r) { I::setOption(r, ToolID::print, "profileID", "linear"); },
         ToolID::print, "targetWhite", true},
        {"target white, cineon", [](EditRecipe& r) { I::setOption(r, ToolID::print, "profileID", "cineon"); },
         ToolID::print, "targetWhite", true},
        {"target white, print film",
         [](EditRecipe& r) { I::setOption(r, ToolID::print, "profileID", "kodak_2383"); }, ToolID::print,
         "targetWhite", false},
        {"split toning off",
         [](EditRecipe& r) { I::setFlag(r, ToolID::colorHead, "splitToningEnabled", false); },
         ToolID::colorHead, "midtonesTone", true},
        {"split toning on",
         [](EditRecipe& r) { I::setFlag(r, ToolID::colorHead, "splitToningEnabled", true); },
         ToolID::colorHead, "highlightsTone", false},
        {"grain named profile", [](EditRecipe& r) { I::setOption(r, ToolID::grain, "toolProfile", "Fine"); },
         ToolID::grain, "resolution", true},
        {"grain custom", [](EditRecipe& r) { I::setOption(r, ToolID::grain, "toolProfile", "Custom"); },
         ToolID::grain, "resolution", false},
        {"grain unset profile", [](EditRecipe& r) { r.state(ToolID::grain)->options.erase("toolProfile"); },
         ToolID::grain, "resolution", false},
        {"halation named", [](EditRecipe& r) { I::setOption(r, ToolID::halation, "toolProfile", "Soft"); },
         ToolID::halation, "sourceLimiter", true},
        {"bloom named", [](EditRecipe& r) { I::setOption(r, ToolID::bloom, "toolProfile", "Soft"); },
         ToolID::bloom, "highlights", true},
        {"damage named", [](EditRecipe& r) { I::setOption(r, ToolID::damage, "toolProfile", "Old"); },
         ToolID::damage, "totalAmount", true},
        {"dust off: dust scale", [](EditRecipe& r) { I::setFlag(r, ToolID::damage, "dustEnabled", false); },
         ToolID::damage, "dustScale", true},
        {"dust off: total amount", [](EditRecipe& r) { I::setFlag(r, ToolID::damage, "dustEnabled", false); },
         ToolID::damage, "totalAmount", false},
        {"dust off: hairs", [](EditRecipe& r) { I::setFlag(r, ToolID::damage, "dustEnabled", false); },
         ToolID::damage, "hairsScale", false},
        {"scratches missing flag",
         [](EditRecipe& r) { r.state(ToolID::damage)->flags.erase("scratchesEnabled"); }, ToolID::damage,
         "scratchesWhiteBlack", true},
        {"vignette never", {}, ToolID::vignette, "exposure", false},
    };
    Inspector inspector;
    // A RAW file is needed because several cases look up rows of the RAW panel, which a JPEG does
    // not show.
    inspector.openRAW();
    // Every tool on: only the rules disable a row.
    EditRecipe base = inspector.model().recipe();
    // isEnabled() is also false for a widget inside a disabled parent, so a tool left off could
    // make a row look disabled for a reason no case describes.
    for (auto& [name, state] : base.tools)
        state.enabled = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inspector.edit([&](EditRecipe& r) {
            // Starting from the base again keeps the cases independent: without it, the dust flag
            // cleared by one case would still be off in the next.
            r = base;
            if (c.state)
                c.state(r);
        });
        // The rule is asked first and the row after it, so a failure shows whether the decision is
        // wrong or the column did not apply it. A disabled row is drawn at opacity 0.4.
        EXPECT_EQ(InspectorColumn::parameterDisabled(inspector.model(), c.tool, c.key), c.disabled);
        ParameterRow* row = inspector.column->row(c.tool, c.key);
        // Records the failure and goes on, so one missing row does not hide the results of the
        // remaining cases.
        if (!row) {
            ADD_FAILURE() << "no row " << c.key;
            continue;
        }
        EXPECT_EQ(row->isEnabled(), !c.disabled);
        EXPECT_DOUBLE_EQ(inspector.opacity(c.tool, c.key), c.disabled ? 0.4 : 1.0);
    }
}

// Covers which rows exist, the flag headers inside a panel and the explanatory texts. A RAW file
// is opened because some of the help depends on what its decoder supports.
TEST(InspectorColumnTest, RowFiltersHeadersAndHelp)
{
    Inspector inspector;
    inspector.openRAW();
    // Crop rows by ratio: never width or height; left and top only when free.
    for (const auto& [ratio, free] : std::vector<std::pair<std::string, bool>>{
             {"Freeform", true}, {"Custom", true}, {"3:2", false}, {"Original", false}}) {
        SCOPED_TRACE(ratio);
        inspector.edit([&](EditRecipe& r) { Inspector::setOption(r, ToolID::crop, "ratio", ratio); });
        // The row is looked up again after each edit, since a change of ratio adds or removes rows
        // and an earlier pointer could be stale. "Custom" behaves like "Freeform" here; a fixed
        // ratio such as 3:2 has neither left nor top.
        EXPECT_EQ(inspector.column->row(ToolID::crop, "left") != nullptr, free);
        EXPECT_EQ(inspector.column->row(ToolID::crop, "top") != nullptr, free);
        EXPECT_EQ(inspector.column->row(ToolID::crop, "width"), nullptr);
        EXPECT_EQ(inspector.column->row(ToolID::crop, "height"), nullptr);
        EXPECT_NE(inspector.column->row(ToolID::crop, "rotation"), nullptr);
    }
    // Both tools are switched on first, because the headers below sit inside their panels and the
    // controls of a switched-off tool take no input.
    inspector.edit([](EditRecipe& r) {
        r.state(ToolID::damage)->enabled = true;
        r.state(ToolID::colorHead)->enabled = true;
    });
    // Headers: a flag row each, bound to the family's flag.
    struct Header {
        ToolID tool;
        const char* title;
        const char* flag;
    };
    for (const Header& h :
         {Header{ToolID::damage, "Dust", "dustEnabled"}, Header{ToolID::damage, "Hairs", "hairsEnabled"},
          Header{ToolID::damage, "Scratches", "scratchesEnabled"},
          Header{ToolID::colorHead, "Split Toning", "splitToningEnabled"}}) {
        SCOPED_TRACE(h.title);
        FilmCheckbox* box = nullptr;
        // The accessible name is the tool's identifier, a space and the title, for instance
        // "damage Dust" or "colorHead Split Toning".
        const QString label = QString::fromUtf8(identifier(h.tool).data()) + QLatin1Char(' ') + h.title;
        for (FilmCheckbox* candidate : inspector.column->findChildren<FilmCheckbox*>())
            if (candidate->accessibleName() == label)
                box = candidate;
        ASSERT_NE(box, nullptr);
        // Compares with the value before the key press, so the check does not depend on the
        // default of the flag.
        const bool before = inspector.model().flag(h.tool, h.flag);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        EXPECT_EQ(inspector.model().flag(h.tool, h.flag), !before);
    }
    // Help texts.
    struct Help {
        ToolID tool;
        const char* key;
        const char* text;
    };
    // The raw localContrast text appears because rawSupport lacks that key, while raw exposure is
    // supported and has no help. The key "exposure" occurs for two tools, so the failure trace
    // alone does not tell them apart.
    for (const Help& h : {
             Help{ToolID::grain, "resolution",
                  "Retained fine detail: higher values preserve more detail; lower values soften the image."},
             Help{ToolID::raw, "shadowBias",
                  "Subtracts from RAW shadows. Positive values darken them; the effect depends on the camera "
                  "decoder."},
             Help{ToolID::raw, "localContrast",
                  "LibRaw does not support this adjustment for the current file."},
             Help{ToolID::raw, "exposure", ""},
             Help{ToolID::vignette, "exposure", ""},
         }) {
        SCOPED_TRACE(h.key);
        EXPECT_EQ(InspectorColumn::parameterHelp(inspector.model(), h.tool, h.key).toStdString(), h.text);
        ParameterRow* row = inspector.column->row(h.tool, h.key);
        ASSERT_NE(row, nullptr);
        // A row without help shows its own label as the tool tip, so the tip is not expected to be
        // empty.
        EXPECT_EQ(row->toolTip(), *h.text ? QString::fromUtf8(h.text) : row->label());
    }
    EXPECT_TRUE(
        inspector.shown(inspector.label(QStringLiteral("Local Tone Map is unavailable for this RAW file."))));
    EXPECT_TRUE(inspector.shown(inspector.label(QStringLiteral("LibRaw decoded RGB"))));
    // The colour profile pop-up gives way to the "LibRaw decoded RGB" note for a RAW file. This
    // check also passes if no pop-up of that name exists.
    EXPECT_FALSE(inspector.shown(inspector.popup(QStringLiteral("Source Color Profile"))));
    // With a single processor to choose from, the pop-up is disabled but still shows its value and
    // explains itself in the tool tip.
    FilmPopup* processor = inspector.find<FilmPopup>(QStringLiteral("rawProcessor"));
    EXPECT_FALSE(processor->isEnabled());
    EXPECT_EQ(processor->displayTitle().toStdString(), "LibRaw");
    EXPECT_EQ(processor->toolTip().toStdString(), "LibRaw is the available processor.");
}

// Reduces pop-up options to pairs of id and title in standard strings, which compare in order and
// print readably when a test fails.
std::vector<std::pair<std::string, std::string>> entries(const QList<FilmPopupOption>& options)
{
    std::vector<std::pair<std::string, std::string>> list;
    for (const FilmPopupOption& o : options)
        list.emplace_back(o.id.toStdString(), o.title.toStdString());
    return list;
}
using Entries = std::vector<std::pair<std::string, std::string>>;

// Compares whole pop-up lists, ids and order included. The id is what gets stored in the recipe,
// so renaming one affects saved edits, while a title is just what the user reads.
TEST(InspectorColumnTest, PopUpLists)
{
    Inspector inspector;
    inspector.openRAW();
    struct Case {
        const char* label;
        Entries expected;
    };
    // Id and title differ in places: "OFF" and "empty" both read "Off", and the white balance
    // "Camera" reads "As Shot". The crop ratios are taken from the model, so this row compares the
    // pop-up with the model's list and the count of 11 below guards the list itself.
    const Case cases[] = {
        {"Overscan Gate Type",
         {{"film_gates_super_8mm_133", "Super 8mm 1.33:1"},
          {"film_gates_standard_16mm_137", "Standard 16mm 1.37:1"},
          {"film_gates_super_16mm_166", "Super 16mm 1.66:1"},
          {"film_gates_ultra_16mm_185", "Ultra 16mm 1.85:1"},
          {"film_gates_academy_super_35mm_137", "Super 35mm 1.37:1"},
          {"film_gates_widescreen_35mm_185", "Widescreen 35mm 1.85:1"},
          {"film_gates_ultra_panavision_65mm_276", "Ultra Panavision 65mm 2.76:1"}}},
        {"Overscan Gate Shape",
         {{"neat_normal", "Neat Normal"},
          {"neat_sharp", "Neat Sharp"},
          {"neat_rounded", "Neat Rounded"},
          {"empty", "Off"}}},
        {"Overscan Perforation Mode", {{"Negative", "Negative"}, {"Positive", "Positive"}, {"OFF", "Off"}}},
        {"Overscan Orientation", {{"Vertical", "Vertical"}, {"Horizontal", "Horizontal"}}},
        {"Film Type", {{"Negative", "Negative"}, {"Positive", "Positive"}}},
        {"Mode", {{"Analogue", "Analogue"}, {"Noise", "Noise"}}},
        {"Expand Color Mode", {{"Normal", "Normal"}, {"Luma", "Luma"}}},
        {"RAW White Balance", {{"Camera", "As Shot"}, {"Custom", "Custom"}}},
        {"RAW Processor", {{"LibRaw", "LibRaw"}}},
        {"Crop Ratio", entries(InspectorColumn::plainOptions(EditorModel::cropRatios()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // "Film Type" names two pop-ups: the grain's is the second.
        FilmPopup* popup = nullptr;
        // There is no break, so the last pop-up with the name wins.
        for (FilmPopup* candidate : inspector.column->findChildren<FilmPopup*>())
            if (candidate->accessibleName() == QString::fromUtf8(c.label))
                popup = candidate;
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(entries(popup->options()), c.expected);
    }
    EXPECT_EQ(EditorModel::cropRatios().size(), 11u);

    // Tool profiles: "Custom" first and once.
    for (ToolID tool : {ToolID::grain, ToolID::halation, ToolID::bloom, ToolID::damage}) {
        // The accessible name is built from the identifier, as in "grain profile".
        SCOPED_TRACE(std::string(identifier(tool)));
        FilmPopup* popup =
            inspector.popup(QString::fromUtf8(identifier(tool).data()) + QStringLiteral(" profile"));
        ASSERT_NE(popup, nullptr);
        const Entries list = entries(popup->options());
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.front().first, "Custom");
        EXPECT_EQ(
            std::count(list.begin(), list.end(), std::pair<std::string, std::string>{"Custom", "Custom"}), 1);
        // Rebuilds the expected list: "Custom" leads, then the preset names in the order the model
        // gives them. A preset that is itself called "Custom" is left out, so it cannot show up
        // twice.
        std::vector<std::string> names{"Custom"};
        for (const std::string& name : inspector.model().toolPresets().names(tool))
            if (name != "Custom")
                names.push_back(name);
        EXPECT_EQ(list, entries(InspectorColumn::plainOptions(names)));
    }

    // Film types: "All Films", then the distinct categories in order.
    const Entries types = entries(InspectorColumn::filmTypeOptions(inspector.model()));
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front().first, "All Films");
    // The set removes repeated categories and sorts them, so the pop-up is expected in sorted
    // order and not in the order of the profiles.
    std::set<std::string> distinct;
    for (const ProfileItem& p : inspector.model().profiles())
        distinct.insert(p.category);
    Entries expected{{"All Films", "All Films"}};
    for (const std::string& category : distinct)
        expected.emplace_back(category, category);
    EXPECT_EQ(types, expected);

    // Choosing writes the id; a stored value outside the list shows as text.
    FilmPopup* perforation = inspector.popup(QStringLiteral("Overscan Perforation Mode"));
    // Title and stored id are checked together: picking "Off" must write "OFF" here and "empty"
    // for the gate shape.
    Inspector::choose(perforation, QStringLiteral("Off"));
    EXPECT_EQ(inspector.model().option(ToolID::overscan, "perforationMode"), "OFF");
    FilmPopup* shape = inspector.popup(QStringLiteral("Overscan Gate Shape"));
    Inspector::choose(shape, QStringLiteral("Off"));
    EXPECT_EQ(inspector.model().option(ToolID::overscan, "gateShape"), "empty");
    // The value "oval" is not among the options. The pop-up must still show it and mark no entry
    // as selected, so the user sees what the recipe really holds.
    inspector.edit([](EditRecipe& r) { Inspector::setOption(r, ToolID::overscan, "gateShape", "oval"); });
    EXPECT_EQ(shape->displayTitle().toStdString(), "oval");
    EXPECT_EQ(shape->selectedAction(), nullptr);
}

// Follows one film profile through the filter by film type, an empty filter and a refused choice,
// then does the print side. Throughout, the pop-up must name the profile in the recipe, whether or
// not the filtered list contains it.
TEST(InspectorColumnTest, FilmAndPrintProfiles)
{
    Inspector inspector;
    inspector.openJPEG();
    // chosen and other point into this list, so it has to stay alive and unchanged until the test
    // ends.
    const auto& profiles = inspector.model().profiles();
    ASSERT_GE(profiles.size(), 2u);
    FilmPopup* film = inspector.popup(QStringLiteral("Choose Film Profile"));
    ASSERT_NE(film, nullptr);
    EXPECT_EQ(film->options().size(), qsizetype(profiles.size()));

    // A profile the model has tables for is chosen; the film type filter still
    // shows the current one's name.
    const ProfileItem* chosen = nullptr;
    const ProfileItem* other = nullptr;
    // The model can refuse a profile, in which case the option keeps its earlier value. Each
    // candidate is therefore set and read back, and the loop stops at the first that was accepted.
    for (const ProfileItem& p : profiles) {
        if (p.id == "original")
            continue;
        inspector.model().setOption(ToolID::film, "profileID", p.id);
        if (inspector.model().option(ToolID::film, "profileID") == p.id) {
            chosen = &p;
            break;
        }
    }
    ASSERT_NE(chosen, nullptr) << "no film profile with tables";
    // Keeps the last profile from another category. If all share one category, other stays null
    // and the filter part below is skipped.
    for (const ProfileItem& p : profiles)
        if (p.category != chosen->category)
            other = &p;
    EXPECT_EQ(film->displayTitle().toStdString(), chosen->name);
    if (other) {
        FilmPopup* type = inspector.popup(QStringLiteral("Film Type"));
        Inspector::choose(type, QString::fromStdString(other->category));
        EXPECT_EQ(inspector.category.toStdString(), other->category);
        // With the filter on another category, the current film drops out of the list, yet its
        // name stays on the pop-up and the recipe is untouched: filtering must not change the
        // photograph.
        for (const FilmPopupOption& o : film->options())
            EXPECT_NE(o.id.toStdString(), chosen->id);
        EXPECT_EQ(film->displayTitle().toStdString(), chosen->name);
        EXPECT_EQ(inspector.model().option(ToolID::film, "profileID"), chosen->id); // view state only
    }
    // A category without profiles: an empty, disabled list, the name still shown.
    inspector.category = QStringLiteral("No Such Films");
    // The category was assigned behind the column's back, so it has to be told to read it again.
    inspector.column->refresh();
    EXPECT_TRUE(film->options().isEmpty());
    EXPECT_FALSE(film->isEnabled());
    EXPECT_EQ(film->displayTitle().toStdString(), chosen->name);

    // A refused choice snaps back to the model's value.
    inspector.category = QStringLiteral("All Films");
    inspector.column->refresh();
    inspector.rig.model->setOption(ToolID::film, "profileID", chosen->id);
    const std::size_t undoBefore = inspector.model().canUndo();
    // An entry the model does not know is added straight to the pop-up, which gives the user
    // something to pick that must be refused. Afterwards the size is back to the number of
    // profiles, so the column has also replaced the altered list with its own.
    QList<FilmPopupOption> extended = film->options();
    extended.push_back({QStringLiteral("no-tables"), QStringLiteral("No Tables")});
    film->setOptions(extended);
    Inspector::choose(film, QStringLiteral("No Tables"));
    EXPECT_EQ(inspector.model().option(ToolID::film, "profileID"), chosen->id);
    EXPECT_EQ(film->displayTitle().toStdString(), chosen->name);
    EXPECT_EQ(film->options().size(), qsizetype(profiles.size()));
    EXPECT_EQ(std::size_t(inspector.model().canUndo()), undoBefore);

    // Print: the note while no print film is chosen, the detail after.
    QLabel* target = inspector.label(QStringLiteral("Target White is available for print film profiles."));
    ASSERT_NE(target, nullptr);
    // An empty print profile id means that no print film is chosen; "linear" and "cineon" are
    // skipped below because Target White is not available for them either.
    inspector.edit([](EditRecipe& r) { Inspector::setOption(r, ToolID::print, "profileID", ""); });
    EXPECT_TRUE(inspector.shown(target));
    // The first real print film is enough, so the loop breaks after it. Its detail text is looked
    // up just when there is one, as an empty label could match something unrelated.
    for (const ProfileItem& p : inspector.model().printProfiles())
        if (p.id != "linear" && p.id != "cineon" && !p.id.empty()) {
            Inspector::choose(inspector.popup(QStringLiteral("Print Profile")),
                              QString::fromStdString(p.name));
            EXPECT_EQ(inspector.model().option(ToolID::print, "profileID"), p.id);
            EXPECT_FALSE(inspector.shown(target));
            if (!p.detail.empty()) {
                EXPECT_TRUE(inspector.shown(inspector.label(QString::fromStdString(p.detail))));
            }
            break;
        }
    // The source note names the photograph's colour space, or that none is open.
    EXPECT_TRUE(inspector.shown(inspector.label(QStringLiteral("sRGB IEC61966-2.1"))));
}

// Runs the same steps for both buttons that draw a new random seed: the click must change the seed
// and nothing else, and each click must be an undo step of its own.
TEST(InspectorColumnTest, NewPatternAndNewFrameWriteFreshSeeds)
{
    // A UUID in upper-case hexadecimal: 32 digits in groups of 8, 4, 4, 4 and 12 with four
    // hyphens, which makes the 36 characters checked below.
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    for (const auto& [title, tool] :
         {std::pair{"New Pattern", ToolID::damage}, std::pair{"New Frame", ToolID::overscan}}) {
        SCOPED_TRACE(title);
        Inspector inspector;
        inspector.openJPEG();
        // A switched-off tool's controls take no input.
        inspector.model().setEnabled(tool, true);
        // A copy taken before the clicks. The seed is erased from both sides before comparing, so
        // any other option the button touched would show up.
        const ToolOptions options = inspector.model().recipe().state(tool)->options;
        QPushButton* button = inspector.button(QString::fromUtf8(title));
        ASSERT_NE(button, nullptr);
        button->click();
        const std::string first = inspector.model().option(tool, "seed");
        button->click();
        const std::string second = inspector.model().option(tool, "seed");
        EXPECT_EQ(first.size(), 36u);
        EXPECT_TRUE(std::regex_match(first, uuid)) << first;
        EXPECT_TRUE(std::regex_match(second, uuid)) << second;
        EXPECT_NE(first, second);
        ToolOptions after = inspector.model().recipe().state(tool)->options;
        after.erase("seed");
        ToolOptions before = options;
        before.erase("seed");
        EXPECT_EQ(after, before);
        // One undo takes back the second click alone, so the seed returns to the first one and not
        // to the value before both.
        inspector.model().undo();
        EXPECT_EQ(inspector.model().option(tool, "seed"), first);
    }
}

// Plays through the crop panel with real mouse and keyboard input. The steps build on each other,
// so the crop left by one is where the next begins.
TEST(InspectorColumnTest, CropControlsInAWindow)
{
    Inspector inspector;
    inspector.openJPEG();
    // Mouse clicks, typing and the commit on focus out need a window that is shown and active.
    ASSERT_TRUE(test::showAndActivate(inspector.window.get()));
    QPushButton* asShot = inspector.button(QStringLiteral("As Shot"));
    QPushButton* full = inspector.button(QStringLiteral("Full"));
    ASSERT_TRUE(asShot && full);
    // Reads the dynamic property that marks a button as chosen. As a pair it also shows when both
    // buttons, or neither, are highlighted.
    auto selected = [&] {
        return std::pair{asShot->property("selected").toBool(), full->property("selected").toBool()};
    };
    QTest::mouseClick(full, Qt::LeftButton);
    EXPECT_EQ(inspector.model().cropSourceFrame(), "Full");
    EXPECT_EQ(selected(), std::pair(false, true));
    EXPECT_EQ(full->accessibleDescription().toStdString(), "Selected");
    QTest::mouseClick(asShot, Qt::LeftButton);
    EXPECT_EQ(selected(), std::pair(true, false));

    // One button enters and leaves frame editing, and its text has to follow the model's state in
    // both directions.
    QPushButton* mode = inspector.find<QPushButton>(QStringLiteral("cropEditFrame"));
    EXPECT_EQ(mode->text().toStdString(), "Edit Frame");
    QTest::mouseClick(mode, Qt::LeftButton);
    EXPECT_TRUE(inspector.model().isCropEditing());
    EXPECT_EQ(mode->text().toStdString(), "Done");
    QTest::mouseClick(mode, Qt::LeftButton);
    EXPECT_FALSE(inspector.model().isCropEditing());

    QLineEdit* width = inspector.find<QLineEdit>(QStringLiteral("cropWidth"));
    QLineEdit* height = inspector.find<QLineEdit>(QStringLiteral("cropHeight"));
    EXPECT_EQ(width->text().toStdString(), std::to_string(inspector.model().cropPixelWidth()));
    // Selecting all first makes the typed text replace the old number and not extend it; Return
    // commits it.
    auto type = [&](QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    };
    // Typing a size also moves the ratio to "Custom", since the new shape need not match the ratio
    // chosen before.
    type(width, QStringLiteral("300"));
    EXPECT_EQ(inspector.model().cropPixelWidth(), 300);
    EXPECT_EQ(width->text().toStdString(), "300");
    EXPECT_EQ(inspector.model().option(ToolID::crop, "ratio"), "Custom");
    EXPECT_EQ(inspector.find<FilmPopup>(QStringLiteral("cropRatio"))->displayTitle().toStdString(), "Custom");
    // Wider than the photograph: the model keeps its whole width.
    type(width, QStringLiteral("2000"));
    EXPECT_EQ(inspector.model().cropPixelWidth(), 600);
    EXPECT_EQ(width->text().toStdString(), "600");
    // The lower end is clamped as well: 0 becomes 1, so a crop is at least one pixel high, and the
    // field shows the corrected number.
    type(height, QStringLiteral("0"));
    EXPECT_EQ(inspector.model().cropPixelHeight(), 1);
    EXPECT_EQ(height->text().toStdString(), "1");
    // Letters, a number too large for a 32-bit int and a fraction are all refused: the crop keeps
    // its width and the field returns to it, so the bad text does not linger.
    for (const QString& bad :
         {QStringLiteral("abc"), QStringLiteral("99999999999"), QStringLiteral("12.5")}) {
        SCOPED_TRACE(bad.toStdString());
        const int before = inspector.model().cropPixelWidth();
        type(width, bad);
        EXPECT_EQ(inspector.model().cropPixelWidth(), before);
        EXPECT_EQ(width->text().toStdString(), std::to_string(before));
    }
    // Focus out commits too.
    width->setFocus();
    width->selectAll();
    // No Return this time. Moving the focus to the height field has to commit 200, and the test
    // waits because focus changes can arrive through the event loop.
    QTest::keyClicks(width, QStringLiteral("200"));
    height->setFocus();
    EXPECT_TRUE(test::waitUntil([&] { return inspector.model().cropPixelWidth() == 200; }));

    const int w = inspector.model().cropPixelWidth(), h = inspector.model().cropPixelHeight();
    QTest::mouseClick(inspector.find<QPushButton>(QStringLiteral("cropRotate")), Qt::LeftButton);
    // The sizes are compared as a pair, so a change of either one is enough.
    EXPECT_NE(std::pair(inspector.model().cropPixelWidth(), inspector.model().cropPixelHeight()),
              std::pair(w, h));

    // A rotated crop without a source frame highlights neither.
    inspector.edit([](EditRecipe& r) {
        // The entry is erased and not set to another name, so the panel has to cope with a recipe
        // that says nothing about the source frame while the crop is rotated by 5.
        r.state(ToolID::crop)->options.erase("sourceFrame");
        r.state(ToolID::crop)->values["rotation"] = 5;
    });
    EXPECT_EQ(selected(), std::pair(false, false));
    test::screenshot(inspector.window.get(), QStringLiteral("photo-inspector-crop"));
}

// Without a photograph the panels are still there, so their controls must cope: the size fields
// read 1 by 1, and the button for frame editing does nothing.
TEST(InspectorColumnTest, NoPhotographOpen)
{
    Inspector inspector;
    EXPECT_TRUE(inspector.shown(inspector.label(QStringLiteral("No photograph open"))));
    EXPECT_EQ(inspector.find<QLineEdit>(QStringLiteral("cropWidth"))->text().toStdString(), "1");
    EXPECT_EQ(inspector.find<QLineEdit>(QStringLiteral("cropHeight"))->text().toStdString(), "1");
    inspector.find<QPushButton>(QStringLiteral("cropEditFrame"))->click();
    EXPECT_FALSE(inspector.model().isCropEditing());
}

// Reads every control of the column back against the model's recipe: the
// panels' switches, each slider row's field and slider, the flag boxes, the
// crop size fields and the crop ratio.
void expectControlsShowTheRecipe(const Inspector& inspector)
{
    // The model is read through a const reference, so the check itself cannot alter what it
    // compares.
    const EditorModel& model = *inspector.rig.model;
    for (const ToolDefinition& definition : EditorModel::definitions()) {
        const ToolID tool = definition.id;
        ToolSection* section = inspector.column->section(tool);
        // ASSERT leaves this helper but not the test that called it, so the caller carries on to
        // its next step after a failure here.
        ASSERT_TRUE(section);
        // Two kinds of panel are passed over: hidden ones, such as the RAW panel for a JPEG, and
        // Source, which has a lock in place of a visible switch.
        if (section->checkbox() && !section->isHidden() && tool != ToolID::source) {
            EXPECT_EQ(section->checkbox()->isOn(), model.enabled(tool)) << identifier(tool);
        }
        for (const std::string& key : InspectorColumn::visibleParameters(model, tool)) {
            ParameterRow* row = inspector.column->row(tool, key);
            // A visible parameter need not have a row of its own, so a missing one is passed over
            // and not reported.
            if (!row)
                continue;
            const double value = model.value(tool, key);
            // The expected text comes from ParameterValueText with the default locale, so rounding
            // and the decimal sign match the field. The slider is compared with the number itself,
            // which catches a field and slider that disagree.
            EXPECT_EQ(row->field()->text(), ParameterValueText::string(value, QLocale()))
                << identifier(tool) << " " << key;
            EXPECT_DOUBLE_EQ(row->slider()->value(), value) << identifier(tool) << " " << key;
        }
    }
    struct FlagBox {
        const char* name;
        ToolID tool;
        const char* key;
    };
    // These are accessible names, so they must match the column's wording exactly; a box that
    // cannot be found fails with its name.
    for (const FlagBox& flag : std::initializer_list<FlagBox>{
             {"colorHead Gang", ToolID::colorHead, "gang"},
             {"colorHead Color Only", ToolID::colorHead, "colorOnly"},
             {"colorHead Split Toning", ToolID::colorHead, "splitToningEnabled"},
             {"source Defringe Enabled", ToolID::source, "defringeEnabled"},
             {"print Analogue Range Limiter", ToolID::print, "analogueLimiter"},
             {"damage Dust", ToolID::damage, "dustEnabled"},
             {"damage Hairs", ToolID::damage, "hairsEnabled"},
             {"damage Scratches", ToolID::damage, "scratchesEnabled"},
         }) {
        FilmCheckbox* box = nullptr;
        for (FilmCheckbox* candidate : inspector.column->findChildren<FilmCheckbox*>())
            if (candidate->accessibleName() == QLatin1String(flag.name))
                box = candidate;
        ASSERT_TRUE(box) << flag.name;
        EXPECT_EQ(box->isOn(), model.flag(flag.tool, flag.key)) << flag.name;
    }
    EXPECT_EQ(inspector.find<QLineEdit>(QStringLiteral("cropWidth"))->text().toStdString(),
              std::to_string(model.cropPixelWidth()));
    EXPECT_EQ(inspector.find<QLineEdit>(QStringLiteral("cropHeight"))->text().toStdString(),
              std::to_string(model.cropPixelHeight()));
    // The title can be compared with the stored option because the crop ratios use the same text
    // for both.
    EXPECT_EQ(inspector.find<FilmPopup>(QStringLiteral("cropRatio"))->displayTitle().toStdString(),
              model.option(ToolID::crop, "ratio"));
}

// However the recipe changes (undo, redo, a restored snapshot, a preset,
// pasted or cleared edits, a reset, another photograph), every control shows
// it, also the value field that still holds the focus after the user typed
// in it; leaving that field later writes nothing back.
TEST(InspectorColumnTest, EveryControlFollowsTheRecipeWhateverChangedIt)
{
    Inspector inspector;
    // Two photographs of different sizes, so a switch changes the crop fields too. The first is
    // large enough for the 3000 x 2000 crop set further down.
    const auto first = inspector.rig.add("first.jpg", test::sized(6000, 4000));
    const auto second = inspector.rig.add("second.jpg", test::sized(4000, 3000));
    inspector.rig.open({first, second});
    ASSERT_TRUE(test::showAndActivate(inspector.window.get()));
    EditorModel& model = inspector.model();
    // Lets opening, renders and queued events finish before comparing, as a control may be updated
    // by any of them. The comparison is with whatever the model holds at that point, so the steps
    // need no expected numbers; the trace names the step that failed.
    auto settle = [&](const char* when) {
        SCOPED_TRACE(when);
        inspector.rig.finishOpen();
        inspector.rig.finishRenders();
        QCoreApplication::processEvents();
        expectControlsShowTheRecipe(inspector);
    };
    settle("opened");

    // The user types an exposure compensation and keeps the field focused.
    ParameterValueField* exposure = inspector.column->row(ToolID::source, "exposure")->field();
    exposure->setFocus();
    // The rest of the test depends on this field having the focus, since a focused field is the
    // one an update might leave alone to protect the user's typing.
    ASSERT_TRUE(test::waitUntil([&] { return exposure->hasFocus(); }));
    exposure->selectAll();
    QTest::keyClicks(exposure, QStringLiteral("2"));
    QTest::keyClick(exposure, Qt::Key_Return);
    ASSERT_DOUBLE_EQ(model.value(ToolID::source, "exposure"), 2);
    // Return commits the value but does not move the focus, which is the state the following steps
    // need.
    ASSERT_TRUE(exposure->hasFocus());
    settle("typed");

    // The snapshot holds the exposure 2. The model then goes to 0, so restoring has a visible
    // effect on the focused field.
    model.addSnapshot();
    ASSERT_EQ(model.snapshots().size(), 1u);
    // The id is copied, so it stays usable for the second restore however the list of snapshots
    // changes in between.
    const std::string snapshot = model.snapshots().front().id;
    model.setValue(ToolID::source, "exposure", 0);
    settle("set through the model");
    model.restoreSnapshot(snapshot);
    ASSERT_DOUBLE_EQ(model.value(ToolID::source, "exposure"), 2);
    settle("snapshot restored");
    model.undo();
    settle("undo");
    model.redo();
    settle("redo");

    // One edit touches switches, flags and a value in three tools, so a column that refreshed just
    // the tool being worked on would be caught.
    inspector.edit([](EditRecipe& r) {
        r.state(ToolID::crop)->enabled = true;
        r.state(ToolID::colorHead)->flags["gang"] = true;
        r.state(ToolID::damage)->flags["dustEnabled"] = true;
        r.state(ToolID::colorHead)->values["yellow"] = 12;
    });
    settle("several tools at once");
    model.setCropPixelWidth(3000);
    model.setCropPixelHeight(2000);
    model.setValue(ToolID::crop, "rotation", 5);
    settle("rotated");
    // The rotation was the last change, so a single undo brings it back to 0; the next undo goes
    // on into the crop size.
    model.undo();
    ASSERT_DOUBLE_EQ(model.value(ToolID::crop, "rotation"), 0);
    settle("rotation undone");
    model.undo();
    settle("crop undone");

    // Applies the first preset that is not "original" and stops.
    for (const PresetItem& preset : model.presets())
        if (preset.id != "original") {
            model.applyPreset(preset);
            break;
        }
    settle("preset");
    // The edits are copied before the reset, so pasting them has something to bring back. Source
    // and target are the same open photograph, which means the column must follow a change made
    // through the film strip's path.
    model.copyCurrentEdits();
    model.resetTool(ToolID::source);
    settle("reset");
    model.pasteImageEdits({first});
    settle("pasted");
    model.clearImageEdits({first});
    settle("cleared");
    // Brings the exposure back to 2 after the clearing, which is the value the last part expects
    // to survive.
    model.restoreSnapshot(snapshot);
    settle("snapshot restored again");

    // Leaving the field writes nothing; the restored value is what the
    // photograph keeps when the user comes back to it.
    const EditRecipe restored = model.recipe();
    // Moving to another row takes the focus from the exposure field. A field that still held older
    // text would commit it at this moment, and the recipe comparison below would show it.
    inspector.column->row(ToolID::source, "temp")->field()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return !exposure->hasFocus(); }));
    EXPECT_DOUBLE_EQ(model.value(ToolID::source, "exposure"), 2);
    EXPECT_EQ(model.recipe(), restored);
    // Going to the second photograph and back proves that the restored value was kept with the
    // first, not just shown.
    model.selectFilmStripImage(second);
    settle("another photograph");
    model.selectFilmStripImage(first);
    settle("back");
    EXPECT_DOUBLE_EQ(model.value(ToolID::source, "exposure"), 2);
}

// Takes pictures of the column at several scroll positions for a person to look at; apart from
// showing the window it checks nothing itself.
TEST(InspectorColumnTest, Screenshots)
{
    Inspector inspector;
    inspector.openJPEG();
    ASSERT_TRUE(test::showAndActivate(inspector.window.get()));
    test::screenshot(inspector.window.get(), QStringLiteral("photo-inspector-top"));
    QScrollBar* bar = inspector.window->verticalScrollBar();
    // The end of the scroll range is read from the bar, and events are processed after the move so
    // that the picture shows the new position.
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    test::screenshot(inspector.window.get(), QStringLiteral("photo-inspector-bottom"));
    inspector.window->ensureWidgetVisible(inspector.column->section(ToolID::overscan), 0, 0);
    // ensureWidgetVisible() scrolls no further than it must to bring the panel into view; setting
    // the bar to the panel's y then aims for its top edge.
    bar->setValue(inspector.column->section(ToolID::overscan)->y());
    QCoreApplication::processEvents();
    test::screenshot(inspector.window.get(), QStringLiteral("photo-inspector-overscan"));
    inspector.openRAW();
    // The RAW panel is the first in the column, so the view has to return to the top before the
    // last picture.
    bar->setValue(0);
    QCoreApplication::processEvents();
    test::screenshot(inspector.window.get(), QStringLiteral("photo-inspector-raw"));
}

} // namespace
} // namespace orvel
