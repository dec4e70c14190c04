/*
 * Exercises the updates tab, alone in a window and inside the full application, against an HTTPS
 * server on loopback. The certificates are made once for the suite, while each test gets its own
 * server, whose address goes into the environment before the update object is built. Both ways of
 * showing the tab use the same makeUpdates(). Tests queue an answer before they start a check,
 * then run the event loop until the check ends; a held answer lets them look at the state in
 * between.
 */
#include "OrvelVideo/shell/AppCommands.h"
#include "OrvelVideo/shell/AppUpdatesView.h"
#include "OrvelVideo/shell/UpdateTimeText.h"
#include "tests/OrvelVideo/shell/UpdateServer.h"
#include "tests/OrvelVideo/shell_window/ShellFixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using orvel::AppUpdates;
using orvel::AppUpdatesView;
using orvel::PublishedRelease;
using orvel::test::Answer;
using orvel::test::http;
using orvel::test::manifestBody;
using orvel::test::servedRelease;
using orvel::test::showAndActivate;
using orvel::test::TempDir;
using orvel::test::TestCertificates;
using orvel::test::TestHttpsServer;
using orvel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// Owns the server and the standalone view; the update object itself is kept in updates_ of the
// base fixture.
class AppUpdatesViewTest : public orvel::test::ShellTest {
protected:
    static void SetUpTestSuite()
    {
        // Making the certificates starts the openssl command twice, which is why it is done per
        // suite and not per test.
        certificateFolder_ = new TempDir;
        certificates_ = new TestCertificates(orvel::test::makeCertificates(certificateFolder_->path()));
    }
    static void TearDownTestSuite()
    {
        delete certificates_;
        delete certificateFolder_;
    }

    void SetUp() override
    {
        // The base set-up comes first because environment_ belongs to it. The server listens on a
        // port picked by the system, so the address is known only once it has been constructed.
        // The name must be localhost, one of the two names the server certificate carries.
        ShellTest::SetUp();
        server_ = std::make_unique<TestHttpsServer>(*certificates_);
        environment_.set("ORVEL_TEST_UPDATE_HOST", "localhost:" + server_->portText().toStdString());
    }
    void TearDown() override
    {
        // The default locale is global to the process, so the German one set by a test would
        // otherwise leak into the tests after it.
        QLocale::setDefault(QLocale::system());
        // The view was built on a reference to *updates_, so it goes before the base fixture takes
        // anything down.
        view_.reset();
        ShellTest::TearDown();
    }

    // Stands in for the base fixture's version, so makeApp() and makeView() get the same set-up.
    // The server's certificate is signed by the test authority, and without adding that authority
    // the TLS handshake would fail. The running program counts as version 1.0, build 100, so the
    // served 1.4.2 is an update.
    std::unique_ptr<AppUpdates> makeUpdates() override
    {
        orvel::UpdateSession session;
        session.additionalCaCertificates = {certificates_->authority};
        // Beyond the program's CTest time limit.
        session.transferTimeout = 30min;
        session.overallTimeout = 30min;
        return std::make_unique<AppUpdates>("orvel-video", "1.0", 100, data_ / "UpdateData" / "Updates.json",
                                            session, installed);
    }

    // The tab on its own in a window.
    AppUpdatesView& makeView()
    {
        // Set "installed" before calling this, as it is handed over when the update object is
        // constructed. Call it once per test: a second call would replace updates_ while the old
        // view still refers to it.
        updates_ = makeUpdates();
        view_ = std::make_unique<AppUpdatesView>(*updates_);
        view_->resize(626, 450);
        EXPECT_TRUE(showAndActivate(view_.get()));
        return *view_;
    }

    // An installed release with six improvements, one more than the five the tab lists, so that
    // the cut can be seen.
    static PublishedRelease sixNotes()
    {
        PublishedRelease release = servedRelease();
        release.version = "0.9";
        release.build = 90;
        release.publishedAt = "2025-11-20";
        release.improvements = {"one", "two", "three", "four", "five", "six"};
        return release;
    }

