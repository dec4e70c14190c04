/*
 * Lets one process own a data folder and passes the files of later starts to it. claim() takes a
 * lock file and then listens on a local socket; a start that finds the lock held can call
 * handOver(), which sends one line of JSON and waits for a single byte in reply. Both sides derive
 * the lock and socket names from the folder's path, so they meet without any other arrangement.
 * The receiving side checks the whole message before it acknowledges it and emits its signals.
 */
#include "OrvelVideo/shell/SingleInstance.h"

#include "OrvelCore/support/Sha256.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <nlohmann/json.hpp>
#include <utility>

namespace orvel {

namespace {

constexpr std::size_t maximumPaths = 10000;
constexpr int connectionTimeLimitMilliseconds = 5000;
// The reply that tells a later start its files were taken.
constexpr char acknowledgement = '1';

// Brings different spellings of a folder to one path, since channelPath() hashes the text: through
// links, "..", or a trailing slash, the same folder must give the same channel. The folder need
// not exist yet, and on an error the path is tidied as text alone.
std::filesystem::path normalDirectory(const std::filesystem::path& directory)
{
    std::error_code error;
    auto absolute = std::filesystem::absolute(directory, error);
    if (error)
        return directory.lexically_normal();
    auto canonical = std::filesystem::weakly_canonical(absolute, error);
    std::filesystem::path normal = error ? absolute.lexically_normal() : canonical.lexically_normal();
    // "/a/b/" and "/a/b" are one folder.
    if (normal.has_relative_path() && normal.filename().empty())
        normal = normal.parent_path();
    return normal;
}

} // namespace

std::string encodeOpenRequest(const std::vector<std::filesystem::path>& files, bool photos)
{
    nlohmann::json list = nlohmann::json::array();
    // The marker has to be the first entry, the only place where decodeOpenRequest() recognises
    // it.
    if (photos)
        list.push_back(std::string(photosRequestEntry));
    for (const auto& file : files)
        list.push_back(file.string());
    // File names on Linux need not be UTF-8. With the default handler dump() would throw on such a
    // name; this one writes a replacement character.
    return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::vector<std::filesystem::path>> decodeOpenRequest(std::string_view message, bool* photos)
{
    // Cleared first and set only at the end, so a refused message never leaves it true.
    if (photos)
        *photos = false;
    if (message.size() > openRequestByteLimit)
        return std::nullopt;
    // With exceptions off, malformed text gives a discarded value, which is not an array and is
    // refused by the next test.
    const auto value = nlohmann::json::parse(message, nullptr, false);
    if (!value.is_array() || value.size() > maximumPaths)
        return std::nullopt;
    std::vector<std::filesystem::path> files;
    bool first = true;
    bool askedForPhotos = false;
    for (const auto& entry : value) {
        if (!entry.is_string())
            return std::nullopt;
        const auto& text = entry.get_ref<const std::string&>();
        // exchange() clears first on the first entry whatever its text, so the marker further down
        // the list is treated as a path like the others.
        if (std::exchange(first, false) && text == photosRequestEntry) {
            askedForPhotos = true;
            continue;
        }
        // A relative path would be resolved against this process's working folder, not the
        // sender's, and a NUL would cut the path short in system calls. One bad entry refuses the
        // whole list.
        if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos)
            return std::nullopt;
        files.emplace_back(text);
    }
    if (photos)
        *photos = askedForPhotos;
    return files;
}

QString SingleInstance::channelPath(const std::filesystem::path& dataDirectory)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // The 24 hex digits keep the name equally short however long the folder's path is, which
    // matters because local socket paths have a small length limit.
    const std::string digest = hexString(sha256(normalDirectory(dataDirectory).string()));
    return folder + QStringLiteral("/orvel-video-") + QString::fromStdString(digest.substr(0, 24));
}

