/*
 * Fetches a release manifest over https, one request at a time, and keeps the result with the
 * update preferences on disk. start() runs an automatic check and then polls hourly; a manual
 * check skips the test of whether one is due. check() creates a Transfer, and the reply's signals
 * lead through acceptResponseHead() and readBody() to transferFinished() and completeTransfer(). A
 * check ends in endCheck(), which clears transfer_ and checking_. Because transfer_ is null
 * between checks, the signal handlers test it first. State is shared without locks, so calls
 * belong on the thread the object lives in.
 */
#include "OrvelVideo/shell/AppUpdates.h"

#include "OrvelCore/app/AppIdentity.h"
#include "OrvelCore/support/ResourceLocator.h"
#include "OrvelCore/support/UserFolders.h"
#include "orvel/AppBuildInfo.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <cstdlib>

namespace orvel {

namespace {

constexpr int hourlyPollMilliseconds = 3600 * 1000;
constexpr qint64 readBufferBytes = 64 * 1024;

const QString connectionFailureText =
    QStringLiteral("Couldn't check for updates. Check your internet connection and try again.");

// The checker keeps no cookies: none is stored from an answer and none sent.
class RefusingCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

// The state of one running check, created in check() and released by endCheck(). The reply pointer
// turns null by itself if Qt deletes the reply. `cancelled` and `timedOut` are set just before an
// abort, so that transferFinished() can tell the two apart from a network error.
struct AppUpdates::Transfer {
    QPointer<QNetworkReply> reply;
    QTimer* overallTimer = nullptr;
    QByteArray body;
    UpdateTime now = 0;
    bool headAccepted = false;
    bool cancelled = false;
    bool timedOut = false;
};

AppUpdates::AppUpdates(std::string product, std::string installedVersion, std::int64_t installedBuild,
                       std::filesystem::path storage, UpdateSession session,
                       std::optional<PublishedRelease> installedRelease, std::optional<UpdateSite> site,
                       QObject* parent)
    : QObject(parent), product_(std::move(product)), installedVersion_(std::move(installedVersion)),
      installedBuild_(installedBuild), storage_(std::move(storage)), session_(std::move(session)),
      installedRelease_(std::move(installedRelease)), site_(site ? std::move(*site) : updateSite()),
      manifestUrl_(manifestURL(site_)),
      settingsTab_(product_ == "orvel-video" ? QStringLiteral("playback") : QStringLiteral("interface")),
      openUrl_([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    preferences_ = loadUpdatePreferences(storage_, site_.host);

    // The system's store decides whom to trust; extra authorities are added
    // to it, never put in its place, and verification is never relaxed.
    tls_ = QSslConfiguration::defaultConfiguration();
    tls_.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!session_.additionalCaCertificates.isEmpty())
        tls_.setCaCertificates(QSslConfiguration::systemCaCertificates() + session_.additionalCaCertificates);

    network_ = new QNetworkAccessManager(this);
    network_->setCookieJar(new RefusingCookieJar(network_));
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

AppUpdates::~AppUpdates()
{
    if (transfer_ && transfer_->reply) {
        // abort() emits finished; without the disconnect, transferFinished() would run and emit
        // signals from an object that is being destroyed.
        transfer_->reply->disconnect(this);
        transfer_->reply->abort();
    }
}

AppUpdates& AppUpdates::shared()
{
    // Made on first use on the GUI thread and kept until the process ends:
    // the interface and the timer hold on to it for the whole run.
    static AppUpdates* const instance = [] {
        const BundleInfo bundle = BundleInfo::build();
        const char* variable = std::getenv(AppIdentity::testDataVariable);
        // A std::string must not be built from a null pointer, so an unset variable becomes
        // nullopt. A variable that is set but empty stays a present, empty string.
        const UpdateStorageInputs storage{variable ? std::optional<std::string>(variable) : std::nullopt,
                                          bundle.identifier, AppIdentity::dataDirectory(),
                                          userfolders::userDirectory("PICTURES", "Pictures")};
        return new AppUpdates(updateProductKey(bundle.identifier), AppIdentity::version(),
                              installedBuildNumber(build::buildNumber),
                              updatePreferencesDirectory(storage) / "Updates.json", UpdateSession{},
                              readInstalledRelease(resourceDirectory() / "InstalledRelease.json"));
    }();
    return *instance;
}

QUrl AppUpdates::manifestURL()
{
    return manifestURL(updateSite());
}

QUrl AppUpdates::manifestURL(const UpdateSite& site)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(text(site.host));
    // Without a port the URL carries none, and acceptResponseHead() reads it as 443. An answer
    // from the same host with an explicit port 443 therefore still matches.
    if (site.port)
        url.setPort(*site.port);
    url.setPath(QStringLiteral("/updates/releases.json"));
    return url;
}

void AppUpdates::setSettingsTab(const QString& tab)
{
    if (tab == settingsTab_)
        return;
    settingsTab_ = tab;
    emit settingsTabChanged(settingsTab_);
}

std::optional<PublishedRelease> AppUpdates::displayedRelease() const
{
    return preferences_.latest ? preferences_.latest : installedRelease_;
}

QString AppUpdates::availability() const
{
    // Only the release learned from a check counts here; the installed release that
    // displayedRelease() falls back to is not passed on.
    return text(updateAvailability(preferences_.latest, installedBuild_, runningGlibcVersion()));
}

void AppUpdates::start()
{
    if (started_ ||
        !startsAutomaticChecks(build::bundleIdentifier, std::getenv("ORVELLAB_DATA_DIR") != nullptr))
        return;
    // Set before the first check, so a second start() returns at once instead of adding another
    // timer. setAutomaticChecks() reads it too.
    started_ = true;
    checkForUpdates(false);
    timer_ = new QTimer(this);
    timer_->setInterval(hourlyPollMilliseconds);
    // A tick does not always send a request: checkForUpdates(false) first asks the preferences
    // whether a check is due.
    connect(timer_, &QTimer::timeout, this, [this] { checkForUpdates(false); });
    timer_->start();
}

void AppUpdates::checkForUpdates(bool manual)
{
    if (checking_)
        return;
    // The time is read once and handed on, so the due test and the recorded attempt use the same
    // instant. check() repeats both tests and so keeps the rules when called directly.
    const UpdateTime now = updateTimeNow();
    if (!manual && !preferences_.isDue(now))
        return;
    check(manual, now);
}

void AppUpdates::check(bool manual, UpdateTime now)
{
    if (checking_ || (!manual && !preferences_.isDue(now)))
        return;
    // Comes before the other signals, so a listener that asks for a check in response to them is
    // turned away by the checking_ test.
    setChecking(true);
    automaticRequest_ = !manual;
    setError(std::nullopt);
    // The attempt is recorded and saved before the request goes out, so it counts even if the
    // request fails or the program ends meanwhile.
    preferences_.lastAttempt = now;
    emit preferencesChanged();
    persist();

    QNetworkRequest request(manifestUrl_);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("User-Agent", "Orvel-Update-Check");
    // Every check asks the site afresh and leaves nothing behind.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // This limit is about silence: Qt aborts when no data moves for that long. An answer that
    // trickles in slowly keeps resetting it, and the overall timer below bounds such a transfer.
    request.setTransferTimeout(static_cast<int>(session_.transferTimeout.count()));
    request.setSslConfiguration(tls_);

    transfer_ = std::make_unique<Transfer>();
    transfer_->now = now;
    transfer_->body.reserve(4096);
    QNetworkReply* reply = network_->get(request);
    transfer_->reply = reply;
    // Keeps Qt from buffering more of an oversized answer than it hands us.
    reply->setReadBufferSize(readBufferBytes);
    // The head is judged as soon as it arrives (a head that declares too much
    // is refused without waiting for its body), except the head of a redirect,
    // which Qt follows or refuses itself.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        if (!transfer_ || !transfer_->reply || transfer_->headAccepted)
            return;
        // A 302 with a Location header is left to Qt. A 304 without one is no redirect to follow,
        // so it is judged at once and refused for not being 200.
        const int status = transfer_->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400 && transfer_->reply->hasRawHeader("Location"))
            return;
        acceptResponseHead();
    });
    connect(reply, &QNetworkReply::readyRead, this, &AppUpdates::readBody);
    connect(reply, &QNetworkReply::finished, this, &AppUpdates::transferFinished);

    // As a child of the reply, the timer is deleted together with it.
    transfer_->overallTimer = new QTimer(reply);
    transfer_->overallTimer->setSingleShot(true);
    connect(transfer_->overallTimer, &QTimer::timeout, this, [this] {
        if (!transfer_ || !transfer_->reply)
            return;
        transfer_->timedOut = true;
        // abort() makes the reply emit finished, so transferFinished() ends the check; nothing
        // more is needed here.
        transfer_->reply->abort();
    });
    transfer_->overallTimer->start(session_.overallTimeout);
}

