/*
 * Builds, encodes and decodes frames, and runs the two socket ends. decode leaves any unfinished
 * tail in the caller's buffer, so the server keeps one buffer per client in m_buffers and the
 * client keeps one in m_buffer. The server checks each connection's user and the client count,
 * then emits frameReceived for each whole frame; a malformed or oversized frame drops the
 * connection.
 */
#include "LocalMessaging.h"

#include "CoreLog.h"
#include "Folders.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace LocalMessaging
{

QString serverName(const QString& windowClass)
{
    return RuntimeDir() + windowClass + QString::number(getuid());
}

QString instanceLockName()
{
    return serverName() + QStringLiteral(".lock");
}

QByteArray encode(const Frame& frame)
{
    // Example: a copy-data frame for the path "a" carries "a" plus NUL, so its count is 2 and
    // encode returns 14 bytes.
    QByteArray bytes(HeaderBytes, Qt::Uninitialized);
    qToLittleEndian<quint32>(frame.kind, bytes.data());
    qToLittleEndian<quint32>(frame.wParam, bytes.data() + 4);
    qToLittleEndian<quint32>(quint32(frame.data.size()), bytes.data() + 8);
    return bytes + frame.data;
}

bool isWellFormed(const Frame& frame)
{
    switch (frame.kind) {
    case KindProgramExit:
    case KindShowWindow:
        return frame.data.isEmpty();
    case KindCopyData:
        // Empty data fails too, having no final NUL.
        return frame.data.endsWith('\0');
    default:
        return false;
    }
}

bool decode(QByteArray& buffer, QList<Frame>& frames)
{
    // Example: in a 20-byte buffer whose first header counts 4, the first 16 bytes form one frame;
    // the 4 bytes left are shorter than a header, so the loop stops and they stay for the next
    // read.
    while (buffer.size() >= HeaderBytes) {
        const char* p = buffer.constData();
        const quint32 count = qFromLittleEndian<quint32>(p + 8);
        // Checked before waiting for the body, so a huge count closes the connection instead of
        // the buffer growing to hold it.
        if (count > MaxFrameBytes)
            return false;
        if (buffer.size() < HeaderBytes + qsizetype(count))
            break;
        Frame frame{qFromLittleEndian<quint32>(p), qFromLittleEndian<quint32>(p + 4),
                    buffer.mid(HeaderBytes, count)};
        buffer.remove(0, HeaderBytes + count);
        if (!isWellFormed(frame))
            return false;
        frames.append(std::move(frame));
    }
    return true;
}

Frame programExitFrame()
{
    return {KindProgramExit, 0, {}};
}

Frame showWindowFrame()
{
    return {KindShowWindow, 0, {}};
}

Frame copyDataFrame(uint16_t operation, uint16_t list, const QString& path)
{
    // Example: list 3 and operation 5 give wParam 0x00030005.
    return {KindCopyData, uint32_t(list) << 16 | operation, path.toUtf8() + '\0'};
}

QString copyDataPath(const Frame& frame)
{
    const qsizetype end = frame.data.indexOf('\0');
    return QString::fromUtf8(end < 0 ? frame.data : frame.data.left(end));
}

bool serverRunning(const QString& name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    // Only whether a connection is made within one second counts; the socket is destroyed on
    // return.
    return socket.waitForConnected(1000);
}

bool sendFrame(const Frame& frame, const QString& name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(1000))
        return false;
    const QByteArray bytes = encode(frame);
    if (socket.write(bytes) != bytes.size())
        return false;
    // write only queues the bytes, so this waits, up to one second per step, until all are sent
    // before disconnecting.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(1000))
            return false;
    }
    socket.disconnectFromServer();
    return true;
}

} // namespace LocalMessaging

using namespace LocalMessaging;

namespace
{
bool peerIsSameUser(const QLocalSocket* socket)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    // SO_PEERCRED gives the peer process's credentials; when they cannot be read, the peer counts
    // as another user.
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
}
} // namespace

TLocalMessageServer::TLocalMessageServer(QObject* parent)
    : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &TLocalMessageServer::onNewConnection);
}

TLocalMessageServer::~TLocalMessageServer()
{
    close();
}

