#pragma once

#include "OrvelVideo/shell/ReleaseManifest.h"
#include "tests/OrvelVideo/shell/ReleaseFixtures.h"
#include "tests/support/TempDir.h"

#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

// The update site of the tests: an HTTPS server on loopback with its own
// certificate authority.
namespace orvel::test {

using namespace std::chrono_literals;

// A certificate authority and a server certificate for localhost and
// 127.0.0.1 signed by it, made with the openssl command.
struct TestCertificates {
    QSslCertificate authority;
    QSslCertificate server;
    QSslKey serverKey;
};

inline TestCertificates makeCertificates(const std::filesystem::path& folder)
{
    const auto run = [&](const QStringList& arguments) {
        QProcess openssl;
        openssl.setWorkingDirectory(QString::fromStdString(folder.string()));
        openssl.start("openssl", arguments);
        if (!openssl.waitForFinished(-1) || openssl.exitStatus() != QProcess::NormalExit ||
            openssl.exitCode() != 0)
            throw std::runtime_error("openssl failed: " + openssl.readAllStandardError().toStdString());
    };
    const QStringList key{"-newkey", "ec",    "-pkeyopt", "ec_paramgen_curve:prime256v1",
                          "-nodes",  "-days", "2"};
    run(QStringList{"req", "-x509"} + key +
        QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-subj", "/CN=Update Test CA"});
    run(QStringList{"req", "-x509"} + key +
        QStringList{"-keyout", "server.key", "-out", "server.pem", "-subj", "/CN=localhost", "-CA", "ca.pem",
                    "-CAkey", "ca.key", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-addext",
                    "basicConstraints=critical,CA:FALSE", "-addext", "extendedKeyUsage=serverAuth"});
    const auto file = [&](const char* name) { return QByteArray::fromStdString(readFile(folder / name)); };
    TestCertificates certificates{QSslCertificate(file("ca.pem")), QSslCertificate(file("server.pem")),
                                  QSslKey(file("server.key"), QSsl::Ec)};
    if (certificates.authority.isNull() || certificates.server.isNull() || certificates.serverKey.isNull())
        throw std::runtime_error("the test certificates do not load");
    return certificates;
}

// What the server does with one request.
struct Answer {
    QByteArray bytes;
    enum class Pace {
        all,     // everything at once, then close
        never,   // keep the connection open and say nothing
        hold,    // send the bytes, then keep the connection open
        trickle, // one byte every 50 ms
        later,   // everything once the test calls sendHeld()
    } pace = Pace::all;
};

inline QByteArray http(int status, const QByteArray& body, const QList<QByteArray>& headers = {},
                       bool declareLength = true)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nConnection: close\r\n";
    if (declareLength)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const auto& header : headers)
        head += header + "\r\n";
    return head + "\r\n" + body;
}

// An HTTPS server on loopback that answers requests in the order of the
// answers queued; it records every request head it receives.
class TestHttpsServer : public QTcpServer {
public:
    TestHttpsServer(const TestCertificates& certificates) : certificates_(certificates)
    {
        if (!listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("cannot listen on loopback");
    }

    void queue(Answer answer) { answers_.push_back(std::move(answer)); }
    QByteArray portText() const { return QByteArray::number(serverPort()); }

    std::vector<QByteArray> requests;
    qint64 largeBodySent = 0;
    bool largeBodyFinished = false;

    // Streams `size` bytes of body without a declared length, as fast as the
    // client takes them, counting what went out.
    void queueLargeBody(qint64 size) { largeBodySize_ = size; }

    // Answers held back (Pace::later) and not yet sent.
    std::size_t heldAnswers() const { return held_.size(); }
    // Sends every held answer and closes its connection.
    void sendHeld()
    {
        for (const auto& [socket, bytes] : held_) {
            if (!socket)
                continue;
            socket->write(bytes);
            socket->disconnectFromHost();
        }
        held_.clear();
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(certificates_.server);
        socket->setPrivateKey(certificates_.serverKey);
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, received] {
            if (received->endsWith("\r\n\r\n"))
                return; // the answer is under way
            *received += socket->readAll();
            if (received->endsWith("\r\n\r\n")) {
                requests.push_back(*received);
                respond(socket);
            }
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    void respond(QSslSocket* socket)
    {
        if (largeBodySize_ > 0) {
            streamLargeBody(socket);
            return;
        }
        if (answers_.empty()) {
            socket->write(http(500, "no answer queued"));
            socket->disconnectFromHost();
            return;
        }
        const Answer answer = answers_.front();
        answers_.pop_front();
        switch (answer.pace) {
        case Answer::Pace::all:
            socket->write(answer.bytes);
            socket->disconnectFromHost();
            break;
        case Answer::Pace::never:
            break;
        case Answer::Pace::hold:
            socket->write(answer.bytes);
            break;
        case Answer::Pace::later:
            held_.push_back({QPointer<QSslSocket>(socket), answer.bytes});
            break;
        case Answer::Pace::trickle: {
            auto* timer = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            connect(timer, &QTimer::timeout, socket, [socket, timer, sent, bytes = answer.bytes] {
                if (*sent == bytes.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(bytes.mid((*sent)++, 1));
            });
            timer->start(50ms);
            break;
        }
        }
    }

    void streamLargeBody(QSslSocket* socket)
    {
        socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        const auto more = [this, socket] {
            // Keep only a little in flight so that the count shows what the client took.
            while (largeBodySent < largeBodySize_ && socket->bytesToWrite() < 256 * 1024) {
                const qint64 piece = std::min<qint64>(64 * 1024, largeBodySize_ - largeBodySent);
                socket->write(QByteArray(piece, ' '));
                largeBodySent += piece;
            }
            if (largeBodySent == largeBodySize_ && !largeBodyFinished) {
                largeBodyFinished = true;
                socket->disconnectFromHost();
            }
        };
        connect(socket, &QSslSocket::encryptedBytesWritten, socket, more);
        more();
    }

    TestCertificates certificates_;
    std::deque<Answer> answers_;
    std::vector<std::pair<QPointer<QSslSocket>, QByteArray>> held_;
    qint64 largeBodySize_ = 0;
};

// The release the loopback server publishes: its links are on "localhost".
inline PublishedRelease servedRelease()
{
    PublishedRelease release = goodRelease();
    release.downloadURL = "https://localhost/downloads/orvel-video_1.4.2_amd64.deb";
    return release;
}

inline QByteArray manifestBody(const PublishedRelease& release)
{
    return QByteArray::fromStdString(manifestWith(release).dump());
}

} // namespace orvel::test
