/*
 * Runs AppUpdates against a local HTTPS server and checks the outcome in three places: the
 * checker's state, the stored Updates.json and the requests the server received. A test queues the
 * answers first, then makes a checker for the server's port, starts a check and runs the event
 * loop until checking() turns false. Stored state passes from one checker to the next through the
 * file alone. The tests without the fixture cover the starting state, the shared checker and the
 * choice of update host.
 */
#include "OrvelCore/support/AsciiCase.h"
#include "OrvelVideo/shell/AppUpdates.h"
#include "orvel/AppBuildInfo.h"
#include "tests/OrvelVideo/shell/ReleaseFixtures.h"
#include "tests/OrvelVideo/shell/TestApplication.h"
#include "tests/OrvelVideo/shell/UpdateServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>
#include <tuple>

using orvel::AppUpdates;
using orvel::PublishedRelease;
using orvel::UpdatePreferences;
using orvel::UpdateSession;
using orvel::test::Answer;
using orvel::test::http;
using orvel::test::makeCertificates;
using orvel::test::manifestBody;
using orvel::test::readFile;
using orvel::test::servedRelease;
using orvel::test::TempDir;
using orvel::test::TestCertificates;
using orvel::test::TestHttpsServer;
using orvel::test::writeFile;
using namespace std::chrono_literals;

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Full texts: the tests compare the whole message, so a new wording in the app must be repeated
// here.
const QString connectionFailure = "Couldn't check for updates. Check your internet connection and try again.";
const QString incomplete = "The website's release information is incomplete. Try again later.";
const QString unexpectedAddress = "The update website returned an unexpected address.";

class UpdateCheckerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Made once for all tests of the suite. The certificates are created in this folder, so it
        // comes first here and goes last in TearDownTestSuite.
        certificateFolder_ = new TempDir;
        certificates_ = new TestCertificates(makeCertificates(certificateFolder_->path()));
    }
    static void TearDownTestSuite()
    {
        delete certificates_;
        delete certificateFolder_;
    }

    void SetUp() override
    {
        orvel::test::application();
        // If this variable were set in the surrounding environment, automatic checks would stay
        // off and the tests that start them would fail.
        environment_.set("ORVELLAB_DATA_DIR", std::nullopt);
        startServer();
    }

    // A fresh server, which the checkers made from now on ask.
    void startServer()
    {
        server_ = std::make_unique<TestHttpsServer>(*certificates_);
        // Checkers copy nothing back from here: one made before a new startServer() call keeps
        // asking the old port.
        site_ = orvel::UpdateSite{"localhost", server_->portText().toInt()};
    }

    static UpdateSession trustingSession()
    {
        UpdateSession session;
        // The server's certificates are signed by this authority. A session without it refuses the
        // connection, which one case below relies on.
        session.additionalCaCertificates = {certificates_->authority};
        // Beyond the program's CTest time limit: only the cases about the
        // limits set their own.
        session.transferTimeout = 30min;
        session.overallTimeout = 30min;
        return session;
    }

    // Every checker uses the same storage file, so making a second one shows what the first has
    // saved. Build 100 is older than the served release.
    std::unique_ptr<AppUpdates> makeChecker(UpdateSession session = trustingSession(),
                                            std::int64_t build = 100)
    {
        return std::make_unique<AppUpdates>("orvel-video", "1.0", build, storage(), std::move(session),
                                            std::nullopt, site_);
    }

    // The fixture does not create the UpdateData folder; the first save has to.
    std::filesystem::path storage() const { return data_ / "UpdateData" / "Updates.json"; }

    // Runs the event loop until the condition holds (no deadline: the
    // program's CTest time limit ends a wait that never does).
    static bool waitFor(const std::function<bool()>& condition)
    {
        // Waits for events in slices of up to 20 ms, so a condition that changes without an event
        // is noticed as well.
        while (!condition())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // The only possible result; it lets callers wrap the wait in ASSERT_TRUE.
        return true;
    }

    // The time is passed in, so tests can compare the stored times exactly. Returns void because
    // ASSERT_TRUE needs that.
    static void runCheck(AppUpdates& updates, bool manual, double now)
    {
        updates.check(manual, now);
        ASSERT_TRUE(waitFor([&] { return !updates.checking(); })) << "the check did not end";
    }

    static TempDir* certificateFolder_;
    static TestCertificates* certificates_;
    orvel::test::ScopedEnvironment environment_;
    TempDir data_;
    std::unique_ptr<TestHttpsServer> server_;
    orvel::UpdateSite site_;
};

