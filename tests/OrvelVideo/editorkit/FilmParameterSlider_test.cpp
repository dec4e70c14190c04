#include "OrvelVideo/editorkit/FilmParameterSlider.h"
#include "tests/OrvelVideo/editorkit/ControlsFixture.h"

#include <QTest>
#include <memory>

using orvel::EditorTheme;
using orvel::FilmParameterSlider;
using orvel::test::HostWindow;
using orvel::test::Watched;

namespace {

class FilmParameterSliderTest : public orvel::test::ControlsTest {
protected:
    // A 210-pixel slider over the range in a shown host window: its track runs
    // from x 5 to 205.
    FilmParameterSlider& makeSlider(double minimum, double maximum, double step)
    {
        auto* slider = new FilmParameterSlider(value.binding(), minimum, maximum, step, "Distortion");
        slider->setFixedSize(210, 10);
        host.column->addWidget(slider);
        EXPECT_TRUE(orvel::test::showAndActivate(&host));
        return *slider;
    }

    static void press(FilmParameterSlider& slider, int x)
    {
        QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(x, 5));
    }
    static void release(FilmParameterSlider& slider, int x)
    {
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(x, 5));
    }

    Watched<double> value; // outlives the window
    HostWindow host;
};

TEST(FilmParameterSliderRounding, RoundsToTheStepThenClampsToTheRange)
{
    struct Case {
        double raw, minimum, maximum, step, expected;
    };
    const Case cases[] = {
        {0.0000014, 0, 1, 0, 0.000001}, // no step: a grid of 0.000001
        {0.0000015, 0, 1, 0, 0.000002}, // halves away from zero
        {0.5, -10, 10, 1, 1},
        {-0.5, -10, 10, 1, -1},
        {2.5, 0, 10, 1, 3},
        {0.37, 0, 1, 0.25, 0.25},
        {7.3, 0, 100, 5, 5},
        {12, 0, 10, 1, 10},
        {-3, 0, 10, 1, 0}, // beyond the ends: the bound
        {184.6, 100, 180, 1, 180},
        {-0.2, -30, -10, 1, -10},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(FilmParameterSlider::rounded(c.raw, c.minimum, c.maximum, c.step), c.expected)
            << c.raw << " in " << c.minimum << "…" << c.maximum << " step " << c.step;
}

TEST_F(FilmParameterSliderTest, APressJumpsAndDragsBetweenOneBeginAndOneEnd)
{
    FilmParameterSlider& slider = makeSlider(-100, 100, 1);
    press(slider, 155); // 150 of 200 track pixels: 50
    EXPECT_EQ(host.reports, std::vector<bool>{true});
    EXPECT_TRUE(slider.dragging());
    QTest::mouseMove(&slider, QPoint(180, 5));
    QTest::mouseMove(&slider, QPoint(400, 5)); // beyond the end: exactly the bound
    release(slider, 400);
    EXPECT_EQ(host.reports, (std::vector<bool>{true, false}));
    EXPECT_EQ(value.writes, (std::vector<double>{50, 75, 100}));
    EXPECT_FALSE(slider.dragging());

    // A press that does not move the knob still begins and ends, and writes
    // nothing: the value under the pointer is the bound one.
    host.reports.clear();
    value.writes.clear();
    press(slider, 205);
    release(slider, 205);
    EXPECT_EQ(host.reports, (std::vector<bool>{true, false}));
    EXPECT_TRUE(value.writes.empty());
}

TEST_F(FilmParameterSliderTest, ADragEndsOnceWhenTheSliderIsDisabledHiddenOrLosesTheMouse)
{
    FilmParameterSlider& slider = makeSlider(0, 10, 1);
    press(slider, 105);
    slider.setEnabled(false); // an export starts
    EXPECT_EQ(host.reports, (std::vector<bool>{true, false}));
    release(slider, 105);
    slider.setEnabled(true);
    EXPECT_EQ(host.reports, (std::vector<bool>{true, false}));

    host.reports.clear();
    press(slider, 105);
    slider.hide(); // the panel collapses
    slider.show();
    release(slider, 105);
    EXPECT_EQ(host.reports, (std::vector<bool>{true, false}));

    // A disabled parent ends it too.
    host.reports.clear();
    press(slider, 105);
    host.setEnabled(false);
    host.setEnabled(true);
    EXPECT_EQ(host.reports, (std::vector<bool>{true, false}));

    // A move without the button held: the release went elsewhere.
    host.reports.clear();
    press(slider, 105);
    QMouseEvent move(QEvent::MouseMove, QPointF(120, 5), slider.mapToGlobal(QPointF(120, 5)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&slider, &move);
    release(slider, 120);
    EXPECT_EQ(host.reports, (std::vector<bool>{true, false}));
}

TEST_F(FilmParameterSliderTest, ADragEndsWhenTheSliderGoesAndNotAfterItsHost)
{
    FilmParameterSlider& slider = makeSlider(0, 10, 1);
    press(slider, 105);
    delete &slider; // the window rebuilds the panel
    EXPECT_EQ(host.reports, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.openParameterEdits(), 0);

    // A host that goes first is not called from its children's destructors.
    struct Counter {
        int begins = 0, ends = 0;
    } counter;
    struct CountingHost : QWidget, orvel::ParameterEditGestureHost {
        explicit CountingHost(Counter& c) : counter(c) {}
        ~CountingHost() override { EXPECT_EQ(openParameterEdits(), 1); }
        void parameterEditing(bool editing) override { ++(editing ? counter.begins : counter.ends); }
        Counter& counter;
    };
    auto* other = new CountingHost(counter);
    auto* inner = new FilmParameterSlider(value.binding(), 0, 10, 1, "Amount", other);
    inner->setFixedSize(210, 10);
    ASSERT_TRUE(orvel::test::showAndActivate(other));
    press(*inner, 50);
    delete other;
    EXPECT_EQ(counter.begins, 1);
    EXPECT_EQ(counter.ends, 0);
}

TEST_F(FilmParameterSliderTest, WithoutAHostOrWhenDisabledNothingIsReported)
{
    QWidget window;
    auto* slider = new FilmParameterSlider(value.binding(), 0, 10, 1, "Amount", &window);
    slider->setFixedSize(210, 10);
    ASSERT_TRUE(orvel::test::showAndActivate(&window));
    press(*slider, 105);
    release(*slider, 105);
    EXPECT_EQ(value.writes, std::vector<double>{5});

    FilmParameterSlider& disabled = makeSlider(0, 10, 1);
    disabled.setEnabled(false);
    value.writes.clear();
    press(disabled, 105);
    release(disabled, 105);
    EXPECT_TRUE(host.reports.empty());
    EXPECT_TRUE(value.writes.empty());
}

TEST_F(FilmParameterSliderTest, ArrowKeysStepWithoutADrag)
{
    FilmParameterSlider& slider = makeSlider(0, 10, 0.5);
    value.value = 9;
    slider.refresh();
    slider.setFocus();
    QTest::keyClick(&slider, Qt::Key_Right);
    QTest::keyClick(&slider, Qt::Key_Up);
    QTest::keyClick(&slider, Qt::Key_Up); // at the top already
    QTest::keyClick(&slider, Qt::Key_Left);
    EXPECT_EQ(value.writes, (std::vector<double>{9.5, 10, 9.5}));
    EXPECT_TRUE(host.reports.empty());
    // Showing a value writes nothing.
    value.value = 3;
    slider.refresh();
    slider.setBinding(value.binding());
    EXPECT_EQ(value.writes.size(), 3u);
    EXPECT_EQ(slider.value(), 3);
}

// Sliders over −100…100 at −30, 100…180 at 140 and −30…−10 at −20, and the
// first again disabled: the fill grows from zero or from the nearer end.
TEST_F(FilmParameterSliderTest, FillDirectionAndDisabledColoursOnScreen)
{
    struct Row {
        double minimum, maximum, current;
        bool enabled;
    };
    const Row rows[] = {
        {-100, 100, -30, true}, {100, 180, 140, true}, {-30, -10, -20, true}, {-100, 100, -30, false}};
    std::vector<Watched<double>> values(std::size(rows));
    std::vector<FilmParameterSlider*> sliders;
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        values[index].value = rows[index].current;
        auto* slider = new FilmParameterSlider(values[index].binding(), rows[index].minimum,
                                               rows[index].maximum, 1, "Row");
        slider->setFixedSize(210, 10);
        slider->setEnabled(rows[index].enabled);
        host.column->addWidget(slider);
        sliders.push_back(slider);
    }
    ASSERT_TRUE(orvel::test::showAndActivate(&host));
    const QImage shot = orvel::test::screenshot(&host, "film-parameter-sliders");
    const auto at = [&](int row, int x) { return shot.pixelColor(sliders[row]->mapTo(&host, QPoint(x, 4))); };
    const QColor accent = EditorTheme::accent(), track(30, 30, 30);
    // −100…100 at −30: from x 75 to the middle (105).
    EXPECT_EQ(at(0, 95), accent);
    EXPECT_EQ(at(0, 115), track);
    EXPECT_EQ(at(0, 60), track);
    // 100…180 at 140: from the left end to the middle.
    EXPECT_EQ(at(1, 50), accent);
    EXPECT_EQ(at(1, 150), track);
    // −30…−10 at −20: from the right end to the middle.
    EXPECT_EQ(at(2, 160), accent);
    EXPECT_EQ(at(2, 50), track);
    // Disabled: track white 43, the fill at 25 % over it, knob white 75.
    EXPECT_EQ(at(3, 60), QColor(43, 43, 43));
    const QColor dimFill = at(3, 95);
    EXPECT_NEAR(dimFill.red(), qRound(0.75 * 43), 2);
    EXPECT_NEAR(dimFill.green(), qRound(0.25 * 143 + 0.75 * 43), 2);
    EXPECT_NEAR(dimFill.blue(), qRound(0.25 * 193 + 0.75 * 43), 2);
    EXPECT_EQ(shot.pixelColor(sliders[3]->mapTo(&host, QPoint(75, 5))), QColor(75, 75, 75));
    EXPECT_EQ(shot.pixelColor(sliders[0]->mapTo(&host, QPoint(75, 5))), QColor(181, 181, 181));
}

} // namespace
