#pragma once
// Messages between the console and its companions on one machine, over a local socket
// reachable only by the same user. The server is named after the main window's class
// plus the user id; a second console that can connect to it ends at once.
//
// Frame: three 32-bit little-endian numbers (kind, wParam, byte count), then that many
// bytes. Kind 0x4A is the copy-data message (wParam low word: operation, high word:
// list; bytes: a UTF-8 path ending in NUL). Kind 1 is the program-exit message, with
// no bytes. Kind 2, with no bytes, asks the console to show its window (a second start).
// Any other frame is malformed: it is dropped and its connection closed.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>

class QLocalServer;
class QLocalSocket;

namespace LocalMessaging
{
constexpr uint32_t KindProgramExit = 1;
constexpr uint32_t KindShowWindow = 2;
constexpr uint32_t KindCopyData = 0x4A;
constexpr int HeaderBytes = 12;
// Frames with more bytes than this are dropped and their connection closed.
constexpr uint32_t MaxFrameBytes = 64 * 1024;
// Connections a server keeps at once; further ones are refused and logged.
constexpr int MaxClients = 16;

struct Frame {
    uint32_t kind = 0;
    uint32_t wParam = 0;
    QByteArray data;
};

// The socket's name: the window class plus the user id, in the user's private runtime
// folder (RuntimeDir()).
QString serverName(const QString& windowClass = QStringLiteral("TCardMainForm"));
// The lock file a console holds while it runs, beside its socket: of two consoles
// started at once only the one that takes it goes on.
QString instanceLockName();

QByteArray encode(const Frame& frame);
// Takes every whole frame off the front of buffer. Returns false when the buffer holds
// a frame that is malformed or too large; the frames before it are still in frames, and
// the caller then drops the connection.
bool decode(QByteArray& buffer, QList<Frame>& frames);
bool isWellFormed(const Frame& frame);

Frame programExitFrame();
Frame showWindowFrame();
Frame copyDataFrame(uint16_t operation, uint16_t list, const QString& path);
inline uint16_t copyDataOperation(const Frame& frame)
{
    return uint16_t(frame.wParam & 0xFFFF);
}
inline uint16_t copyDataList(const Frame& frame)
{
    return uint16_t(frame.wParam >> 16);
}
// The path of a copy-data frame: its bytes up to the first NUL, as UTF-8.
QString copyDataPath(const Frame& frame);

// True when a server of that name answers: another console is running.
bool serverRunning(const QString& name = serverName());
// Sends one frame to the named server and waits until it is written (tools, tests).
bool sendFrame(const Frame& frame, const QString& name = serverName());
} // namespace LocalMessaging

// The console's end: listens, delivers whole frames, and can send a frame to every
// connected client (the program-exit message). Connections from other users, and
// those beyond MaxClients, are refused.
class TLocalMessageServer : public QObject
{
    Q_OBJECT
public:
    explicit TLocalMessageServer(QObject* parent = nullptr);
    ~TLocalMessageServer() override;
    // False when another server of that name answers, the name is not a path (a bare
    // name would lie in the shared temporary folder) or the socket cannot be made. A
    // socket file left behind by a server that ended without closing it is replaced.
    // Refusals are logged.
    bool listen(const QString& name = LocalMessaging::serverName());
    void close();
    bool isListening() const;
    int clientCount() const { return int(m_buffers.size()); }
    void broadcast(const LocalMessaging::Frame& frame);

signals:
    void frameReceived(const LocalMessaging::Frame& frame);

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);
    void dropClient(QLocalSocket* socket);

    QLocalServer* m_server;
    // Connected clients with the bytes of their unfinished frame.
    QHash<QLocalSocket*, QByteArray> m_buffers;
};

// A companion's end: stays connected to the console, sends frames and receives the
// console's broadcasts.
class TLocalMessageClient : public QObject
{
    Q_OBJECT
public:
    explicit TLocalMessageClient(QObject* parent = nullptr);
    bool connectToServer(const QString& name = LocalMessaging::serverName(), int timeoutMs = 1000);
    bool isConnected() const;
    bool send(const LocalMessaging::Frame& frame);

signals:
    void frameReceived(const LocalMessaging::Frame& frame);
    void disconnected();

private:
    void onReadyRead();

    QLocalSocket* m_socket;
    QByteArray m_buffer;
};
