/*
 * Drives the input, tool-choice and optical panels with keys, clicks and typed text, then checks
 * both what the widgets show and what the model holds. Controls are looked up by the title or
 * label the user sees, so a renamed control fails a test. Setup such as the prepared roll or the
 * catalogue switch is assigned before open(), because opening builds the inspector from it. Undo
 * steps are counted around many actions, so an edit that writes twice, or a mere display change
 * that writes at all, is caught too.
 */
#include "OrvelCore/tables/BuiltinLooks.h"
#include "OrvelVideo/editorkit/FilmCheckbox.h"
#include "OrvelVideo/videoui/VideoInputPanel.h"
#include "OrvelVideo/videoui/VideoOpticalControls.h"
#include "OrvelVideo/videoui/VideoToolChoices.h"
#include "tests/OrvelVideo/videoui/controls/InspectorFixture.h"

#include <QAbstractButton>

namespace orvel::test {
namespace {

using InspectorPanelsTest = InspectorFixture;

// Keeps the picker's own order, so comparing the result checks order and completeness along with
// the wording.
QStringList titles(const ChoiceComboBox& picker)
{
    QStringList texts;
    for (const ChoiceEntry& entry : picker.entries())
        texts.push_back(entry.title);
    return texts;
}

// Chooses an entry as the user does: the keyboard on the focused picker.
void choose(ChoiceComboBox& picker, int index)
{
    // A failed assertion returns from this helper only; the calling test goes on and reports its
    // own mismatches as well.
    ASSERT_TRUE(picker.isEnabled()) << picker.accessibleName().toStdString();
    picker.setFocus();
    // Focus can arrive with a later event, and the keys below are meant for a picker that already
    // has it.
    EXPECT_TRUE(waitUntil([&] { return picker.hasFocus(); }));
    // The direction is decided again before each press, so the walk works from either side and
    // also from no selection: at -1 with a target of 2 it presses Down. The cap of 50 ends the
    // loop when the picker refuses to move, and the check after it then reports the failure.
    for (int presses = 0; picker.currentIndex() != index && presses < 50; ++presses)
        QTest::keyClick(&picker, picker.currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_EQ(picker.currentIndex(), index);
}

// Names in table order. The look with id "original" is left out because the film picker already
// offers that value among its other entries; with it included, the expected lists below would be
// one entry too long.
QStringList builtinLookNames()
{
    QStringList names;
    for (const BuiltinLook& look : BuiltinLooks::all())
        if (look.id != "original")
            names.push_back(QString::fromStdString(look.name));
    return names;
}

TEST_F(InspectorPanelsTest, InputPanelEditsTheCameraConversion)
{
    VideoInspector& inspector = open();
    VideoInputPanel& panel = *inspector.inputPanel();
    // The panel starts open, and everything below reaches its pickers and rows without expanding
    // it first.
    ASSERT_TRUE(panel.expanded());
    EXPECT_FALSE(panel.checkbox()->isVisible()); // no on/off switch
    EXPECT_EQ(panel.resetButton()->toolTip(), "Reset input adjustments");
    ChoiceComboBox& encoding = *panel.encodingPicker();
    // The positions matter later, since choose() takes an index: 2 is S-Log3 / S-Gamut3, 3 is
    // Apple Log and 5 is Apple Log 2.
    EXPECT_EQ(titles(encoding), (QStringList{"Rec.709", "Sony S-Log3 / S-Gamut3.Cine",
                                             "Sony S-Log3 / S-Gamut3", "Apple Log / BT.2020",
                                             "Panasonic V-Log / V-Gamut", "Apple Log 2 / Apple Wide Gamut"}));
    EXPECT_EQ(encoding.currentText(), "Rec.709");
    EXPECT_FALSE(panel.conversionPicker()->isVisible());
    // Roll-off is disabled for Rec.709 and must become usable once Apple Log 2 with the ARRI
    // conversion is chosen further down.
    EXPECT_FALSE(panel.row("Highlight Roll-off")->isEnabled());
    EXPECT_TRUE(panel.row("Input Saturation")->isEnabled());
    // The expected text is formatted with the default locale instead of being written out, so the
    // check assumes no particular decimal separator.
    EXPECT_EQ(panel.row("Input Saturation")->field()->text(), ParameterValueText::string(1, QLocale()));

    // Apple Log 2 shows the conversion; its choice stays while another
    // encoding hides it.
    choose(encoding, 5);
    EXPECT_EQ(model->input().profile, VideoInput::appleLog2);
    EXPECT_EQ(model->undoTitle(), "Undo Input");
    ASSERT_TRUE(panel.conversionPicker()->isVisible());
    EXPECT_EQ(titles(*panel.conversionPicker()), (QStringList{"Rec.709 · ACES 2.0", "ARRI Daylight · Vrex"}));
    EXPECT_EQ(panel.conversionPicker()->toolTip(),
              "Applied once to Apple Log 2, before film effects. Output: Rec.709 / gamma 2.4.");
    choose(*panel.conversionPicker(), 1);
    EXPECT_EQ(model->input().log2Conversion, VideoLog2Conversion::arriDaylight);
    EXPECT_TRUE(panel.row("Highlight Roll-off")->isEnabled());
    screenshot(workspace.get(), "inspector-input-log2");
    choose(encoding, 2);
    EXPECT_FALSE(panel.conversionPicker()->isVisible());
    // Hiding the picker must not clear the stored conversion; otherwise going back to index 5
    // would show the wrong entry.
    EXPECT_EQ(model->input().log2Conversion, VideoLog2Conversion::arriDaylight);
    choose(encoding, 5);
    EXPECT_EQ(panel.conversionPicker()->currentText(), "ARRI Daylight · Vrex");

    // Reset keeps the encoding: one step, and none when nothing differs.
    choose(encoding, 3);
    // Moves the saturation off its default of 1, so that the reset has something to change.
    typeValue(*panel.row("Input Saturation")->field(), "1.5");
    EXPECT_EQ(model->input().saturation, 1.5);
    // Taken after the typed edit, so only the resets count: the first click adds one step, and the
    // second, with nothing left to change, must leave the count at before + 1.
    const std::size_t before = steps();
    QTest::mouseClick(panel.resetButton(), Qt::LeftButton);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(model->undoTitle(), "Undo Input");
    // Fresh settings with only the encoding filled in. Comparing against them asks that the
    // saturation and the ARRI conversion chosen earlier both return to their defaults.
    VideoInputSettings expected;
    expected.profile = VideoInput::appleLog;
    EXPECT_EQ(model->input(), expected);
    EXPECT_EQ(panel.row("Input Saturation")->field()->text(), ParameterValueText::string(1, QLocale()));
    QTest::mouseClick(panel.resetButton(), Qt::LeftButton);
    EXPECT_EQ(steps(), before + 1);

    // Collapsing keeps the header and its reset button.
    panel.setExpanded(false);
    // Polled, because the height need not be final when setExpanded returns.
    EXPECT_TRUE(waitUntil([&] { return panel.height() == ToolSection::headerHeight; }));
    EXPECT_TRUE(panel.resetButton()->isVisible());
}

TEST_F(InspectorPanelsTest, PickersListTheFixedEntriesThenTheCatalogue)
{
    // Changes only the first clip, so the second can serve as the ordinary case. As part of the
    // starting roll these values add no undo step, which is why the step count below is still 0.
    prepareRoll = [](std::vector<VideoClip>& roll) {
        roll[0].recipe.state(ToolID::print)->options["profileID"] = "mystery";
        roll[0].recipe.state(ToolID::halation)->enabled = true;
    };
    open();
    // A section has no content until it is first expanded, so expanding has to come before the
    // search. The result is null for a tool without choices, which the end of this test relies on.
    auto choices = [&](ToolID tool) {
        section(tool).setExpanded(true);
        return section(tool).content()->findChild<VideoToolChoices*>();
    };
    ChoiceComboBox& film = *choices(ToolID::film)->picker("Profile");
    EXPECT_EQ(titles(film),
              QStringList({"Rec.709 · No Film", "Title of portra", "Title of vision"}) + builtinLookNames());
    EXPECT_EQ(film.currentIndex(), 0);
    EXPECT_EQ(film.currentText(), "Rec.709 · No Film");
    // Counts by value, not by title, so the same look listed again under another name would be
    // found. Each comparison adds 0 or 1.
    int originals = 0;
    for (const ChoiceEntry& entry : film.entries())
        originals += entry.value == "original";
    EXPECT_EQ(originals, 1);

    ChoiceComboBox& print = *choices(ToolID::print)->picker("Print profile");
    EXPECT_EQ(titles(print), (QStringList{"Kodak Endura Glossy Paper", "Linear", "Cineon Film Log",
                                          "Title of endura-matte"}));
    EXPECT_EQ(print.entries()[0].value, "kodak:endura-glossy:paper");
    // An unknown stored id selects nothing and stays as it is.
    EXPECT_EQ(print.currentIndex(), -1);
    EXPECT_EQ(model->recipe().option(ToolID::print, "profileID"), "mystery");
    EXPECT_EQ(steps(), 0u);
    // The second clip has a listed profile and selects entry 0. Returning to the first must clear
    // the selection again without writing to its recipe, so the step count stays 0.
    model->setActiveID(clip(1).id);
    EXPECT_EQ(print.currentIndex(), 0);
    model->setActiveID(clip(0).id);
    EXPECT_EQ(print.currentIndex(), -1);
    EXPECT_EQ(clip(0).recipe.option(ToolID::print, "profileID"), "mystery");
    EXPECT_EQ(steps(), 0u);

    // A tool that is off takes no choice until it is switched on.
    EXPECT_FALSE(model->recipe().enabled(ToolID::film));
    EXPECT_FALSE(film.isEnabled());
    reveal(section(ToolID::film).checkbox());
    QTest::mouseClick(section(ToolID::film).checkbox(), Qt::LeftButton);
    // The fixed entry is 0 and the catalogue follows with portra at 1 and vision at 2, so index 2
    // has to store "vision".
    choose(film, 2);
    EXPECT_EQ(model->recipe().option(ToolID::film, "profileID"), "vision");
    EXPECT_EQ(model->undoTitle(), "Undo Film Profile");

    // Each mask box is its own.
    SwitchCheckBox& halation = *choices(ToolID::halation)->toggle("Mask Mode");
    SwitchCheckBox& bloom = *choices(ToolID::bloom)->toggle("Mask Mode");
    // Read instead of assumed, so the test holds whichever way bloom starts.
    const bool bloomBefore = model->recipe().flag(ToolID::bloom, "maskMode");
    reveal(&halation);
    clickCheckBox(&halation);
    // This line ties the recipe to the box and the next one requires the box to be on; together
    // they show that the click really switched the mask on.
    EXPECT_EQ(model->recipe().flag(ToolID::halation, "maskMode"), halation.isChecked());
    EXPECT_TRUE(halation.isChecked());
    EXPECT_EQ(model->recipe().flag(ToolID::bloom, "maskMode"), bloomBefore);
    EXPECT_EQ(bloom.isChecked(), bloomBefore);

    // The other tools' choices.
    EXPECT_EQ(titles(*choices(ToolID::grain)->picker("Film Type")), (QStringList{"Negative", "Positive"}));
    EXPECT_EQ(titles(*choices(ToolID::grain)->picker("Processing Mode")), (QStringList{"Analogue", "Noise"}));
    EXPECT_EQ(titles(*choices(ToolID::expand)->picker("Color Mode")), (QStringList{"Normal", "Luma"}));
    VideoToolChoices& damage = *choices(ToolID::damage);
    for (const char* name : {"Dust", "Hairs", "Scratches"})
        EXPECT_NE(damage.toggle(name), nullptr) << name;
    EXPECT_NE(choices(ToolID::colorHead)->toggle("Split Toning"), nullptr);
    EXPECT_NE(choices(ToolID::colorHead)->toggle("Color Only"), nullptr);
    EXPECT_NE(choices(ToolID::print)->toggle("Analogue Range Limiter"), nullptr);
    // These tools offer no choices, so even after expanding there is no such widget in their
    // content.
    for (ToolID tool : {ToolID::crop, ToolID::source, ToolID::developer, ToolID::compression,
                        ToolID::overscan, ToolID::vignette, ToolID::output})
        EXPECT_EQ(choices(tool), nullptr) << identifier(tool);
    reveal(&damage);
    screenshot(workspace.get(), "inspector-choices");
}

TEST_F(InspectorPanelsTest, WithAnEmptyCatalogueOnlyTheFixedEntriesAndLooksRemain)
{
    withCatalogue = false;
    open();
    section(ToolID::print).setExpanded(true);
    auto* film = section(ToolID::film).content()->findChild<VideoToolChoices*>()->picker("Profile");
    auto* print = section(ToolID::print).content()->findChild<VideoToolChoices*>()->picker("Print profile");
    EXPECT_EQ(titles(*film), QStringList({"Rec.709 · No Film"}) + builtinLookNames());
    EXPECT_EQ(titles(*print), (QStringList{"Kodak Endura Glossy Paper", "Linear", "Cineon Film Log"}));
    // The starting print profile is one of the fixed entries, so it stays selected without a
    // catalogue.
    EXPECT_EQ(print->currentIndex(), 0);
}

TEST_F(InspectorPanelsTest, OpticalTabsShowTheirRowsAndTheFrameScaleAsMagnification)
{
    open();
    ToolSection& panel = section(ToolID::optical);
    panel.setExpanded(true);
    VideoOpticalControls& optical = *panel.content()->findChild<VideoOpticalControls*>();
    reveal(&panel);
    EXPECT_EQ(optical.tab(), "Geometry");
    EXPECT_TRUE(optical.tabButton("Geometry")->isChecked());
    EXPECT_EQ(optical.tabButton("Chromatic aberrations")->text(), "Chrom. Aber.");
    // A title may belong to a row or to a picker, so both are tried. Visibility is asked relative
    // to the optical controls, which makes the answer depend on the current tab and not on whether
    // the panel is on screen. An unknown title fails the test and counts as not shown.
    auto shown = [&](const char* title) {
        QWidget* widget = optical.row(title);
        if (!widget)
            widget = optical.picker(title);
        EXPECT_NE(widget, nullptr) << title;
        return widget && widget->isVisibleTo(&optical);
    };
    for (const char* title : {"Geometry model", "Distortion", "Frame scale, %", "Optical edge handling"})
        EXPECT_TRUE(shown(title)) << title;
    for (const char* title : {"Edge softness", "Center X", "Center Y", "Color separation"})
        EXPECT_FALSE(shown(title)) << title;
    EXPECT_EQ(optical.row("Distortion")->toolTip(),
              "Negative: barrel. Positive: pincushion. Zero leaves geometry unchanged.");
    reveal(&optical);
    screenshot(workspace.get(), "inspector-optical-geometry");

    // The frame scale shows 0 … 80 over the stored 100 … 180.
    ParameterRow& scale = *optical.row("Frame scale, %");
    EXPECT_EQ(scale.field()->text(), ParameterValueText::string(0, QLocale()));
    EXPECT_EQ(scale.slider()->minimum(), 0);
    EXPECT_EQ(scale.slider()->maximum(), 80);
    // The display is the stored value minus 100, so typing 20 stores 120.
    typeValue(*scale.field(), "20");
    EXPECT_EQ(model->recipe().value(ToolID::optical, "zoom"), 120);
    // 95 lies past the displayed end of 80. It is clamped, which stores 180, and the field is
    // rewritten to 80 instead of keeping the typed text.
    typeValue(*scale.field(), "95");
    EXPECT_EQ(model->recipe().value(ToolID::optical, "zoom"), 180);
    EXPECT_EQ(scale.field()->text(), ParameterValueText::string(80, QLocale()));

    // Edge blur: the radial / tangential row only away from "Soft field".
    QTest::mouseClick(optical.tabButton("Edge blur"), Qt::LeftButton);
    EXPECT_EQ(optical.tab(), "Edge blur");
    for (const char* title : {"Edge blur model", "Edge softness", "Clear center, %", "Center X", "Center Y"})
        EXPECT_TRUE(shown(title)) << title;
    EXPECT_FALSE(shown("Radial / Tangential"));
    EXPECT_FALSE(shown("Distortion"));
    reveal(&optical);
    screenshot(workspace.get(), "inspector-optical-edge-blur");
    choose(*optical.picker("Edge blur model"), 1);
    EXPECT_EQ(model->recipe().option(ToolID::optical, "blur"), "Astigmatism");
    EXPECT_TRUE(shown("Radial / Tangential"));
    // The row has to appear between its neighbours; one added at the end of the tab would fail
    // here.
    EXPECT_GT(optical.row("Radial / Tangential")->y(), optical.row("Clear center, %")->y());
    EXPECT_LT(optical.row("Radial / Tangential")->y(), optical.row("Center X")->y());
    reveal(&optical);
    screenshot(workspace.get(), "inspector-optical-astigmatism");

    QTest::mouseClick(optical.tabButton("Chromatic aberrations"), Qt::LeftButton);
    for (const char* title : {"Chromatic distribution", "Chromatic color pair", "Color separation"})
        EXPECT_TRUE(shown(title)) << title;
    EXPECT_FALSE(shown("Center X"));
    EXPECT_EQ(optical.picker("Chromatic distribution")->currentText(), "Edge-weighted");
    EXPECT_EQ(titles(*optical.picker("Chromatic color pair")),
              (QStringList{"Red / Cyan", "Blue / Yellow", "Red / Blue"}));
    reveal(&optical);
    screenshot(workspace.get(), "inspector-optical-chromatic");

    // Switching tabs writes nothing.
    const std::size_t before = steps();
    QTest::mouseClick(optical.tabButton("Geometry"), Qt::LeftButton);
    // Earlier edits, such as the blur model, are already in the count, so only the tab click could
    // raise it.
    EXPECT_EQ(steps(), before);
}

} // namespace
} // namespace orvel::test