    static TempDir* certificateFolder_;
    static TestCertificates* certificates_;
    std::unique_ptr<TestHttpsServer> server_;
    // Empty by default, which means no release section before a successful check.
    std::optional<PublishedRelease> installed;
    std::unique_ptr<AppUpdatesView> view_;
};

TempDir* AppUpdatesViewTest::certificateFolder_ = nullptr;
TestCertificates* AppUpdatesViewTest::certificates_ = nullptr;

} // namespace

// With nothing installed and no check made there is no release to describe, so the download is off
// while checking stays possible.
TEST_F(AppUpdatesViewTest, WithoutAnyReleaseOnlyTheChecksShow)
{
    AppUpdatesView& view = makeView();
    EXPECT_EQ(view.status()->text(), "No published release checked yet");
    EXPECT_EQ(view.status()->accessibleName(), "Update status: No published release checked yet");
    EXPECT_TRUE(view.automaticChecks()->isChecked());
    EXPECT_FALSE(view.downloadButton()->isEnabled());
    EXPECT_EQ(view.downloadButton()->text(), "Download Latest .deb");
    EXPECT_TRUE(view.checkButton()->isEnabled());
    EXPECT_FALSE(view.spinner()->isVisible());
    EXPECT_FALSE(view.lastCheck()->isVisible());
    EXPECT_FALSE(view.errorText()->isVisible());
    EXPECT_FALSE(view.releaseSection()->isVisible());

    // The click must reach the stored preference and not just the box, hence both checks.
    orvel::test::clickCheckBox(view.automaticChecks());
    EXPECT_FALSE(updates_->preferences().automaticChecks);
    EXPECT_FALSE(view.automaticChecks()->isChecked());
}

// Follows one view through three states: the installed release, the published release after a
// check, and a failed check that adds an error but takes nothing away.
TEST_F(AppUpdatesViewTest, TheInstalledReleaseShowsUntilACheckFindsOneAndFailuresKeepIt)
{
    installed = sixNotes();
    AppUpdatesView& view = makeView();
    EXPECT_TRUE(view.releaseSection()->isVisible());
    EXPECT_EQ(view.releaseSection()->title(), "Installed release");
    EXPECT_EQ(view.releaseVersion()->text(), "0.9");
    EXPECT_EQ(view.releaseDate()->text(), "2025-11-20");
    EXPECT_FALSE(view.releaseChecked()->isVisible());
    EXPECT_EQ(view.notes(), (QStringList{"one", "two", "three", "four", "five"}));
    // Knowing the installed release is not enough to download; the button waits for a published
    // one.
    EXPECT_FALSE(view.downloadButton()->isEnabled());

    // Pace::later makes the server keep its answer, so the checking state lasts until sendHeld()
    // and does not depend on timing.
    server_->queue({http(200, manifestBody(servedRelease())), Answer::Pace::later});
    QTest::mouseClick(view.checkButton(), Qt::LeftButton);
    EXPECT_TRUE(updates_->checking());
    EXPECT_FALSE(view.checkButton()->isEnabled());
    EXPECT_TRUE(view.spinner()->isVisible());
    EXPECT_EQ(view.spinner()->accessibleName(), "Checking for updates");
    // sendHeld() sends what has been held so far, so it must wait until the request has arrived;
    // called earlier it would send nothing and the check would stay open.
    ASSERT_TRUE(waitUntil([&] { return server_->heldAnswers() == 1; }));
    EXPECT_TRUE(view.spinner()->isVisible()) << "while the answer is held back";
    server_->sendHeld();
    ASSERT_TRUE(waitUntil([&] { return !updates_->checking(); }));
    EXPECT_FALSE(view.spinner()->isVisible());
    EXPECT_TRUE(view.checkButton()->isEnabled());
    EXPECT_EQ(view.releaseSection()->title(), "Latest published release");
    EXPECT_EQ(view.releaseVersion()->text(), "1.4.2");
    EXPECT_EQ(view.status()->text(), "Update available: 1.4.2");
    EXPECT_TRUE(view.downloadButton()->isEnabled());
    EXPECT_TRUE(view.releaseChecked()->isVisible());
    EXPECT_TRUE(view.lastCheck()->isVisible());
    const auto& preferences = updates_->preferences();
    EXPECT_EQ(view.releaseChecked()->text(),
              orvel::updateTimeText(*preferences.lastSuccess, QLocale().bcp47Name().toStdString()));
    EXPECT_EQ(view.notes(), (QStringList{"Exports start faster.", "Grain follows the print stock."}));

    // This answer goes out at once. The wait below still can't pass too early, because checking()
    // is already true when the click returns, as seen above.
    server_->queue({http(500, "down")});
    QTest::mouseClick(view.checkButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !updates_->checking(); }));
    EXPECT_TRUE(view.errorText()->isVisible());
    EXPECT_EQ(view.errorText()->text(), *updates_->error());
    EXPECT_FALSE(view.errorText()->text().isEmpty());
    // The failure leaves the release and the status of the last good check in place.
    EXPECT_EQ(view.releaseVersion()->text(), "1.4.2");
    EXPECT_EQ(view.status()->text(), "Update available: 1.4.2");
}

