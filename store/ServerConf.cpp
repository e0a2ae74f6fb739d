#include "ServerConf.h"

#include "Database.h"
#include "FileTrust.h"
#include "StoreLog.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <libpq-fe.h>
#include <sys/stat.h>

namespace
{
// The settings that hold a secret: the password and the client key's passphrase.
bool isSecretKey(const QString& key)
{
    return key.compare("password", Qt::CaseInsensitive) == 0 ||
           key.compare("sslpassword", Qt::CaseInsensitive) == 0;
}

bool isUri(const QString& connInfo)
{
    return connInfo.startsWith("postgresql://") || connInfo.startsWith("postgres://");
}

struct TConnPair {
    QString key;
    QString text; // as written, quotes and escapes kept
};

// The key=value pairs of a connection string as written; false when it cannot be read.
bool splitPairs(const QString& s, QList<TConnPair>& pairs)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto skipSpace = [&] {
        while (i < n && s[i].isSpace())
            ++i;
    };
    for (;;) {
        skipSpace();
        if (i >= n)
            return true;
        const qsizetype keyStart = i;
        while (i < n && s[i] != '=' && !s[i].isSpace())
            ++i;
        TConnPair pair;
        pair.key = s.mid(keyStart, i - keyStart);
        skipSpace();
        if (pair.key.isEmpty() || i >= n || s[i] != '=')
            return false;
        ++i;
        skipSpace();
        const qsizetype valueStart = i;
        if (i < n && s[i] == '\'') {
            ++i;
            while (i < n && s[i] != '\'')
                i += s[i] == '\\' ? 2 : 1;
            if (i >= n)
                return false;
            ++i;
        } else {
            while (i < n && !s[i].isSpace())
                i += s[i] == '\\' ? 2 : 1;
        }
        pair.text = s.mid(valueStart, qMin(i, n) - valueStart);
        pairs.append(pair);
    }
}
} // namespace

// Whether libpq, reading the text as a connection string, finds a password or an SSL
// key's password with a value in it.
bool ConnInfoHoldsSecret(const QString& connInfo)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connInfo.toUtf8().constData(), &error);
    if (!options) {
        PQfreemem(error);
        return false;
    }
    bool found = false;
    for (const PQconninfoOption* o = options; o->keyword; ++o)
        if ((std::strcmp(o->keyword, "password") == 0 ||
             std::strcmp(o->keyword, "sslpassword") == 0) &&
            o->val && *o->val)
            found = true;
    PQconninfoFree(options);
    return found;
}

bool ConnInfoReadable(const QString& connInfo)
{
    if (connInfo.trimmed().isEmpty())
        return false;
    if (isUri(connInfo.trimmed()))
        return QUrl(connInfo.trimmed(), QUrl::StrictMode).isValid();
    QList<TConnPair> pairs;
    return splitPairs(connInfo, pairs);
}

QString ConnInfoWithoutPassword(const QString& connInfo, bool* hadPassword)
{
    bool removed = false;
    QString result;
    const QString trimmed = connInfo.trimmed();
    if (isUri(trimmed)) {
        QUrl url(trimmed, QUrl::StrictMode);
        // libpq knows no fragment: what QUrl would take for one ("#…?sslpassword=…") libpq
        // reads as the database name and the settings, so such a text is not given back.
        if (!url.isValid() || url.hasFragment()) {
            if (hadPassword)
                *hadPassword = trimmed.contains("password", Qt::CaseInsensitive);
            return QStringLiteral("(unreadable connection string)");
        }
        if (!url.password().isEmpty()) {
            url.setPassword(QString());
            removed = true;
        }
        // The query's items as written: a key may be spelt with %-escapes, which libpq
        // reads as the letters.
        QStringList kept;
        for (const QString& item : url.query(QUrl::FullyEncoded).split('&', Qt::SkipEmptyParts)) {
            if (isSecretKey(QUrl::fromPercentEncoding(item.section('=', 0, 0).toUtf8())))
                removed = true;
            else
                kept.append(item);
        }
        url.setQuery(kept.isEmpty() ? QString() : kept.join('&'), QUrl::TolerantMode);
        result = url.toString();
    } else {
        QList<TConnPair> pairs;
        if (!splitPairs(trimmed, pairs)) {
            // Not readable: nothing of it is given back, as a password may be in it.
            if (hadPassword)
                *hadPassword = trimmed.contains("password", Qt::CaseInsensitive);
            return QStringLiteral("(unreadable connection string)");
        }
        QStringList kept;
        for (const TConnPair& p : pairs) {
            if (isSecretKey(p.key))
                removed = true;
            else
                kept.append(p.key + "=" + p.text);
        }
        result = kept.join(' ');
    }
    // The last word is libpq's own reading: where it would still find a secret (a text
    // whose parts it reads otherwise than the steps above, '?' before a user's '@' say),
    // nothing of the text is given back.
    if (ConnInfoHoldsSecret(result)) {
        if (hadPassword)
            *hadPassword = true;
        return QStringLiteral("(unreadable connection string)");
    }
    if (hadPassword)
        *hadPassword = removed;
    return result;
}

