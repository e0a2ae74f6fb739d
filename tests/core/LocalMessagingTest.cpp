/*
 * Tests the local messaging layer, in which frames of a kind, a wParam and a byte payload are
 * encoded behind a little-endian header, decoded from a growing buffer and carried over local
 * sockets between a TLocalMessageServer and its clients. The frame tests check the byte layout and
 * decoding limits directly. The server tests listen on a name inside a temporary folder, collect
 * frameReceived signals into received and run the event loop with waitFor until the expected
 * frames or connection changes arrive. The last test checks how the default socket name is formed.
 */
#include "LocalMessaging.h"
#include "TestSupport.h"

#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace LocalMessaging;

namespace
{

// Runs the event loop until done() holds, for at most five seconds. (Qt's QTRY_ macros
// do not fail a GoogleTest test: they return from it quietly.)
template <typename Done> bool waitFor(Done done)
{
    return QTest::qWaitFor(done, 5000);
}

// Builds a header by hand from three little-endian 32-bit fields (kind, wParam, payload byte
// count), so tests can send headers the encoder would never produce.
QByteArray header(uint32_t kind, uint32_t wParam, uint32_t count)
{
    QByteArray bytes(HeaderBytes, Qt::Uninitialized);
    qToLittleEndian<quint32>(kind, bytes.data());
    qToLittleEndian<quint32>(wParam, bytes.data() + 4);
    qToLittleEndian<quint32>(count, bytes.data() + 8);
    return bytes;
}

// A copy-data frame puts the operation in the low 16 bits of wParam and the list in the high 16
// bits, so operation 1 and list 2 give 0x00020001; the payload is the UTF-8 path with a closing
// NUL, so its count is the byte length plus one.
TEST(LocalMessagingFrames, CopyDataLayout)
{
    const Frame f = copyDataFrame(1, 2, "/srv/广播/a.mp3");
    EXPECT_EQ(f.kind, 0x4Au);
    EXPECT_EQ(f.wParam, 0x00020001u);
    EXPECT_EQ(copyDataOperation(f), 1);
    EXPECT_EQ(copyDataList(f), 2);
    EXPECT_EQ(copyDataPath(f), "/srv/广播/a.mp3");
    const QByteArray path = QString("/srv/广播/a.mp3").toUtf8();
    EXPECT_EQ(encode(f), header(0x4A, 0x00020001, uint32_t(path.size() + 1)) + path + '\0');
}

// decode must keep a partial frame in the buffer and still return true until all of its bytes have
// arrived, then remove it from the buffer.
TEST(LocalMessagingFrames, DecodeTakesWholeFramesFedByteByByte)
{
    const QByteArray stream = encode(copyDataFrame(0, 1, "/a.wav")) + encode(programExitFrame());
    QByteArray buffer;
    QList<Frame> frames;
    QList<int> completedAt;
    for (int i = 0; i < stream.size(); ++i) {
        buffer += stream[i];
        const auto before = frames.size();
        ASSERT_TRUE(decode(buffer, frames));
        if (frames.size() != before)
            completedAt.append(i + 1);
    }
    // /a.wav is 6 bytes plus its NUL, so the first frame is whole after HeaderBytes + 7 bytes; the
    // exit frame has no payload and is whole one header later.
    const int first = HeaderBytes + 7;
    EXPECT_EQ(completedAt, (QList<int>{first, first + HeaderBytes}));
    EXPECT_TRUE(buffer.isEmpty());
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(copyDataPath(frames[0]), "/a.wav");
    EXPECT_EQ(frames[1].kind, KindProgramExit);
}

// Each bad case follows a valid exit frame: decode returns false for it but still delivers the
// frame before it, and an oversized count is refused from the header alone without waiting for its
// bytes.
TEST(LocalMessagingFrames, MalformedFramesAreRejected)
{
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"oversized, known from the header alone", header(KindCopyData, 0, MaxFrameBytes + 1)},
        {"unknown kind", header(7, 0, 0)},
        {"path without NUL", header(KindCopyData, 0, 3) + "abc"},
        {"empty copy-data", header(KindCopyData, 0, 0)},
        {"program exit with bytes", header(KindProgramExit, 0, 1) + "x"},
        {"show-window with bytes", header(KindShowWindow, 0, 1) + "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray buffer = encode(programExitFrame()) + c.bytes;
        QList<Frame> frames;
        EXPECT_FALSE(decode(buffer, frames));
        EXPECT_EQ(frames.size(), 1); // the good frame before it still counts
    }
}

