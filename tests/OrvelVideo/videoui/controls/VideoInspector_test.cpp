/*
 * Tests the inspector as a whole: the order and starting state of its panels, its reaction to a
 * changed or missing active clip, and the way drags, typed values, switches and resets become undo
 * steps. Input goes to real widgets, and the results are read back from the model, the clips and
 * the widgets. The grain tool's amount row is the sample parameter in most editing tests, partly
 * because its panel starts open. Other sections must be expanded before their rows are looked up,
 * since content is made on first opening.
 */
#include "OrvelCore/recipe/ToolDefinitions.h"
#include "OrvelVideo/editorkit/FilmCheckbox.h"
#include "OrvelVideo/videoui/VideoInputPanel.h"
#include "OrvelVideo/videoui/VideoOpticalControls.h"
#include "tests/OrvelVideo/videoui/controls/InspectorFixture.h"

#include <QGraphicsOpacityEffect>
#include <QScrollBar>

namespace orvel::test {
namespace {

using InspectorTest = InspectorFixture;

// Collects the object names, which hold the parameter ids. The search covers all descendants,
// visible or not, so rows nested inside other controls count too. The section must have been
// expanded once, because its content is null before that.
QStringList rowKeys(const ToolSection& section)
{
    QStringList keys;
    for (auto* row : section.content()->findChildren<ParameterRow*>())
        keys.push_back(row->objectName());
    return keys;
}

// A missing or disabled effect counts as not dimmed; the cast passes a null effect through as
// null. The opacity is compared with a tolerance, as it is a floating-point value.
bool dimmed(const ToolSection& section)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(section.content()->graphicsEffect());
    return effect && effect->isEnabled() && qFuzzyCompare(effect->opacity(), 0.38);
}

// Presses at the first x, moves through every x including the first, and releases at the last, all
// at mid height. With {10, 60} that is a press at 10, moves to 10 and 60, and a release at 60. The
// list must not be empty, since its first and last elements are read directly.
void drag(FilmParameterSlider& slider, std::initializer_list<int> xs)
{
    const int y = slider.height() / 2;
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(*xs.begin(), y));
    for (int x : xs)
        QTest::mouseMove(&slider, QPoint(x, y));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(*(xs.end() - 1), y));
}

TEST_F(InspectorTest, PanelsFollowTheToolTableWithTheirTitlesRowsAndStartStates)
{
    VideoInspector& inspector = open();
    EXPECT_EQ(inspector.panelIDs(),
              (QStringList{"input", "crop", "source", "film", "developer", "compression", "expand", "print",
                           "colorHead", "grain", "halation", "bloom", "optical", "damage", "overscan",
                           "vignette", "output"}));
    EXPECT_EQ(inspector.shownPanelIDs(), inspector.panelIDs());
    QStringList titles;
    // Hides the fixture's open() for the rest of this test, so the inspector has to be opened
    // before this point.
    QStringList open;
    for (const QString& id : inspector.panelIDs()) {
        // The input panel is a section too, so one cast serves the whole list; a panel of another
        // type ends the test here.
        auto* panel = qobject_cast<ToolSection*>(inspector.panel(id));
        ASSERT_NE(panel, nullptr) << id.toStdString();
        titles.push_back(panel->title());
        if (panel->expanded())
            open.push_back(id);
        else
            EXPECT_EQ(panel->content(), nullptr) << id.toStdString(); // rows made when first opened
    }
    EXPECT_EQ(titles,
              (QStringList{"Input → Rec.709", "Crop", "Source", "Film Profile", "Film Developer",
                           "Film Compression", "Expand", "Print", "Color Head", "Film Grain", "Halation",
                           "Bloom", "Optical Distortion", "Film Damage", "Overscan", "Vignette", "Output"}));
    // Every id missing from this list started collapsed, and the loop has already checked that
    // such panels have no content yet.
    EXPECT_EQ(open, (QStringList{"input", "film", "compression", "grain", "halation", "bloom"}));

    // A recipe with RAW values still shows no RAW panel.
    EXPECT_EQ(inspector.panel("raw"), nullptr);
    EXPECT_EQ(inspector.section(ToolID::raw), nullptr);

    // Every tool shows its definition's parameters in order, the Source
    // panel without its defringe controls.
    for (const ToolDefinition& definition : ToolDefinitions::all()) {
        // Raw has no panel at all, and the optical rows sit inside tabbed controls that are
        // checked separately below.
        if (definition.id == ToolID::raw || definition.id == ToolID::optical)
            continue;
        QStringList expected;
        for (const ParameterSpec& parameter : definition.parameters)
            if (definition.id != ToolID::source ||
                (parameter.id != "defringe" && parameter.id != "defringeRadius"))
                expected.push_back(QString::fromStdString(parameter.id));
        ToolSection& panel = section(definition.id);
        // Creates the rows of a section that was still closed; for one that is already open it
        // changes nothing the comparison depends on.
        panel.setExpanded(true);
        EXPECT_EQ(rowKeys(panel), expected) << definition.title;
    }
    QStringList sourceLabels;
    for (auto* row : section(ToolID::source).content()->findChildren<ParameterRow*>())
        sourceLabels.push_back(row->label());
    EXPECT_EQ(sourceLabels,
              (QStringList{"Exposure Comp.", "Temperature Comp.", "Tint Comp.", "Shadows", "Highlights"}));
    EXPECT_EQ(rowKeys(section(ToolID::crop)),
              (QStringList{"left", "top", "width", "height", "rotation", "perspectiveH", "perspectiveV"}));
    // The optical panel holds its tabbed controls instead of rows of its own.
    section(ToolID::optical).setExpanded(true);
    EXPECT_NE(section(ToolID::optical).content()->findChild<VideoOpticalControls*>(), nullptr);
    // The rows are found inside the tabbed controls, and those of tabs not on show are included.
    EXPECT_TRUE(rowKeys(section(ToolID::optical)).size() == 8);
}