QString ConnInfoKeywords(const QString& connInfo)
{
    const QString trimmed = connInfo.trimmed();
    if (!isUri(trimmed))
        return trimmed;
    const QUrl url(trimmed);
    auto quote = [](QString value) {
        value.replace('\\', "\\\\").replace('\'', "\\'");
        return "'" + value + "'";
    };
    QStringList words;
    if (!url.host().isEmpty())
        words.append("host=" + quote(url.host()));
    if (url.port() > 0)
        words.append("port=" + QString::number(url.port()));
    if (url.path().size() > 1)
        words.append("dbname=" + quote(url.path().mid(1)));
    if (!url.userName().isEmpty())
        words.append("user=" + quote(url.userName()));
    if (!url.password().isEmpty())
        words.append("password=" + quote(url.password()));
    for (const auto& item : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        words.append(item.first + "=" + quote(item.second));
    return words.join(' ');
}

namespace
{
// A value as libpq reads it: without its quotes, a backslash taking the next character
// as it is.
QString valueOf(const QString& text)
{
    const bool quoted = text.startsWith('\'');
    const qsizetype end = quoted ? text.size() - 1 : text.size();
    QString value;
    for (qsizetype i = quoted ? 1 : 0; i < end; ++i) {
        if (text[i] == '\\' && i + 1 < end)
            ++i;
        value += text[i];
    }
    return value;
}

bool hasKey(const QList<TConnPair>& pairs, const QString& key)
{
    return std::any_of(pairs.cbegin(), pairs.cend(),
                       [&](const TConnPair& p) { return p.key == key; });
}
} // namespace

QString ServerConnectionString(const QString& connInfo)
{
    QString words = ConnInfoKeywords(connInfo);
    QList<TConnPair> pairs;
    splitPairs(words, pairs);
    if (!hasKey(pairs, "connect_timeout"))
        words += QStringLiteral(" connect_timeout=%1").arg(ServerConnectTimeoutS);
    // A server host that vanishes without closing the connection would hold a
    // statement (and the main thread) until the system gives up, minutes later.
    if (!hasKey(pairs, "tcp_user_timeout"))
        words += QStringLiteral(" tcp_user_timeout=%1").arg(ServerConnectTimeoutS * 1000);
    // An idle connection (the schedule watch's between its checks) whose host vanished
    // is found within ServerKeepaliveIdleS + ServerKeepaliveCount * ServerKeepaliveIntervalS.
    if (!hasKey(pairs, "keepalives"))
        words += QStringLiteral(" keepalives=1");
    if (!hasKey(pairs, "keepalives_idle"))
        words += QStringLiteral(" keepalives_idle=%1").arg(ServerKeepaliveIdleS);
    if (!hasKey(pairs, "keepalives_interval"))
        words += QStringLiteral(" keepalives_interval=%1").arg(ServerKeepaliveIntervalS);
    if (!hasKey(pairs, "keepalives_count"))
        words += QStringLiteral(" keepalives_count=%1").arg(ServerKeepaliveCount);
    return words;
}

QString ServerTransportWarning(const QString& connInfo)
{
    QList<TConnPair> pairs;
    if (!splitPairs(ConnInfoKeywords(connInfo), pairs))
        return {};
    QString hosts, addresses, sslmode;
    for (const TConnPair& p : pairs) {
        if (p.key == QLatin1String("host"))
            hosts = valueOf(p.text);
        else if (p.key == QLatin1String("hostaddr"))
            addresses = valueOf(p.text);
        else if (p.key == QLatin1String("sslmode"))
            sslmode = valueOf(p.text);
    }
    if (sslmode == QLatin1String("verify-full") || sslmode == QLatin1String("verify-ca"))
        return {};
    const auto local = [](const QString& host) {
        const QString h = host.trimmed();
        return h.isEmpty() || h.startsWith('/') || h.startsWith('@') ||
               h == QLatin1String("localhost") || h.startsWith(QLatin1String("127.")) ||
               h == QLatin1String("::1");
    };
    QStringList remote;
    for (const QString& host : (hosts + ',' + addresses).split(','))
        if (!local(host))
            remote.append(host.trimmed());
    if (remote.isEmpty())
        return {};
    return QStringLiteral("the server %1 is not on this computer, and without sslmode=verify-full "
                          "(or verify-ca) the connection does not check the server's "
                          "certificate: someone on the network could pose as the server or "
                          "read the sign-in")
        .arg(remote.join(", "));
}

TServerConnect ServerConnectParts(const QString& connInfo)
{
    QList<TConnPair> pairs;
    if (!splitPairs(ServerConnectionString(connInfo), pairs))
        throw EDatabaseError("The connection string of the database server cannot be read");
    TServerConnect parts;
    const std::pair<const char*, QString*> setters[] = {
        {"host", &parts.host},
        {"dbname", &parts.dbname},
        {"user", &parts.user},
        {"password", &parts.password},
    };
    QStringList options;
    for (const TConnPair& p : pairs) {
        // A setting given twice counts with its last value, as in libpq.
        const auto setter =
            std::find_if(std::begin(setters), std::end(setters),
                         [&](const auto& s) { return p.key == QLatin1String(s.first); });
        if (setter != std::end(setters)) {
            *setter->second = valueOf(p.text);
            continue;
        }
        if (p.key == QLatin1String("hostaddr"))
            parts.hostaddrGiven = true;
        else if (p.key == QLatin1String("options"))
            parts.serverOptions = valueOf(p.text);
        if (p.text.contains(';') || p.key.contains(';'))
            throw EDatabaseError(
                "The setting " + p.key +
                " of the database server's connection string holds a \";\", which the "
                "connection cannot pass on (name such settings in a service file instead)");
        options.append(p.key + "=" + p.text);
    }
    parts.options = options.join(' ');
    return parts;
}

TServerConnInfo::TServerConnInfo(const QString& given)
{
    if (!ConnInfoReadable(given))
        throw EDatabaseError("The connection string cannot be read");
    m_text = ConnInfoWithoutPassword(given, &m_passwordLeftOut);
    ServerConnectParts(m_text); // raises for a value that cannot be passed on
}

namespace
{
// What a server.conf held when last read, by its path, with what tells a rewrite: the
// file's identity, size, modification and status-change times (a whole-file write makes
// a new file).
struct TReadConf {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{}; // the status too: a new mode or owner is checked again
    QString connInfo;

    bool sameFile(const struct stat& st) const
    {
        return device == st.st_dev && inode == st.st_ino && size == st.st_size &&
               modified.tv_sec == st.st_mtim.tv_sec && modified.tv_nsec == st.st_mtim.tv_nsec &&
               changed.tv_sec == st.st_ctim.tv_sec && changed.tv_nsec == st.st_ctim.tv_nsec;
    }
};

QMutex& readConfLock()
{
    static QMutex m;
    return m;
}

QHash<QString, TReadConf>& readConfs()
{
    static QHash<QString, TReadConf> r;
    return r;
}

QString readConf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw EDatabaseError("Cannot read " + path + ": " + file.errorString());
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    for (const QString& line : lines) {
        const QString text = line.trimmed();
        if (text.isEmpty() || text.startsWith('#'))
            continue;
        if (!ConnInfoReadable(text))
            throw EDatabaseError(path + " holds no readable connection string");
        return text;
    }
    throw EDatabaseError(path + " names no server");
}
} // namespace