// server is declared after m_dir, so it is destroyed first, before the folder that holds its
// socket is removed.
class LocalMessagingServer : public ::testing::Test
{
protected:
    QString name() const { return m_dir.filePath("console"); }
    QList<Frame> received;
    void SetUp() override
    {
        // Connected before any test listens, so every frame the server delivers lands in received.
        QObject::connect(&server, &TLocalMessageServer::frameReceived,
                         [this](const Frame& f) { received.append(f); });
    }

    QTemporaryDir m_dir;
    TLocalMessageServer server;
};

TEST_F(LocalMessagingServer, DeliversFramesSentInPieces)
{
    ASSERT_TRUE(server.listen(name()));
    EXPECT_TRUE(serverRunning(name()));
    ASSERT_TRUE(sendFrame(copyDataFrame(1, 0, "/srv/一.mp3"), name()));
    ASSERT_TRUE(waitFor([&] { return received.size() == 1; }));
    EXPECT_EQ(copyDataOperation(received[0]), 1);
    EXPECT_EQ(copyDataPath(received[0]), "/srv/一.mp3");

    QLocalSocket socket;
    socket.connectToServer(name());
    ASSERT_TRUE(socket.waitForConnected(1000));
    const QByteArray bytes = encode(copyDataFrame(0, 1, "/srv/b.wav"));
    // Only the first five bytes go out, and after a pause nothing may be delivered; the server
    // must keep the partial frame and the connection until the rest arrives.
    socket.write(bytes.left(5));
    socket.flush();
    QTest::qWait(50);
    EXPECT_EQ(received.size(), 1);
    socket.write(bytes.mid(5));
    socket.flush();
    ASSERT_TRUE(waitFor([&] { return received.size() == 2; }));
    EXPECT_EQ(copyDataList(received[1]), 1);
    EXPECT_EQ(socket.state(), QLocalSocket::ConnectedState);
}