TempDir* UpdateCheckerTest::certificateFolder_ = nullptr;
TestCertificates* UpdateCheckerTest::certificates_ = nullptr;

} // namespace

TEST_F(UpdateCheckerTest, FindsANewerReleaseAndKeepsNoCookies)
{
    server_->queue(
        {http(200, manifestBody(servedRelease()), {"Content-Type: application/json", "Set-Cookie: id=1"})});
    auto updates = makeChecker();
    std::vector<bool> checkingSeen;
    QObject::connect(updates.get(), &AppUpdates::checkingChanged,
                     [&](bool on) { checkingSeen.push_back(on); });

    runCheck(*updates, true, 1000.5);
    // One start and one end, with no flicker in between.
    EXPECT_EQ(checkingSeen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(updates->error()) << updates->error()->toStdString();
    EXPECT_EQ(updates->preferences().latest, servedRelease());
    // The fraction of a second must be kept as well.
    EXPECT_EQ(updates->preferences().lastAttempt, 1000.5);
    EXPECT_EQ(updates->preferences().lastSuccess, 1000.5);
    EXPECT_EQ(updates->availability(), "Update available: 1.4.2");
    EXPECT_EQ(updates->displayedRelease(), servedRelease());

    ASSERT_EQ(server_->requests.size(), 1u);
    const QByteArray& request = server_->requests[0];
    EXPECT_TRUE(request.startsWith("GET /updates/releases.json HTTP/1.1\r\n")) << request.toStdString();
    EXPECT_TRUE(request.contains("\r\nAccept: application/json\r\n")) << request.toStdString();
    EXPECT_TRUE(request.contains("\r\nUser-Agent: Orvel-Update-Check\r\n")) << request.toStdString();

    // The next check asks the site afresh and sends back no cookie.
    server_->queue({http(200, manifestBody(servedRelease()))});
    runCheck(*updates, true, 2000);
    ASSERT_EQ(server_->requests.size(), 2u);
    // Header names are case-insensitive, so the request is lowercased before the search.
    EXPECT_FALSE(server_->requests[1].toLower().contains("\r\ncookie:"))
        << server_->requests[1].toStdString();

    // The release is stored and opens in the browser.
    auto reloaded = makeChecker();
    EXPECT_EQ(reloaded->preferences().latest, servedRelease());
    EXPECT_EQ(reloaded->preferences().lastSuccess, 2000);
    std::vector<QUrl> opened;
    // Catches the address instead of opening a browser.
    reloaded->setUrlOpener([&](const QUrl& url) { opened.push_back(url); });
    reloaded->downloadLatest();
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("https://localhost/downloads/orvel-video_1.4.2_amd64.deb")}));
}