TEST_F(InspectorTest, HiddenPanelsLeaveTheOthersInOrder)
{
    VideoInspector& inspector = open();
    model->setCorrectionPanelVisible("input", false);
    model->setCorrectionPanelVisible("grain", false);
    // Starts from the full list, which keeps hidden panels, and removes the two ids. Taking the
    // expectation from there checks that the remaining order is unchanged.
    QStringList expected = inspector.panelIDs();
    expected.removeAll("input");
    expected.removeAll("grain");
    EXPECT_EQ(inspector.shownPanelIDs(), expected);
    EXPECT_FALSE(inspector.panel("input")->isVisible());

    // Also hides the two panels that are hidden already, so hiding twice has to be harmless.
    for (const std::string& id : VideoModel::correctionPanelIDs())
        model->setCorrectionPanelVisible(QString::fromStdString(id), false);
    EXPECT_TRUE(inspector.shownPanelIDs().isEmpty());
    screenshot(workspace.get(), "inspector-all-hidden");

    model->setCorrectionPanelVisible("grain", true);
    EXPECT_EQ(inspector.shownPanelIDs(), QStringList{"grain"});
    EXPECT_TRUE(section(ToolID::grain).expanded()); // its state kept while hidden
}

TEST_F(InspectorTest, WithoutAnActiveClipEveryPanelShowsButNothingReacts)
{
    VideoInspector& inspector = open(0);
    EXPECT_EQ(inspector.shownPanelIDs(), inspector.panelIDs());
    ToolSection& grain = section(ToolID::grain);
    EXPECT_FALSE(grain.checkbox()->isEnabled());
    ParameterRow& amount = row(ToolID::grain, "amount");
    EXPECT_FALSE(amount.slider()->isEnabled());
    EXPECT_FALSE(amount.field()->isEnabled());
    // The events are sent although the switch and slider are disabled. The step count and the
    // gesture check below show that neither they nor the reset button reached the model.
    QTest::mouseClick(grain.checkbox(), Qt::LeftButton);
    drag(*amount.slider(), {10, 60});
    QTest::mouseClick(grain.resetButton(), Qt::LeftButton);
    EXPECT_EQ(steps(), 0u);
    // A gesture left open would draw later edits into the same undo step.
    EXPECT_FALSE(model->editHistory().gestureStart);
    screenshot(workspace.get(), "inspector-no-clip");
}

