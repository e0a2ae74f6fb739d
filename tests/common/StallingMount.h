#pragma once
// A FUSE mount of a folder by kv_stallfs (tests/stallfs), unmounted when the object goes:
// a read-only view of the folder's files whose names begin with "stall" stop answering
// reads part way, as on a network or USB mount that hangs. Its other files read as they
// are, and files put into the folder show through it at once without the kernel's change
// notices, as on a share changed from another machine.
#include "ChildProcess.h"

#include <QTemporaryDir>

namespace kvtest
{

class StallingMount
{
public:
    StallingMount(const QString& source, int stallAfterMs);
    ~StallingMount();
    StallingMount(const StallingMount&) = delete;
    StallingMount& operator=(const StallingMount&) = delete;

    // Whether the folder is mounted (the file seen through it) within a few seconds.
    bool mounted(const QString& name);
    QString folder() const { return m_point.path(); }
    QString path(const QString& name) const { return m_point.path() + "/" + name; }
    // What kv_stallfs told (each held read).
    QString told();

private:
    QTemporaryDir m_point;
    ChildProcess m_fs;
    QString m_output;
    bool m_started = false;
};

} // namespace kvtest
