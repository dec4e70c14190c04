/*
 * Checks that applyWindowIcon sets the shipped icon and leaves the window icon alone when the
 * resource folder holds no readable image.
 */
#include "OrvelVideo/shell/AppIcon.h"
#include "tests/OrvelVideo/shell/TestApplication.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>

TEST(AppIcon, ShippedIconBecomesTheWindowIconAndAMissingOneChangesNothing)
{
    orvel::test::application();
    // The icon belongs to the whole application, so one set earlier would hide the result.
    QApplication::setWindowIcon(QIcon());
    {
        orvel::test::TempDir empty;
        orvel::test::ScopedEnvironment environment;
        environment.set("ORVEL_RESOURCE_DIR", empty.path().string());
        std::filesystem::create_directory(empty / "icons");
        orvel::test::writeFile(empty / "icons" / "OrvelVideo.svg", "not an image");
        orvel::applyWindowIcon();
        EXPECT_TRUE(QApplication::windowIcon().isNull());
    }
    // The override ended with its scope, so the normal resource folder applies.
    orvel::applyWindowIcon();
    ASSERT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_FALSE(QApplication::windowIcon().pixmap(48, 48).isNull());
}