// Judges the status, origin, code and declared length, in that order. On false, endCheck() has
// already run and transfer_ is gone, so the caller must return without touching it.
bool AppUpdates::acceptResponseHead()
{
    QNetworkReply* reply = transfer_->reply;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        endCheck(text(UpdateFailure::invalidManifest().what()));
        return false;
    }
    // Redirects have been followed; what counts is where the answer came from.
    const QUrl finalUrl = reply->url();
    const QString finalHost = finalUrl.host().toLower();
    const QString expectedHost = manifestUrl_.host().toLower();
    // The port counts too: another service on the same host is another site.
    if (!finalUrl.isValid() || finalUrl.scheme() != QLatin1String("https") || finalHost != expectedHost ||
        finalUrl.port(443) != manifestUrl_.port(443)) {
        endCheck(text(UpdateFailure::insecureResponse().what()));
        return false;
    }
    if (status.toInt() != 200) {
        endCheck(text(UpdateFailure::server(status.toInt(), site_.host).what()));
        return false;
    }
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    // A declared length equal to the limit still passes. The header may be missing or wrong, so
    // readBody() also counts the bytes that really arrive.
    if (declared.isValid() && declared.toLongLong() > static_cast<qint64>(releaseManifestByteLimit)) {
        endCheck(text(UpdateFailure::invalidManifest().what()));
        return false;
    }
    transfer_->headAccepted = true;
    return true;
}

