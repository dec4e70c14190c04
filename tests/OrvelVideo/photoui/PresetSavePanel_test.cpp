/*
 * Tests the dialog that asks for a preset name, using a save callback that either records the name
 * or throws. Typing enables or disables the Save button, Return or a click runs the callback, and
 * the outcome decides whether the panel closes. A thrown error must leave the panel open with its
 * message and the typed name.
 */
#include "OrvelCore/support/Errors.h"
#include "OrvelVideo/photoui/PresetSavePanel.h"
#include "tests/OrvelVideo/shell/TestApplication.h"
#include "tests/support/QtEvents.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <cstdlib>
#include <string>
#include <vector>

using orvel::PresetSavePanel;

namespace {

// Member order matters: the application must exist before the panel, which is a widget, and the
// strings used by the panel's callback are declared first, so they are built before it and
// destroyed after it.
struct Fixture {
    QApplication& app = orvel::test::application();
    std::vector<std::string> saved;
    std::string failWith; // the next save fails with this message when set
    PresetSavePanel panel{[this](const std::string& name) {
        if (!failWith.empty())
            throw orvel::RenderError(failWith);
        saved.push_back(name);
    }};

    Fixture()
    {
        panel.show();
        // Showing a window is asynchronous, so the tests start once it is exposed on screen.
        orvel::test::waitFor([&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); });
    }
};

QString repeated(const QString& unit, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}

} // namespace

TEST(PresetSavePanel, OpensFocusedAndSavesTheTrimmedNameOnReturn)
{
    Fixture f;
    EXPECT_EQ(f.panel.width(), 420);
    // focusWidget() names the child that holds focus within the panel, so this check does not
    // depend on the panel being the active window.
    EXPECT_EQ(f.panel.focusWidget(), f.panel.nameField());
    EXPECT_FALSE(f.panel.saveButton()->isEnabled());
    EXPECT_TRUE(f.panel.saveButton()->isDefault());

    QTest::keyClicks(f.panel.nameField(), "  Golden hour  ");
    EXPECT_TRUE(f.panel.saveButton()->isEnabled());
    QTest::keyClick(f.panel.nameField(), Qt::Key_Return);
    EXPECT_EQ(f.saved, std::vector<std::string>{"Golden hour"});
    EXPECT_EQ(f.panel.result(), QDialog::Accepted);
    EXPECT_FALSE(f.panel.isVisible());
}

TEST(PresetSavePanel, BlankAndOverlongNamesCannotBeSaved)
{
    // The limit is 120 visible characters after trimming, not 120 code units: a flag takes four
    // UTF-16 units, so 120 flags are 480 units and still pass. An accented letter written as two
    // code points counts once as well.
    const struct {
        const char* label;
        QString name;
        bool enabled;
    } cases[] = {
        {"spaces", "     ", false},
        {"line breaks", "\n\t ", false},
        {"120 letters", repeated("a", 120), true},
        {"121 letters", repeated("a", 121), false},
        {"120 letters and spaces around", "  " + repeated("a", 120) + "  ", true},
        {"121 accented letters", repeated(QString::fromUtf8("e\u0301"), 121), false},
        {"120 flags", repeated(QString::fromUtf8("\U0001F1EB\U0001F1F7"), 120), true},
        {"121 flags", repeated(QString::fromUtf8("\U0001F1EB\U0001F1F7"), 121), false},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.panel.nameField()->setText(c.name);
        EXPECT_EQ(f.panel.saveButton()->isEnabled(), c.enabled) << c.label;
        // Return is pressed for the refused names too, since a disabled button alone would not
        // prove that the keyboard cannot save.
        QTest::keyClick(f.panel.nameField(), Qt::Key_Return);
        EXPECT_EQ(f.saved.size(), c.enabled ? 1u : 0u) << c.label;
        EXPECT_EQ(f.panel.isVisible(), !c.enabled) << c.label;
    }
}

TEST(PresetSavePanel, AFailedSaveStaysOpenWithTheMessageUntilEscape)
{
    Fixture f;
    // Set before the click, because the callback reads it at the moment of saving; it then throws
    // and records nothing.
    f.failWith = "Invalid preset name or format version";
    QTest::keyClicks(f.panel.nameField(), "Night walk");
    QTest::mouseClick(f.panel.saveButton(), Qt::LeftButton);
    EXPECT_TRUE(f.panel.isVisible());
    EXPECT_EQ(f.panel.errorText(), "Invalid preset name or format version");
    EXPECT_EQ(f.panel.nameField()->text(), "Night walk");
    QApplication::processEvents();

    const QString folder = qEnvironmentVariable("ORVEL_SCREENSHOT_DIR", QDir::currentPath());
    QDir().mkpath(folder);
    EXPECT_TRUE(f.panel.grab().save(folder + "/PresetSavePanel.png"));

    QTest::keyClick(f.panel.nameField(), Qt::Key_Escape);
    EXPECT_FALSE(f.panel.isVisible());
    EXPECT_EQ(f.panel.result(), QDialog::Rejected);
    EXPECT_TRUE(f.saved.empty());
}
