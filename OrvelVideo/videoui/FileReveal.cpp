/*
 * Asks the desktop's file manager over D-Bus to show a file, and opens the file's folder instead
 * when that fails.
 */
#include "OrvelVideo/videoui/FileReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

namespace orvel {

QString fileURI(const std::filesystem::path& file)
{
    // Fully encoded, so "my film.mov" ends as "my%20film.mov".
    return QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded);
}

void revealInFileManager(const std::filesystem::path& file)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{fileURI(file)} << QString();
    // Blocks the caller for up to 2000 ms; a timeout or a missing session bus also comes back as
    // an error message.
    const auto reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string())));
}

} // namespace orvel