TEST_F(UpdateCheckerTest, RefusesBadAnswersWithTheirMessagesAndKeepsTheKnownRelease)
{
    const QByteArray good = manifestBody(servedRelease());
    auto schemaTwo = orvel::test::manifestWith(servedRelease());
    // Everything else in this manifest is valid, so only the version can cause the refusal.
    schemaTwo["schemaVersion"] = 2;
    UpdateSession quick = trustingSession();
    // Only one limit is short in each of these two sessions; the other stays at 30 minutes, so it
    // is clear which one ended the check.
    quick.transferTimeout = 300ms;
    UpdateSession overall = trustingSession();
    overall.overallTimeout = 600ms;

    struct Case {
        const char* name;
        std::vector<Answer> answers;
        QString error;
        UpdateSession session;
    };
    // The placeholders {port} and {otherPort} are filled in below, when the servers run. The
    // redirects to the other host and the other port lead to good answers, so following one would
    // show as no error. The undeclared oversized body is padded with spaces, which keeps its JSON
    // valid and leaves size as the only reason to refuse it. An answer that is not JSON counts as
    // a connection failure, not as incomplete information.
    const Case cases[] = {
        {"redirect to another host",
         {{http(302, "", {"Location: https://127.0.0.1:{port}/updates/releases.json"})}, {http(200, good)}},
         unexpectedAddress,
         trustingSession()},
        {"redirect to another port of the same host",
         {{http(302, "", {"Location: https://localhost:{otherPort}/updates/releases.json"})}},
         unexpectedAddress,
         trustingSession()},
        {"redirect to plain http",
         {{http(302, "", {"Location: http://localhost:{port}/updates/releases.json"})}},
         unexpectedAddress,
         trustingSession()},
        {"not published",
         {{http(404, "missing")}},
         "Release information is not published on localhost yet. Try again later.",
         trustingSession()},
        {"server error",
         {{http(503, "busy")}},
         "The update website returned an error (503). Try again later.",
         trustingSession()},
        // Only the head comes: refused on what it declares, without waiting for the body.
        {"declared length over the limit",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n", Answer::Pace::hold}},
         incomplete,
         trustingSession()},
        {"undeclared length over the limit",
         {{http(200, good + QByteArray(300000 - good.size(), ' '), {}, false)}},
         incomplete,
         trustingSession()},
        {"schema version 2",
         {{http(200, QByteArray::fromStdString(schemaTwo.dump()))}},
         incomplete,
         trustingSession()},
        {"not JSON", {{http(200, "<html>maintenance</html>")}}, connectionFailure, trustingSession()},
        {"silent server", {{"", Answer::Pace::never}}, connectionFailure, quick},
        {"answer slower than the overall limit",
         {{http(200, good), Answer::Pace::trickle}},
         connectionFailure,
         overall},
        {"certificate from an unknown authority", {{http(200, good)}}, connectionFailure, UpdateSession{}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused redirect leaves its second answer in the queue; a new server keeps that out of
        // the next case.
        startServer();
        // Another service on the same host, which answers well.
        TestHttpsServer other(*certificates_);
        other.queue({http(200, good)});
        // Taken by value, because the cases are const and the placeholders are replaced in place.
        for (Answer answer : c.answers) {
            answer.bytes.replace("{port}", server_->portText());
            answer.bytes.replace("{otherPort}", other.portText());
            server_->queue(answer);
        }

        UpdatePreferences known;
        known.lastSuccess = 10;
        known.lastAttempt = 10;
        known.latest = servedRelease();
        // Differs from the served release, so an answer accepted by mistake would show.
        known.latest->build = 50;
        // Removes what the previous case stored, before the known state is written.
        std::filesystem::remove_all(storage().parent_path());
        orvel::saveUpdatePreferences(known, storage());

        auto updates = makeChecker(c.session);
        runCheck(*updates, true, 5000);
        EXPECT_EQ(updates->error(), c.error);
        EXPECT_EQ(updates->preferences().latest, known.latest);
        // A failed check moves the time of the last attempt but not that of the last success.
        EXPECT_EQ(updates->preferences().lastSuccess, 10);
        EXPECT_EQ(updates->preferences().lastAttempt, 5000);
        EXPECT_EQ(orvel::loadUpdatePreferences(storage(), "localhost").lastAttempt, 5000)
            << "saved before the fetch";
    }
}

TEST_F(UpdateCheckerTest, StopsReadingAnOversizedAnswerAtTheLimit)
{
    constexpr qint64 size = 64 * 1024 * 1024;
    server_->queueLargeBody(size);
    auto updates = makeChecker();
    runCheck(*updates, true, 5000);
    ASSERT_TRUE(updates->error());
    EXPECT_EQ(*updates->error(), incomplete);
    // The client hung up long before the server could send it all.
    ASSERT_TRUE(waitFor(
        [&] { return server_->largeBodyFinished || server_->findChildren<QSslSocket*>().isEmpty(); }));
    // A quarter is 16 MiB, which leaves room for data that the sockets had buffered when the
    // client stopped reading.
    EXPECT_LT(server_->largeBodySent, size / 4);
}

TEST_F(UpdateCheckerTest, SwitchingAutomaticChecksOffEndsOnlyAnAutomaticCheck)
{
    // The server never answers, so only the switch can end this check.
    server_->queue({"", Answer::Pace::never});
    auto updates = makeChecker();
    updates->check(false, 7000);
    ASSERT_TRUE(updates->checking());
    // Makes sure that the request is under way and not merely planned.
    ASSERT_TRUE(waitFor([&] { return server_->requests.size() == 1; }));
    updates->setAutomaticChecks(false);
    ASSERT_TRUE(waitFor([&] { return !updates->checking(); }));
    // Ending a check this way is no failure: no message is shown, though the attempt stays
    // recorded.
    EXPECT_FALSE(updates->error());
    EXPECT_FALSE(updates->preferences().latest);
    EXPECT_EQ(updates->preferences().lastAttempt, 7000);
    EXPECT_FALSE(orvel::loadUpdatePreferences(storage(), "localhost").automaticChecks);

    // A manual check goes on to the end.
    server_->queue({http(200, manifestBody(servedRelease())), Answer::Pace::later});
    updates->setAutomaticChecks(true);
    updates->check(true, 8000);
    ASSERT_TRUE(waitFor([&] { return server_->requests.size() == 2; }));
    updates->setAutomaticChecks(false);
    EXPECT_TRUE(updates->checking());
    server_->sendHeld();
    ASSERT_TRUE(waitFor([&] { return !updates->checking(); }));
    EXPECT_FALSE(updates->error());
    EXPECT_EQ(updates->preferences().latest, servedRelease());
}

TEST_F(UpdateCheckerTest, StartChecksWhenDueAndOnlyOnce)
{
    server_->queue({http(404, "")});
    auto updates = makeChecker();
    // Nothing is stored yet, so a check is due at once.
    updates->start();
    ASSERT_TRUE(waitFor([&] { return !updates->checking(); }));
    EXPECT_EQ(server_->requests.size(), 1u);
    // A failed first check still leaves the file with its attempt.
    const auto stored = orvel::loadUpdatePreferences(storage(), "localhost");
    EXPECT_TRUE(stored.automaticChecks);
    ASSERT_TRUE(stored.lastAttempt);
    // start() takes no time argument, so the attempt carries the real clock; a minute's difference
    // is allowed.
    EXPECT_NEAR(*stored.lastAttempt, orvel::updateTimeNow(), 60);
    EXPECT_EQ(updates->error(), "Release information is not published on localhost yet. Try again later.");

    updates->start();
    updates->setAutomaticChecks(true); // not due: the attempt was just made
    // Gives a check that was wrongly started the chance to show itself.
    QCoreApplication::processEvents();
    EXPECT_FALSE(updates->checking());
    EXPECT_EQ(server_->requests.size(), 1u);
}

TEST_F(UpdateCheckerTest, SwitchingOnAfterStartChecksAtOnceWhenDue)
{
    UpdatePreferences off;
    off.automaticChecks = false;
    // Two days ago in seconds, long enough for a check to be due.
    off.lastAttempt = orvel::updateTimeNow() - 2 * 86400;
    orvel::saveUpdatePreferences(off, storage());
    server_->queue({http(200, manifestBody(servedRelease()))});

    auto updates = makeChecker();
    updates->start();
    // A check is due, but the stored preference is off.
    EXPECT_FALSE(updates->checking());
    updates->setAutomaticChecks(true);
    // The check begins inside the call, before any event is processed.
    EXPECT_TRUE(updates->checking());
    ASSERT_TRUE(waitFor([&] { return !updates->checking(); }));
    EXPECT_EQ(updates->preferences().latest, servedRelease());
}

TEST_F(UpdateCheckerTest, TestDataDirectoryKeepsAutomaticChecksOffButManualChecksWork)
{
    // While this variable is set, neither start() nor the switch may begin a check.
    environment_.set("ORVELLAB_DATA_DIR", "");
    server_->queue({http(200, manifestBody(servedRelease()))});
    auto updates = makeChecker();
    updates->start();
    updates->setAutomaticChecks(true);
    EXPECT_FALSE(updates->checking());
    EXPECT_TRUE(orvel::loadUpdatePreferences(storage(), "localhost").automaticChecks)
        << "the setting is saved";
    QCoreApplication::processEvents();
    EXPECT_TRUE(server_->requests.empty());

    // Goes the way of a check asked for by the user, which the variable does not hold back.
    updates->checkForUpdates(true);
    ASSERT_TRUE(waitFor([&] { return !updates->checking(); }));
    EXPECT_EQ(updates->preferences().latest, servedRelease());
}

TEST_F(UpdateCheckerTest, AFailedSaveIsReportedApartAndTheCheckGoesOn)
{
    // A file in the folder's place makes saving fail for every user, root included, which removed
    // permissions would not.
    writeFile(data_ / "UpdateData", "a file where the folder should be");
    server_->queue({http(200, manifestBody(servedRelease()))});
    auto updates = makeChecker();
    runCheck(*updates, true, 9000);
    // The fetch itself worked, so the general error stays empty and the release is known in
    // memory.
    EXPECT_FALSE(updates->error());
    EXPECT_EQ(updates->preferences().latest, servedRelease());
    ASSERT_TRUE(updates->saveError());
    EXPECT_TRUE(updates->saveError()->startsWith("Update preferences couldn't be saved. "))
        << updates->saveError()->toStdString();
    EXPECT_TRUE(updates->saveError()->contains("UpdateData")) << updates->saveError()->toStdString();

    std::filesystem::remove(data_ / "UpdateData");
    // Any change of a preference saves again, and the folder can now be created.
    updates->setAutomaticChecks(false);
    EXPECT_FALSE(updates->saveError()) << "cleared by the next good save";
}

TEST(AppUpdates, StartsFromStoredStateWithTheProductsFirstTab)
{
    orvel::test::application();
    orvel::test::ScopedEnvironment environment;
    TempDir dir;
    const orvel::UpdateSite site{orvel::test::testUpdateHost, std::nullopt};
    PublishedRelease installed = orvel::test::goodRelease();
    installed.improvements.clear(); // shown as it is, never validated
    const auto storage = dir / "Updates.json";

    AppUpdates video("orvel-video", "1.4.2", 142, storage, {}, installed, site);
    EXPECT_EQ(video.settingsTab(), "playback");
    // With no published release stored, the installed one is shown.
    EXPECT_EQ(video.displayedRelease(), installed);
    EXPECT_EQ(video.availability(), "No published release checked yet");
    std::vector<QString> tabs;
    QObject::connect(&video, &AppUpdates::settingsTabChanged,
                     [&](const QString& tab) { tabs.push_back(tab); });
    video.setSettingsTab("updates");
    EXPECT_EQ(tabs, std::vector<QString>{"updates"});
    std::vector<QUrl> opened;
    video.setUrlOpener([&](const QUrl& url) { opened.push_back(url); });
    video.downloadLatest();
    EXPECT_TRUE(opened.empty()) << "the installed release is never downloaded";

    UpdatePreferences stored;
    stored.latest = orvel::test::goodRelease();
    // One below the installed build 142, so this build counts as the newer one.
    stored.latest->build = 141;
    orvel::saveUpdatePreferences(stored, storage);
    AppUpdates photo("orvel", "1.4.2", 142, storage, {}, installed, site);
    EXPECT_EQ(photo.settingsTab(), "interface");
    // A stored release is shown in preference to the installed one, even if its build is lower.
    EXPECT_EQ(photo.displayedRelease(), stored.latest);
    EXPECT_EQ(photo.availability(), "This build is newer than the published release");
}

TEST(AppUpdates, SharedCheckerDescribesThisBuild)
{
    orvel::test::application();
    TempDir dir;
    orvel::test::ScopedEnvironment environment;
    // Must be set before the first call of shared() in this process: the object is made once and
    // keeps its storage path.
    environment.set("ORVELLAB_DATA_DIR", dir.path().string());
    AppUpdates& shared = AppUpdates::shared();
    EXPECT_EQ(&shared, &AppUpdates::shared());
    EXPECT_EQ(shared.storage(), dir / "UpdateData" / "Updates.json");
    EXPECT_EQ(shared.product(), "orvel-video");
    EXPECT_EQ(shared.installedVersion(), orvel::build::version);
    EXPECT_EQ(shared.installedBuild(), orvel::installedBuildNumber(orvel::build::buildNumber));
    EXPECT_EQ(shared.settingsTab(), "playback");
    shared.start(); // a test data folder keeps automatic checks off
    EXPECT_FALSE(shared.checking());
    // Starting without a check writes no preferences file.
    EXPECT_FALSE(std::filesystem::exists(shared.storage()));
}

TEST(AppUpdates, TheUpdateHostVariableCountsOnlyInATestRun)
{
    orvel::test::ScopedEnvironment environment;
    environment.set("ORVEL_TEST_UPDATE_HOST", "localhost:8443");
    // The site's host is expected in lower case, however the build spells it.
    const std::string built = orvel::asciiLowercased(orvel::build::updateHost);
    for (const auto& [dataDirectory, host, port] :
         std::vector<std::tuple<std::optional<std::string>, std::string, std::optional<int>>>{
             {std::nullopt, built, std::nullopt}, // a normal run
             {"", built, std::nullopt},           // present but empty: not a test data directory
             {"/tmp/orvel-test-data", "localhost", 8443},
         }) {
        SCOPED_TRACE(dataDirectory.value_or("(unset)"));
        // An empty optional removes the variable, which is not the same as setting it to an empty
        // text.
        environment.set("ORVELLAB_DATA_DIR", dataDirectory);
        const orvel::UpdateSite site = orvel::updateSite();
        EXPECT_EQ(site.host, host);
        EXPECT_EQ(site.port, port);
        // port(443) returns 443 when the address names no port, so both sides fall back to the
        // same number.
        EXPECT_EQ(AppUpdates::manifestURL().port(443), port.value_or(443));
    }
}