TEST_F(InspectorTest, OpticalStaysUsableWhenOffOtherToolsDim)
{
    open();
    ToolSection& optical = section(ToolID::optical);
    optical.setExpanded(true);
    // The point of the test is an optical tool that is off, so it stops here if the starting
    // recipe has it on.
    ASSERT_FALSE(model->recipe().enabled(ToolID::optical));
    EXPECT_FALSE(optical.checkbox()->isOn());
    EXPECT_TRUE(optical.contentUsable());
    EXPECT_TRUE(optical.content()->isEnabled());
    EXPECT_FALSE(dimmed(optical));

    ToolSection& grain = section(ToolID::grain);
    // The starting state is read, and the click below happens only if grain is on. Either way the
    // tool is off before the dimming is checked, and the later click turns it on.
    const bool grainOn = model->recipe().enabled(ToolID::grain);
    EXPECT_EQ(grain.checkbox()->isOn(), grainOn);
    if (grainOn) {
        reveal(grain.checkbox());
        QTest::mouseClick(grain.checkbox(), Qt::LeftButton);
    }
    EXPECT_FALSE(model->recipe().enabled(ToolID::grain));
    EXPECT_FALSE(grain.content()->isEnabled());
    EXPECT_TRUE(dimmed(grain));
    reveal(grain.checkbox());
    QTest::mouseClick(grain.checkbox(), Qt::LeftButton);
    EXPECT_TRUE(model->recipe().enabled(ToolID::grain));
    EXPECT_TRUE(grain.content()->isEnabled());
    EXPECT_FALSE(dimmed(grain));
    EXPECT_EQ(model->undoTitle(), "Undo Film Grain");
}

TEST_F(InspectorTest, PanelStatesSurviveAClipChangeWhichRecordsNothing)
{
    VideoInspector& inspector = open();
    section(ToolID::film).setExpanded(false);
    section(ToolID::crop).setExpanded(true);
    // Expands first so that the content exists. The pointer is used again after the clip change,
    // which requires the controls to be kept and not rebuilt.
    auto* optical = [&] {
        section(ToolID::optical).setExpanded(true);
        return section(ToolID::optical).content()->findChild<VideoOpticalControls*>();
    }();
    optical->setTab("Edge blur");
    const QStringList shown = inspector.shownPanelIDs();

    // The second clip carries other values; the first has steps to undo.
    ParameterRow& amount = row(ToolID::grain, "amount");
    // Gives the first clip a value of its own and exactly one step, so a step added by the clip
    // change would stand out.
    typeValue(*amount.field(), "40");
    ASSERT_EQ(steps(), 1u);
    model->setActiveID(clip(1).id);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(model->undoTitle(), "Undo Film Grain · Amount");
    EXPECT_FALSE(section(ToolID::film).expanded());
    EXPECT_TRUE(section(ToolID::crop).expanded());
    EXPECT_EQ(optical->tab(), "Edge blur");
    EXPECT_EQ(inspector.shownPanelIDs(), shown);
    // The second clip still has the initial amount, so the row must leave 40 and show that value
    // in both field and slider.
    const double initial = EditRecipe::initial().value(ToolID::grain, "amount");
    EXPECT_EQ(amount.field()->text(), ParameterValueText::string(initial, QLocale()));
    EXPECT_EQ(amount.slider()->value(), initial);

    model->setActiveID(clip(0).id);
    EXPECT_EQ(amount.field()->text(), ParameterValueText::string(40, QLocale()));
    EXPECT_EQ(steps(), 1u);
}

