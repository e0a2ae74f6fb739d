#pragma once
// Messages between the console and its companions on one machine, over a local socket
// reachable only by the same user. The server is named after the main window's class
// plus the user id; a second console that can connect to it ends at once.
//
// Frame: three 32-bit little-endian numbers (kind, wParam, byte count), then that many
// bytes. Kind 0x4A is the copy-data message (wParam low word: operation, high word:
// list; bytes: a UTF-8 path ending in NUL). Kind 1 is the program-exit message.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>

class QLocalServer;
class QLocalSocket;

namespace LocalMessaging {
constexpr uint32_t KindProgramExit = 1;
constexpr uint32_t KindCopyData = 0x4A;
// Frames with more bytes than this are dropped and their connection closed.
constexpr uint32_t MaxFrameBytes = 64 * 1024;

struct Frame {
    uint32_t kind = 0;
    uint32_t wParam = 0;
    QByteArray data;
};

QString serverName(const QString& windowClass = QStringLiteral("TCardMainForm"));
QByteArray encode(const Frame& frame);
// Takes every whole frame off the front of buffer. Returns false when the buffer holds
// a frame that can never be valid (too large); the caller then drops the connection.
bool decode(QByteArray& buffer, QList<Frame>& frames);

// True when a server of that name answers: another console is running.
bool serverRunning(const QString& name = serverName());
// Sends one frame to the named server and waits until it is written (tools, tests).
bool sendFrame(const Frame& frame, const QString& name = serverName());
} // namespace LocalMessaging

// The console's end: listens, delivers whole frames, and can send a frame to every
// connected client (the program-exit message).
class TLocalMessageServer : public QObject {
    Q_OBJECT
public:
    explicit TLocalMessageServer(QObject* parent = nullptr);
    ~TLocalMessageServer() override;
    bool listen(const QString& name = LocalMessaging::serverName());
    void broadcast(const LocalMessaging::Frame& frame);

signals:
    void frameReceived(const LocalMessaging::Frame& frame);

private:
    void onNewConnection();
    QLocalServer* m_server;
    QList<QLocalSocket*> m_clients;
};
