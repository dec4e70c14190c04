/*
 * Turns paths into file URIs, passes them to the file manager in a blocking D-Bus call, and falls
 * back to opening a folder if that fails.
 */
#include "OrvelVideo/editorkit/FileReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

namespace orvel {

QString fileURI(const std::filesystem::path& file)
{
    return QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded);
}

bool showItemsInFileManager(const std::vector<std::filesystem::path>& files)
{
    QStringList uris;
    for (const auto& file : files)
        uris << fileURI(file);
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", "ShowItems");
    call << uris << QString();
    // The calling thread waits up to 2000 ms. A missing bus, a missing service and a timeout each
    // arrive as an error message, so one type check covers them.
    const auto reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    return reply.type() != QDBusMessage::ErrorMessage;
}

void showInFileManager(const std::vector<std::filesystem::path>& files)
{
    if (!files.empty() && !showItemsInFileManager(files))
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(files.front().parent_path().string())));
}

void revealInFileManager(const std::filesystem::path& file)
{
    showInFileManager({file});
}

} // namespace orvel