bool TLocalMessageServer::listen(const QString& name)
{
    // A bare name would be made in the shared temporary folder, where another user
    // could have taken it first.
    if (!name.startsWith(u'/')) {
        qCWarning(kvCore) << "refused to listen on" << name << ": not in a private folder";
        return false;
    }
    // Checked first: with access options set, listening replaces an existing socket
    // file, even one that is served.
    if (serverRunning(name)) {
        qCWarning(kvCore) << "refused to listen on" << name << ": another server answers there";
        return false;
    }
    if (m_server->listen(name))
        return true;
    if (m_server->serverError() == QAbstractSocket::AddressInUseError) {
        // Nobody answers: the socket file is what a crashed console left behind.
        QLocalServer::removeServer(name);
        if (m_server->listen(name))
            return true;
    }
    qCWarning(kvCore) << "cannot listen on" << name << ":" << m_server->errorString();
    return false;
}

void TLocalMessageServer::close()
{
    // Copied first, because dropClient removes each socket from m_buffers during the loop.
    const auto sockets = m_buffers.keys();
    for (QLocalSocket* socket : sockets)
        dropClient(socket);
    m_server->close();
}

bool TLocalMessageServer::isListening() const
{
    return m_server->isListening();
}

void TLocalMessageServer::broadcast(const Frame& frame)
{
    const QByteArray bytes = encode(frame);
    for (auto it = m_buffers.cbegin(); it != m_buffers.cend(); ++it) {
        QLocalSocket* socket = it.key();
        // Sockets that are not connected are skipped, and write results are not checked, so one
        // failing client does not stop the others.
        if (socket->state() == QLocalSocket::ConnectedState) {
            socket->write(bytes);
            socket->flush();
        }
    }
}

void TLocalMessageServer::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(socket)) {
            qCWarning(kvCore) << "refused a connection from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (m_buffers.size() >= MaxClients) {
            qCWarning(kvCore) << "refused a connection:" << MaxClients
                              << "companions are connected already";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_buffers.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            if (m_buffers.remove(socket))
                socket->deleteLater();
        });
        // Bytes that arrived before readyRead was connected raise no signal, so they are read
        // here.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void TLocalMessageServer::onReadyRead(QLocalSocket* socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    // Worked on as a copy and stored back only when decode succeeds; on failure the client is
    // dropped, yet frames decoded before the bad one are still delivered below.
    QByteArray buffer = *it + socket->readAll();
    QList<Frame> frames;
    const bool ok = decode(buffer, frames);
    if (ok)
        *it = std::move(buffer);
    else
        dropClient(socket);
    // A receiver may run a nested event loop or end the server.
    QPointer<TLocalMessageServer> self(this);
    for (const Frame& frame : std::as_const(frames)) {
        emit frameReceived(frame);
        if (!self)
            return;
    }
}

void TLocalMessageServer::dropClient(QLocalSocket* socket)
{
    // A socket no longer in m_buffers was already dropped or removed on disconnect, so it is never
    // scheduled for deletion twice.
    if (!m_buffers.remove(socket))
        return;
    // Cuts this object's handlers first, so none of them run again for a socket already removed.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

TLocalMessageClient::TLocalMessageClient(QObject* parent)
    : QObject(parent), m_socket(new QLocalSocket(this))
{
    connect(m_socket, &QLocalSocket::readyRead, this, &TLocalMessageClient::onReadyRead);
    connect(m_socket, &QLocalSocket::disconnected, this, &TLocalMessageClient::disconnected);
}

bool TLocalMessageClient::connectToServer(const QString& name, int timeoutMs)
{
    // Drops bytes and any connection left from before, so they never join the new server's frames.
    m_buffer.clear();
    m_socket->abort();
    m_socket->connectToServer(name);
    return m_socket->waitForConnected(timeoutMs);
}

bool TLocalMessageClient::isConnected() const
{
    return m_socket->state() == QLocalSocket::ConnectedState;
}

bool TLocalMessageClient::send(const Frame& frame)
{
    if (!isConnected())
        return false;
    const QByteArray bytes = encode(frame);
    // A full write only queues the bytes; flush starts sending without waiting, unlike sendFrame.
    if (m_socket->write(bytes) != bytes.size())
        return false;
    m_socket->flush();
    return true;
}

void TLocalMessageClient::onReadyRead()
{
    m_buffer += m_socket->readAll();
    QList<Frame> frames;
    if (!decode(m_buffer, frames)) {
        m_buffer.clear();
        m_socket->abort();
    }
    QPointer<TLocalMessageClient> self(this);
    for (const Frame& frame : std::as_const(frames)) {
        emit frameReceived(frame);
        if (!self)
            return;
    }
}
