/*
 * Installs the shared-mime-info package into a temporary data folder, asks Qt for the type of a
 * Film Roll name, and then checks that the desktop entry lists the same type.
 */
#include "OrvelCore/support/ResourceLocator.h"
#include "orvel/AppBuildInfo.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QMimeDatabase>
#include <filesystem>

namespace fs = std::filesystem;

// The Film Roll document type as a desktop sees it once installed: the
// shared-mime-info package names "*.orvelroll" as a kind of JSON, and the
// desktop entry opens that type.
TEST(DocumentType, FilmRollsAreKnownAndOpenedByTheApplication)
{
    orvel::test::TempDir data;
    fs::create_directories(data / "mime" / "packages");
    fs::copy_file(orvel::resourceDirectory() / "mime" / "orvel-video.xml",
                  data / "mime" / "packages" / "orvel-video.xml");
    orvel::test::ScopedEnvironment environment;
    // Both variables must be set before the database is used, since they decide where it looks;
    // /usr/share supplies the standard types.
    environment.set("XDG_DATA_HOME", data.path().string());
    environment.set("XDG_DATA_DIRS", "/usr/share");

    const QMimeDatabase database;
    // MatchExtension goes by the name alone, so the file need not exist.
    const QMimeType type = database.mimeTypeForFile(QStringLiteral("Film Roll.orvelroll"),
                                                    QMimeDatabase::MatchExtension);
    EXPECT_EQ(type.name(), "application/x-orvel-video-roll");
    EXPECT_TRUE(type.inherits(QStringLiteral("application/json")));

    const std::string entry = orvel::test::readFile(orvel::resourceDirectory() / "applications" /
                                                    (std::string(orvel::build::bundleIdentifier) + ".desktop"));
    // The leading newline ties the key to the start of a line, and line + 1 skips it again. If no
    // newline follows, the length becomes huge and substr stops at the end of the text.
    const auto line = entry.find("\nMimeType=");
    ASSERT_NE(line, std::string::npos);
    const std::string types = entry.substr(line + 1, entry.find('\n', line + 1) - line - 1);
    EXPECT_NE(types.find("application/x-orvel-video-roll;"), std::string::npos) << types;
}
