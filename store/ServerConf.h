#pragma once
// The database server of an installation whose tables live on PostgreSQL: a libpq
// connection string kept in the data folder's server.conf. Without that file the
// programs use the SQLite files of the data folder. The file never holds a password
// (libpq finds one in ~/.pgpass or the service file).
#include <QString>

inline const QString ServerConfFile = QStringLiteral("server.conf");

// The connection string of dataDir/server.conf; empty when there is no such file.
// Raises EDatabaseError when the file exists but cannot be read or names no server.
// The file is read again only when it changed (another file, size or modification
// time), so that a setup run that rewrites it is seen at the next open. A file that
// another user may change (FileTrust.h; the installation's operators' group may) is
// refused with the reason, and logged.
QString ReadServerConnInfo(const QString& dataDir);
// A connection string fit for server.conf, checked once when made: readable, every
// value one that reaches the server whole (ServerConnectParts), and without a password
// (a given one is left out: libpq reads it from ~/.pgpass or the service file).
class TServerConnInfo
{
public:
    // Raises EDatabaseError with the reason when the text cannot be used.
    explicit TServerConnInfo(const QString& given);
    const QString& text() const { return m_text; }
    bool passwordLeftOut() const { return m_passwordLeftOut; }

private:
    QString m_text;
    bool m_passwordLeftOut = false;
};

// Writes dataDir/server.conf whole; raises when it cannot.
void WriteServerConf(const QString& dataDir, const TServerConnInfo& connInfo);

// The connection string without any secret (the keys "password" and "sslpassword", or
// the password of a URI's user part); hadPassword tells whether one was removed.
QString ConnInfoWithoutPassword(const QString& connInfo, bool* hadPassword = nullptr);
// Whether libpq, reading the text as a connection string, finds a password or an SSL
// key's password with a value in it.
bool ConnInfoHoldsSecret(const QString& connInfo);
// The connection string as key=value words (a URI's parts taken apart), the form that
// Qt's PostgreSQL driver passes on whole.
QString ConnInfoKeywords(const QString& connInfo);
// The connection string as key=value words with the store's time limits added where it
// sets none: connecting waits at most ServerConnectTimeoutS, and so does a statement on
// a connection whose host vanished without closing it (tcp_user_timeout); an idle
// connection's host is asked after (keepalives) ServerKeepaliveIdleS, then every
// ServerKeepaliveIntervalS, and given up after ServerKeepaliveCount silent asks.
QString ServerConnectionString(const QString& connInfo);
constexpr int ServerConnectTimeoutS = 2;
constexpr int ServerKeepaliveIdleS = 5;
constexpr int ServerKeepaliveIntervalS = 2;
constexpr int ServerKeepaliveCount = 2;
// A statement of the programs on the server waits at most this long in all, and for a
// lock (another client's open transaction) at most ServerLockTimeoutMs, unless the
// connection string's options set statement_timeout or lock_timeout.
constexpr int ServerStatementTimeoutMs = 5000;
constexpr int ServerLockTimeoutMs = 3000;
// A warning for a server on another computer reached without a check of its certificate
// (sslmode other than verify-full or verify-ca: libpq's default "prefer" lets someone on
// the network turn encryption off or pose as the server); empty otherwise.
QString ServerTransportWarning(const QString& connInfo);

// A connection string as Qt's PostgreSQL driver takes it. The driver hands its connect
// options to libpq with every ";" turned into a space, also inside a quoted value; the
// host, the database, the user and the password have setters of their own, whose values
// it quotes whole, so those go there and the rest (with the store's time limits) goes
// as the options.
struct TServerConnect {
    QString host;
    QString dbname;
    QString user;
    QString password;
    QString options;
    bool hostaddrGiven = false; // the host's address is given: no name is looked up
    QString serverOptions;      // the value of the setting "options" (the server's -c settings)
};
// Raises EDatabaseError naming the setting when a value of the options holds a ";",
// which would reach the server changed.
TServerConnect ServerConnectParts(const QString& connInfo);
// True when the text is a libpq connection string that can be read: key=value pairs
// (values bare or in single quotes) or a postgres:// or postgresql:// URI.
bool ConnInfoReadable(const QString& connInfo);
