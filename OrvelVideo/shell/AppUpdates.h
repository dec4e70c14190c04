#pragma once

#include "OrvelVideo/shell/ReleaseManifest.h"
#include "OrvelVideo/shell/UpdatePreferences.h"
#include "OrvelVideo/shell/UpdateSite.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;
class QTimer;

namespace orvel {

// How the checker talks to the update site.
struct UpdateSession {
    // Trusted in addition to the system's certificate store (tests trust the
    // certificate authority of their loopback server this way).
    QList<QSslCertificate> additionalCaCertificates;
    // A request ends when this long passes without any bytes moving ...
    std::chrono::milliseconds transferTimeout{15000};
    // ... and in any case when the whole transfer takes this long.
    std::chrono::milliseconds overallTimeout{25000};
};

// The application's update checker: fetches the release manifest once a day
// or on demand, remembers the newest valid release of its product with the
// times of the last attempt and success, says in one line whether an update
// is available, and opens the download link in the browser. It never
// downloads or installs anything itself. Lives on the GUI thread; every
// published value has a getter and a change signal.
class AppUpdates : public QObject {
    Q_OBJECT
public:
    AppUpdates(std::string product, std::string installedVersion, std::int64_t installedBuild,
               std::filesystem::path storage, UpdateSession session,
               std::optional<PublishedRelease> installedRelease,
               std::optional<UpdateSite> site = std::nullopt, QObject* parent = nullptr);
    ~AppUpdates() override;

    // The one checker of the process, made on first use.
    static AppUpdates& shared();

    // https://<update host>/updates/releases.json of `site` (by default the
    // site of this run, updateSite()).
    static QUrl manifestURL();
    static QUrl manifestURL(const UpdateSite& site);

    // Published state.
    const UpdatePreferences& preferences() const { return preferences_; }
    bool checking() const { return checking_; }
    // Text of the last failed check; cleared when a check starts.
    const std::optional<QString>& error() const { return error_; }
    // Text of the last failed save; cleared by a successful save.
    const std::optional<QString>& saveError() const { return saveError_; }
    // Tag of the selected tab of the settings window.
    const QString& settingsTab() const { return settingsTab_; }
    void setSettingsTab(const QString& tab);

    const std::string& product() const { return product_; }
    const std::string& installedVersion() const { return installedVersion_; }
    std::int64_t installedBuild() const { return installedBuild_; }
    const std::optional<PublishedRelease>& installedRelease() const { return installedRelease_; }
    const std::filesystem::path& storage() const { return storage_; }

    // The latest published release if one is known, else the installed build's own description.
    std::optional<PublishedRelease> displayedRelease() const;
    // One-line status of the check (changes with preferencesChanged).
    QString availability() const;

    // Begins automatic checking (a check now if due, then an hourly look at
    // whether one is due). Only the first call counts; audit builds and runs
    // with ORVELLAB_DATA_DIR never start.
    void start();
    // Requests a check; automatic requests are dropped unless one is due.
    void checkForUpdates(bool manual);
    // The check itself; `now` is stored as the time of the attempt. Returns
    // at once; checkingChanged(false) tells that it ended.
    void check(bool manual, UpdateTime now);
    // Switches automatic checks on (checking at once when due) or off
    // (ending a running automatic check) and saves the setting.
    void setAutomaticChecks(bool enabled);
    // Opens the latest release's download link, if it is a valid one.
    void downloadLatest();

    // Where downloadLatest() sends the link; by default the desktop's browser.
    void setUrlOpener(std::function<void(const QUrl&)> opener);

signals:
    void preferencesChanged();
    void checkingChanged(bool checking);
    void errorChanged();
    void saveErrorChanged();
    void settingsTabChanged(const QString& tab);

private:
    struct Transfer;

    void persist();
    void setChecking(bool checking);
    void setError(std::optional<QString> error);
    void setSaveError(std::optional<QString> error);

    void readBody();
    void transferFinished();
    bool acceptResponseHead();
    void completeTransfer();
    void endCheck(std::optional<QString> errorText);

    std::string product_;
    std::string installedVersion_;
    std::int64_t installedBuild_;
    std::filesystem::path storage_;
    UpdateSession session_;
    std::optional<PublishedRelease> installedRelease_;
    UpdateSite site_;
    QUrl manifestUrl_;

    UpdatePreferences preferences_;
    bool checking_ = false;
    std::optional<QString> error_;
    std::optional<QString> saveError_;
    QString settingsTab_;

    QSslConfiguration tls_;
    QNetworkAccessManager* network_ = nullptr;
    std::unique_ptr<Transfer> transfer_;
    bool automaticRequest_ = false;
    QTimer* timer_ = nullptr;
    bool started_ = false;
    std::function<void(const QUrl&)> openUrl_;
};

} // namespace orvel