void AppUpdates::readBody()
{
    if (!transfer_ || !transfer_->reply || transfer_->cancelled)
        return;
    // Data may be handed over before the head has been accepted; it is not read until the head
    // passes.
    if (!transfer_->headAccepted && !acceptResponseHead())
        return;
    const QByteArray chunk = transfer_->reply->readAll();
    // The sum is tested before appending, so the stored body never exceeds the limit. A body of
    // exactly the limit is accepted.
    if (static_cast<std::size_t>(transfer_->body.size()) + static_cast<std::size_t>(chunk.size()) >
        releaseManifestByteLimit) {
        endCheck(text(UpdateFailure::invalidManifest().what()));
        return;
    }
    transfer_->body.append(chunk);
}

void AppUpdates::transferFinished()
{
    if (!transfer_ || !transfer_->reply)
        return;
    QNetworkReply* reply = transfer_->reply;
    // The two flags are tested before the reply's error, because an aborted reply carries an error
    // as well. A cancelled check ends without a message, a timed-out one with the connection text.
    if (transfer_->cancelled) {
        endCheck(std::nullopt);
        return;
    }
    if (transfer_->timedOut) {
        endCheck(connectionFailureText);
        return;
    }
    // Qt refuses a redirect from https to anything less safe before following it.
    if (reply->error() == QNetworkReply::InsecureRedirectError) {
        endCheck(text(UpdateFailure::insecureResponse().what()));
        return;
    }
    // The head is judged before the general error test. A 404 is an error to Qt too, but it has a
    // status, so the user is told about the server's answer rather than about the connection.
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (!transfer_->headAccepted && (answered || reply->error() == QNetworkReply::NoError) &&
        !acceptResponseHead())
        return;
    if (reply->error() != QNetworkReply::NoError) {
        endCheck(connectionFailureText);
        return;
    }
    // Collects what is still buffered. If that breaks the size limit, endCheck() has cleared
    // transfer_ and there is nothing left to parse.
    readBody();
    if (!transfer_)
        return;
    completeTransfer();
}

