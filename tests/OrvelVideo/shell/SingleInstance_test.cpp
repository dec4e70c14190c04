#include "OrvelVideo/shell/SingleInstance.h"
#include "tests/OrvelVideo/shell/TestApplication.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using orvel::decodeOpenRequest;
using orvel::encodeOpenRequest;
using orvel::SingleInstance;
using Paths = std::vector<std::filesystem::path>;

TEST(SingleInstance, HandOverMessagesCarryAbsolutePathsOnly)
{
    const Paths files{"/a/x.mov", "/b/it's \"quoted\".orvelroll", "/c/naïve.mp4"};
    EXPECT_EQ(decodeOpenRequest(encodeOpenRequest(files)), files);
    EXPECT_EQ(decodeOpenRequest("[]"), Paths{});
    for (const std::string& bad :
         std::vector<std::string>{"", "{}", "[1]", "[\"relative.mov\"]", "[\"\"]",
                                  std::string("[\"/a\\u0000b\"]"), "[\"/a\"", "null", "\"/a\""})
        EXPECT_FALSE(decodeOpenRequest(bad)) << bad;
    EXPECT_FALSE(decodeOpenRequest(std::string(orvel::openRequestByteLimit + 1, ' ')));

    // The photo workspace's request leads the list, and only there.
    bool photos = false;
    EXPECT_EQ(decodeOpenRequest(encodeOpenRequest(files, true), &photos), files);
    EXPECT_TRUE(photos);
    EXPECT_EQ(decodeOpenRequest(encodeOpenRequest({}, true), &photos), Paths{});
    EXPECT_TRUE(photos);
    EXPECT_EQ(decodeOpenRequest(encodeOpenRequest(files), &photos), files);
    EXPECT_FALSE(photos);
    EXPECT_FALSE(decodeOpenRequest("[\"/a.jpg\", \"--photos\"]", &photos));
    EXPECT_FALSE(decodeOpenRequest("[\"--photos\", \"--photos\"]", &photos));
    EXPECT_FALSE(photos);
}

TEST(SingleInstance, ALaterStartHandsItsFilesToTheFirstOfTheSameDataFolder)
{
    orvel::test::application();
    orvel::test::TempDir data, other;
    bool held = true;
    auto first = SingleInstance::claim(data.path(), &held);
    ASSERT_TRUE(first);
    EXPECT_FALSE(held);
    // The same folder written another way is the same instance.
    EXPECT_FALSE(SingleInstance::claim(data.path() / "sub" / "..", &held));
    EXPECT_TRUE(held);
    // Another data folder has its own.
    auto second = SingleInstance::claim(other.path(), &held);
    EXPECT_TRUE(second);
    EXPECT_FALSE(held);

    std::vector<Paths> received;
    QObject::connect(first.get(), &SingleInstance::openRequested,
                     [&](const Paths& files) { received.push_back(files); });
    const Paths files{"/clips/a.mov", "/clips/b.orvelroll"};
    // The time limit is beyond the program's CTest time limit: the answer
    // needs this thread's event loop, which a loaded machine may hold up.
    const auto noLimit = std::chrono::minutes(30);
    auto handed = std::async(std::launch::async,
                             [&] { return SingleInstance::handOver(data.path(), files, noLimit); });
    while (handed.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(handed.get());
    EXPECT_EQ(received, std::vector<Paths>{files});

    // A start with the photo switch asks for the photo workspace before its files.
    std::vector<std::string> order;
    QObject::connect(first.get(), &SingleInstance::photosRequested, [&] { order.push_back("photos"); });
    QObject::connect(first.get(), &SingleInstance::openRequested, [&](const Paths&) { order.push_back("files"); });
    auto photosHanded = std::async(std::launch::async, [&] {
        return SingleInstance::handOver(data.path(), {}, noLimit, true);
    });
    while (photosHanded.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(photosHanded.get());
    EXPECT_EQ(order, (std::vector<std::string>{"photos", "files"}));
    EXPECT_EQ(received, (std::vector<Paths>{files, {}}));
    received.pop_back();

    // A message that is not a list of paths is dropped without an answer.
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::channelPath(data.path()) + ".socket");
    ASSERT_TRUE(socket.waitForConnected(-1));
    socket.write("[\"relative\"]\n");
    socket.flush();
    while (socket.state() != QLocalSocket::UnconnectedState) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        socket.waitForDisconnected(20); // a slice: the other end is this thread's
    }
    EXPECT_EQ(socket.state(), QLocalSocket::UnconnectedState);
    EXPECT_EQ(received.size(), 1u);

    // Once the first instance has gone, the next start takes over.
    first.reset();
    auto next = SingleInstance::claim(data.path(), &held);
    EXPECT_TRUE(next);
    EXPECT_FALSE(SingleInstance::handOver(other.path() / "none", files, std::chrono::milliseconds(200)));
}
