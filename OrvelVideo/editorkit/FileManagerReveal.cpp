/*
 * Hands the files to a running file manager over D-Bus, or opens the first file's folder. An empty
 * list returns early, because the fallback reads the first element.
 */
#include "OrvelVideo/editorkit/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

namespace orvel {

void showInFileManager(const std::vector<std::filesystem::path>& urls)
{
    if (urls.empty())
        return;
    QStringList uris;
    for (const auto& url : urls)
        uris << QUrl::fromLocalFile(QString::fromStdString(url.string())).toString();
    auto bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    // The interface is tested before use since it is null without a connection; a failed query
    // yields false.
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value()) {
        auto message = QDBusMessage::createMethodCall(
            service, QStringLiteral("/org/freedesktop/FileManager1"), service, QStringLiteral("ShowItems"));
        message << uris << QString();
        // send() does not wait for a reply: true means the message was queued, not that a window
        // opened.
        if (bus.send(message))
            return;
    }
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QString::fromStdString(urls.front().parent_path().string())));
}

} // namespace orvel