void AppUpdates::completeTransfer()
{
    // This is the time the check began, so a successful check stores the same value as lastAttempt
    // and lastSuccess.
    const UpdateTime now = transfer_->now;
    const QByteArray body = transfer_->body;
    PublishedRelease release;
    try {
        release = ReleaseManifest::release(
            std::string_view(body.constData(), static_cast<std::size_t>(body.size())), product_, site_.host);
    } catch (const UpdateFailure& failure) {
        endCheck(text(failure.what()));
        return;
    } catch (const std::exception&) {
        endCheck(connectionFailureText);
        return;
    }
    // Reached only once the manifest has been parsed; a failed check leaves the earlier release in
    // place. The result is stored before endCheck(), so listeners to checkingChanged already find
    // it.
    preferences_.latest = release;
    preferences_.lastSuccess = now;
    emit preferencesChanged();
    persist();
    endCheck(std::nullopt);
}

void AppUpdates::endCheck(std::optional<QString> errorText)
{
    // Moving the transfer out leaves transfer_ null before any signal is sent. The reply is then
    // disconnected before it is aborted, or its finished signal would lead back into
    // transferFinished().
    const auto transfer = std::move(transfer_);
    if (transfer && transfer->reply) {
        QNetworkReply* reply = transfer->reply;
        reply->disconnect(this);
        if (transfer->overallTimer)
            transfer->overallTimer->stop();
        // A reply that already carries an error (a 404, say) must not be
        // aborted again; deleting it ends its transfer all the same.
        if (reply->isRunning() && reply->error() == QNetworkReply::NoError)
            reply->abort();
        reply->deleteLater();
    }
    // nullopt leaves error_ alone, which check() cleared at the start.
    if (errorText)
        setError(std::move(errorText));
    automaticRequest_ = false;
    setChecking(false);
}

void AppUpdates::setAutomaticChecks(bool enabled)
{
    preferences_.automaticChecks = enabled;
    emit preferencesChanged();
    persist();
    // Before start() has run, switching the setting on only stores it and sends nothing.
    if (enabled && started_)
        checkForUpdates(false);
    // Stops only a check that was started automatically; a manual one runs on. The abort ends in
    // transferFinished(), which sees `cancelled` and reports no error.
    if (!enabled && automaticRequest_ && transfer_ && transfer_->reply) {
        transfer_->cancelled = true;
        transfer_->reply->abort();
    }
}

void AppUpdates::downloadLatest()
{
    // The address is tested against the site's host at each call, also when the release came from
    // the storage file and not from a check in this run.
    if (!preferences_.latest ||
        !PublishedRelease::validDownload(preferences_.latest->downloadURL, site_.host))
        return;
    // StrictMode makes a malformed address an invalid QUrl instead of repairing it into a
    // different one.
    openUrl_(QUrl(text(preferences_.latest->downloadURL), QUrl::StrictMode));
}

void AppUpdates::setUrlOpener(std::function<void(const QUrl&)> opener)
{
    // The function must not be empty, as downloadLatest() calls it without a test.
    openUrl_ = std::move(opener);
}

void AppUpdates::persist()
{
    // A failed save does not stop a check: the new values stay in memory, and the message goes to
    // saveError_, apart from error_. The next successful save clears it.
    try {
        saveUpdatePreferences(preferences_, storage_);
        setSaveError(std::nullopt);
    } catch (const std::exception& failure) {
        setSaveError(QStringLiteral("Update preferences couldn't be saved. ") + text(failure.what()));
    }
}

void AppUpdates::setChecking(bool checking)
{
    if (checking == checking_)
        return;
    checking_ = checking;
    emit checkingChanged(checking_);
}

void AppUpdates::setError(std::optional<QString> error)
{
    if (error == error_)
        return;
    error_ = std::move(error);
    emit errorChanged();
}

void AppUpdates::setSaveError(std::optional<QString> error)
{
    if (error == saveError_)
        return;
    saveError_ = std::move(error);
    emit saveErrorChanged();
}

} // namespace orvel
