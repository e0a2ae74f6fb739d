#pragma once
// The addresses of a database server's host names, looked up within a time limit: libpq
// looks a name up before its connect_timeout starts, and a name server that does not
// answer would hold the caller (the console's main thread) for as long as the system's
// resolver tries.
#include <QString>
#include <QStringList>

struct THostAddresses {
    QString hosts;        // the host list without the names that could not be looked up
    QString addresses;    // the matching hostaddr list; empty when no host is a name
    QStringList failures; // the names left out, each with its reason
};

// For libpq's comma-separated host list, the matching hostaddr list: a name's first
// address, an empty entry for a socket folder or an address given as such (libpq then
// takes the host entry). A lookup not done within timeoutMs is left to finish on its
// own thread and its host left out; raises EServerUnavailable naming the hosts when no
// host is left.
THostAddresses HostAddresses(const QString& hosts, int timeoutMs);
