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
// time), so that a setup run that rewrites it is seen at the next open.
QString ReadServerConnInfo(const QString& dataDir);
// Writes dataDir/server.conf whole; raises when it cannot, or when the connection
// string holds a password.
void WriteServerConf(const QString& dataDir, const QString& connInfo);

// The connection string without any password (key "password", or the password of a
// URI's user part); hadPassword tells whether one was removed.
QString ConnInfoWithoutPassword(const QString& connInfo, bool* hadPassword = nullptr);
// The connection string as key=value words (a URI's parts taken apart), the form that
// Qt's PostgreSQL driver passes on whole.
QString ConnInfoKeywords(const QString& connInfo);
// The connection string as key=value words with the store's time limits added where it
// sets none: connecting waits at most ServerConnectTimeoutS, and so does a statement on
// a connection whose host vanished without closing it (tcp_user_timeout).
QString ServerConnectionString(const QString& connInfo);
constexpr int ServerConnectTimeoutS = 2;
// True when the text is a libpq connection string that can be read: key=value pairs
// (values bare or in single quotes) or a postgres:// or postgresql:// URI.
bool ConnInfoReadable(const QString& connInfo);