// Passes a fixed time to the check so that the text can be predicted.
TEST_F(AppUpdatesViewTest, TimesFollowTheUsersLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    server_->queue({http(200, manifestBody(servedRelease()))});
    AppUpdatesView& view = makeView();
    updates_->check(true, 794415870); // 2026-03-05 15:04:30 UTC
    ASSERT_TRUE(waitUntil([&] { return !updates_->checking(); }));
    EXPECT_EQ(view.lastCheck()->text(), orvel::updateTimeText(794415870, "de-DE"));
    // The comparison above would also hold if both sides ignored the locale. The month name
    // settles it, and 5 March is far enough from the month's ends to be March in every time zone.
    EXPECT_TRUE(view.lastCheck()->text().contains("März")) << view.lastCheck()->text().toStdString();
}

// Goes through the whole application: the Help menu item has to open the settings window, pick the
// updates tab and start the check in one step.
TEST_F(AppUpdatesViewTest, TheMenuItemOpensTheTabAndStartsOneCheck)
{
    auto& app = makeApp();
    ASSERT_TRUE(showAndActivate(app.mainWindow()));
    QAction* item = app.updateCommands().checkForUpdatesAction();
    EXPECT_EQ(item->text(), "Check for Updates…");
    EXPECT_EQ(app.commands().helpMenu()->actions(), QList<QAction*>{item});

    // Holding the answer keeps the check running while the item is triggered a second time.
    server_->queue({http(200, manifestBody(servedRelease())), Answer::Pace::later});
    item->trigger();
    ASSERT_TRUE(app.settingsWindow());
    EXPECT_TRUE(app.settingsWindow()->isVisible());
    EXPECT_EQ(app.settingsView()->currentWidget(), app.settingsView()->updatesView());
    EXPECT_TRUE(updates_->checking());
    EXPECT_FALSE(item->isEnabled());
    item->trigger(); // greyed out: nothing happens
    ASSERT_TRUE(waitUntil([&] { return server_->heldAnswers() == 1; }));
    server_->sendHeld();
    ASSERT_TRUE(waitUntil([&] { return !updates_->checking(); }));
    EXPECT_TRUE(item->isEnabled());
    // Opening the tab and the second trigger must not add requests of their own; the server
    // records each request head it receives.
    EXPECT_EQ(server_->requests.size(), 1u);
    EXPECT_EQ(app.settingsView()->updatesView()->releaseVersion()->text(), "1.4.2");
}