TEST_F(LocalMessagingServer, OversizedFrameClosesOnlyItsConnection)
{
    ASSERT_TRUE(server.listen(name()));
    TLocalMessageClient other;
    ASSERT_TRUE(other.connectToServer(name()));
    ASSERT_TRUE(waitFor([&] { return server.clientCount() == 1; }));

    QLocalSocket bad;
    bad.connectToServer(name());
    ASSERT_TRUE(bad.waitForConnected(1000));
    // A header claiming more than MaxFrameBytes is refused before its payload is read; the server
    // closes only this socket, while the other client and the listener carry on.
    bad.write(header(KindCopyData, 0, MaxFrameBytes + 1) + QByteArray(100, 'x'));
    bad.flush();
    ASSERT_TRUE(waitFor([&] { return bad.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_TRUE(received.isEmpty());

    EXPECT_TRUE(other.isConnected());
    ASSERT_TRUE(other.send(copyDataFrame(0, 0, "/srv/c.wav")));
    ASSERT_TRUE(waitFor([&] { return received.size() == 1; }));
    EXPECT_TRUE(server.isListening());
}

TEST_F(LocalMessagingServer, BroadcastReachesEveryClient)
{
    ASSERT_TRUE(server.listen(name()));
    TLocalMessageClient a, b;
    QList<Frame> gotA, gotB;
    QObject::connect(&a, &TLocalMessageClient::frameReceived, [&](const Frame& f) { gotA << f; });
    QObject::connect(&b, &TLocalMessageClient::frameReceived, [&](const Frame& f) { gotB << f; });
    ASSERT_TRUE(a.connectToServer(name()));
    ASSERT_TRUE(b.connectToServer(name()));
    ASSERT_TRUE(waitFor([&] { return server.clientCount() == 2; }));

    // The wait on clientCount above makes sure both clients are registered before the broadcast,
    // so each receives exactly one frame.
    server.broadcast(programExitFrame());
    ASSERT_TRUE(waitFor([&] { return gotA.size() == 1; }));
    ASSERT_TRUE(waitFor([&] { return gotB.size() == 1; }));
    EXPECT_EQ(gotA[0].kind, KindProgramExit);
    EXPECT_EQ(gotB[0].wParam, 0u);
}

// A socket that was bound and then closed leaves a file no one answers on: serverRunning reports
// false and listen takes the name over, while a second listen on a live name fails and close makes
// the name stop answering.
TEST_F(LocalMessagingServer, OnlyOneServerPerNameAndAStaleSocketIsReplaced)
{
    // A socket file that nobody serves, as a crashed console leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name());
    // The path and its closing zero must fit in sun_path; addr was zeroed, so the byte after the
    // copied path is already zero.
    ASSERT_LT(size_t(path.size()), sizeof addr.sun_path);
    memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    EXPECT_FALSE(serverRunning(name()));

    ASSERT_TRUE(server.listen(name()));
    EXPECT_TRUE(serverRunning(name()));

    TLocalMessageServer second;
    EXPECT_FALSE(second.listen(name()));
    ASSERT_TRUE(sendFrame(programExitFrame(), name()));
    ASSERT_TRUE(waitFor([&] { return received.size() == 1; }));

    server.close();
    EXPECT_FALSE(serverRunning(name()));
    EXPECT_FALSE(sendFrame(programExitFrame(), name()));
}

// With MaxClients connections held, one more is accepted by the system and then closed by the
// server, leaving the count unchanged; once a client goes away the newcomer can connect and send.
TEST_F(LocalMessagingServer, ConnectionsBeyondTheCapAreRefused)
{
    ASSERT_TRUE(server.listen(name()));
    std::vector<std::unique_ptr<TLocalMessageClient>> clients;
    for (int i = 0; i < MaxClients; ++i) {
        clients.push_back(std::make_unique<TLocalMessageClient>());
        ASSERT_TRUE(clients.back()->connectToServer(name()));
    }
    ASSERT_TRUE(waitFor([&] { return server.clientCount() == MaxClients; }));

    TLocalMessageClient extra;
    ASSERT_TRUE(extra.connectToServer(name())); // accepted by the system, then closed
    EXPECT_TRUE(waitFor([&] { return !extra.isConnected(); }));
    EXPECT_EQ(server.clientCount(), MaxClients);

    // A place that comes free is taken again.
    clients.pop_back();
    // Destroying the last client closes its socket; the wait lets the server notice the free place
    // before extra connects again.
    ASSERT_TRUE(waitFor([&] { return server.clientCount() == MaxClients - 1; }));
    ASSERT_TRUE(extra.connectToServer(name()));
    ASSERT_TRUE(extra.send(copyDataFrame(0, 0, "/srv/d.wav")));
    EXPECT_TRUE(waitFor([&] { return received.size() == 1; }));
    EXPECT_TRUE(extra.isConnected());
}

TEST_F(LocalMessagingServer, ABareNameIsRefused)
{
    // It would lie in the shared temporary folder, open to another user's taking.
    const QString bare = QStringLiteral("KelmarvoxenTest%1").arg(getpid());
    EXPECT_FALSE(server.listen(bare));
    EXPECT_FALSE(server.isListening());
}

TEST(LocalMessagingName, WindowClassPlusUserIdInAPrivateFolder)
{
    const QString tail = "TCardMainForm" + QString::number(getuid());
    EXPECT_TRUE(serverName().endsWith("/" + tail));

    // Without a session runtime folder the name still lies in a folder of the user's.
    QTemporaryDir temp;
    const kvtest::EnvOverride tmpdir("TMPDIR", temp.path().toUtf8());
    const kvtest::EnvOverride unset("XDG_RUNTIME_DIR", QByteArray());
    EXPECT_EQ(serverName(), temp.path() + QStringLiteral("/kelmarvoxen-%1/").arg(getuid()) + tail);
    EXPECT_EQ(instanceLockName(), serverName() + ".lock");
}

} // namespace