TEST_F(InspectorTest, OneDragIsOneStepNamedAfterItsLastChange)
{
    open();
    ParameterRow& amount = row(ToolID::grain, "amount");
    reveal(&amount);
    const double before = model->recipe().value(ToolID::grain, "amount");
    FilmParameterSlider& slider = *amount.slider();
    // Four positions, the last 20 pixels short of the right edge. However many value changes they
    // cause, the count after the release has to be one.
    drag(slider, {20, 40, 80, slider.width() - 20});
    EXPECT_EQ(steps(), 1u);
    EXPECT_FALSE(model->editHistory().gestureStart);
    EXPECT_EQ(model->undoTitle(), "Undo Film Grain · Amount");
    EXPECT_NE(model->recipe().value(ToolID::grain, "amount"), before);
    model->undoEdit();
    EXPECT_EQ(model->recipe().value(ToolID::grain, "amount"), before);
    EXPECT_EQ(amount.field()->text(), ParameterValueText::string(before, QLocale()));

    // A drag whose panel collapses before the release ends there: the next
    // edit is a step of its own.
    const std::size_t start = steps();
    // The press alone already changes the value, and collapsing the panel closes the gesture. The
    // late release must add nothing, leaving start + 1.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(30, slider.height() / 2));
    ASSERT_TRUE(model->editHistory().gestureStart);
    section(ToolID::grain).setExpanded(false);
    EXPECT_FALSE(model->editHistory().gestureStart);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(30, slider.height() / 2));
    EXPECT_EQ(steps(), start + 1);
    section(ToolID::grain).setExpanded(true);
    ParameterRow& size = row(ToolID::grain, "size");
    // If the interrupted drag were still open, this edit would join it; as a separate step it
    // brings the count to start + 2 under its own title.
    typeValue(*size.field(), "2");
    EXPECT_EQ(steps(), start + 2);
    EXPECT_EQ(model->undoTitle(), "Undo Film Grain · Size");
}

TEST_F(InspectorTest, ACommittedValueIsOneStepAndTextTypedForOneClipNeverLandsOnAnother)
{
    open();
    ParameterRow& amount = row(ToolID::grain, "amount");
    reveal(&amount);
    typeValue(*amount.field(), "33");
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(clip(0).recipe.value(ToolID::grain, "amount"), 33);
    EXPECT_EQ(amount.slider()->value(), 33);

    // Typing, then another clip becomes active (from the keyboard, say): the
    // text is dropped, neither clip takes it.
    const double other = clip(1).recipe.value(ToolID::grain, "amount");
    amount.field()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return amount.field()->hasFocus(); }));
    amount.field()->selectAll();
    // No Return is sent, so 77 is still uncommitted when the active clip changes.
    QTest::keyClicks(amount.field(), "77");
    model->setActiveID(clip(1).id);
    EXPECT_EQ(amount.field()->text(), ParameterValueText::string(other, QLocale()));
    // Return and the loss of focus are the two usual ways for a field to commit. Both are tried
    // after the switch, and neither may write the dropped text.
    QTest::keyClick(amount.field(), Qt::Key_Return);
    section(ToolID::grain).checkbox()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(clip(0).recipe.value(ToolID::grain, "amount"), 33);
    EXPECT_EQ(clip(1).recipe.value(ToolID::grain, "amount"), other);
    EXPECT_EQ(steps(), 1u);

    // A reset is one step, and none when the tool is at its initial state.
    reveal(section(ToolID::grain).checkbox());
    // The second clip is active here, so the reset applies to it: step one is the 33 typed for the
    // first clip, step two is this reset. The first clip must still hold 33 at the end.
    QTest::mouseClick(section(ToolID::grain).resetButton(), Qt::LeftButton);
    EXPECT_EQ(steps(), 2u);
    EXPECT_EQ(model->undoTitle(), "Undo Reset Film Grain");
    EXPECT_FALSE(clip(1).recipe.enabled(ToolID::grain));
    EXPECT_FALSE(section(ToolID::grain).checkbox()->isOn());
    QTest::mouseClick(section(ToolID::grain).resetButton(), Qt::LeftButton);
    EXPECT_EQ(steps(), 2u);
    EXPECT_EQ(clip(0).recipe.value(ToolID::grain, "amount"), 33);
}

TEST_F(InspectorTest, ScreenshotsOfTheInspectorFullyOpen)
{
    VideoInspector& inspector = open();
    for (const QString& id : inspector.panelIDs())
        qobject_cast<ToolSection*>(inspector.panel(id))->setExpanded(true);
    QApplication::processEvents();
    screenshot(workspace.get(), "inspector-workspace");
    QScrollBar* bar = inspector.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    int page = 0;
    // The position is clamped to the maximum and the loop ends after the picture taken there, so
    // the bottom is always captured. With a maximum of 1000 and a page step of 400, the pictures
    // are taken at 0, 400, 800 and 1000.
    for (int position = 0;; position += bar->pageStep()) {
        bar->setValue(std::min(position, bar->maximum()));
        QApplication::processEvents();
        screenshot(workspace.get(), QString("inspector-open-%1").arg(++page));
        if (position >= bar->maximum())
            break;
    }
}

} // namespace
} // namespace orvel::test