QString ReadServerConnInfo(const QString& dataDir)
{
    // Asked at every open of a table, so read once and again only after a change.
    const QString path = QFileInfo(QDir(dataDir).filePath(ServerConfFile)).absoluteFilePath();
    struct stat st {
    };
    QMutexLocker lock(&readConfLock());
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        readConfs().remove(path);
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        throw EDatabaseError("Cannot read " + path + ": " +
                             QString::fromLocal8Bit(strerror(errno)));
    }
    const auto known = readConfs().constFind(path);
    if (known != readConfs().constEnd() && known->sameFile(st))
        return known->connInfo;
    readConfs().remove(path);
    // Whoever may write it decides where the programs sign in and what they play.
    if (const QString reason = UntrustedPathReason(path, OperatorsGroup()); !reason.isEmpty()) {
        qCWarning(kvStore).noquote()
            << "server.conf refused, another user may change it:" << reason;
        throw EDatabaseError(path + " is refused: another user may change it (" + reason + ")");
    }
    TReadConf conf;
    conf.connInfo = readConf(path); // raises: an unreadable file is read again next time
    conf.device = st.st_dev;
    conf.inode = st.st_ino;
    conf.size = st.st_size;
    conf.modified = st.st_mtim;
    conf.changed = st.st_ctim;
    readConfs().insert(path, conf);
    return conf.connInfo;
}

void WriteServerConf(const QString& dataDir, const TServerConnInfo& connInfo)
{
    if (!QDir().mkpath(dataDir))
        throw EDatabaseError("Cannot create the data folder " + dataDir);
    const QByteArray text =
        "# The database server that holds the schedule and the operators (a libpq\n"
        "# connection string; the password comes from ~/.pgpass or the service file).\n"
        "# Without this file the programs use the SQLite files of this folder.\n" +
        connInfo.text().toUtf8() + "\n";
    if (!WriteWholeFile(QDir(dataDir).filePath(ServerConfFile), text))
        throw EDatabaseError("Cannot write " + QDir(dataDir).filePath(ServerConfFile));
}