SingleInstance::~SingleInstance()
{
    // Closed here while lock_ is still held. Left to the QObject base, which deletes children
    // after the members are gone, the close would follow the lock's release, when a new start
    // might already be listening on the same path.
    if (server_)
        server_->close();
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::filesystem::path& dataDirectory,
                                                      bool* heldByAnother)
{
    *heldByAnother = false;
    const QString path = channelPath(dataDirectory);
    std::unique_ptr<SingleInstance> instance(new SingleInstance);
    instance->lock_ = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // A lock left by a process that no longer runs is taken over; one held
    // by a running process never goes stale, however long it has run.
    instance->lock_->setStaleLockTime(0);
    // The null result has two meanings, told apart by heldByAnother: true when another process has
    // the lock, false when the lock file could not be made at all.
    if (!instance->lock_->tryLock()) {
        *heldByAnother = instance->lock_->error() == QLockFile::LockFailedError;
        if (!*heldByAnother)
            qWarning("Cannot keep other starts away from the data folder: the lock %s cannot be made",
                     qPrintable(path + QStringLiteral(".lock")));
        return nullptr;
    }

    // Holding the lock, a socket file left behind by a crash is ours to remove.
    QLocalServer::removeServer(path + QStringLiteral(".socket"));
    instance->server_ = new QLocalServer(instance.get());
    instance->server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A failure here is not fatal: the instance still holds the lock and is returned, but later
    // starts will get no answer.
    if (!instance->server_->listen(path + QStringLiteral(".socket")))
        qWarning("Later starts cannot hand their files over: %s",
                 qPrintable(instance->server_->errorString()));
    connect(instance->server_, &QLocalServer::newConnection, instance.get(),
            &SingleInstance::acceptConnection);
    return instance;
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The message may arrive in several pieces, so the buffer must outlive this function; it
        // is freed when the socket is destroyed.
        auto* received = new QByteArray;
        connect(socket, &QObject::destroyed, [received] { delete received; });
        // A start that never finishes its message is dropped.
        QTimer::singleShot(connectionTimeLimitMilliseconds, socket, &QLocalSocket::abort);
        // Reads at most one byte beyond the limit in total. That byte is enough to recognise an
        // oversized message, and no more of it is stored.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
            *received += socket->read(qint64(openRequestByteLimit) + 1 - received->size());
            if (std::size_t(received->size()) > openRequestByteLimit) {
                socket->abort();
                return;
            }
            // The message ends with a newline, which JSON text never holds unescaped here.
            if (!received->endsWith('\n'))
                return;
            bool photos = false;
            const auto files =
                decodeOpenRequest(std::string_view(received->constData(), received->size() - 1), &photos);
            received->clear();
            if (!files) {
                socket->abort();
                return;
            }
            // Acknowledged before the signals are emitted, so the other start does not wait, or
            // time out, while slots open the files.
            socket->write(&acknowledgement, 1);
            socket->flush();
            if (photos)
                emit photosRequested();
            // Emitted for an empty list as well, so a later start without files still reaches the
            // running one.
            emit openRequested(*files);
        });
    }
}

bool SingleInstance::handOver(const std::filesystem::path& dataDirectory,
                              const std::vector<std::filesystem::path>& files,
                              std::chrono::milliseconds timeLimit, bool photos)
{
    const QString path = channelPath(dataDirectory) + QStringLiteral(".socket");
    const QByteArray message = QByteArray::fromStdString(encodeOpenRequest(files, photos)) + '\n';
    QDeadlineTimer deadline(timeLimit);
    // The first start may hold the lock but not listen yet: try again for a while.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(path);
        // Fails at once when nothing is listening, hence the pause at the end of the loop. The
        // minimum of 1 ms still gives a last attempt when the deadline passes in between.
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.write(message);
            while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(int(deadline.remainingTime()))) {
            }
            while (socket.bytesAvailable() < 1 && socket.waitForReadyRead(int(deadline.remainingTime()))) {
            }
            char reply = 0;
            // Once connected there is no second attempt, so a request is not sent twice. A
            // missing, late or different reply counts as not handed over.
            return socket.read(&reply, 1) == 1 && reply == acknowledgement;
        }
        QThread::msleep(50);
    }
    return false;
}

} // namespace orvel
