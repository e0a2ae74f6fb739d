/*
 * Starts kv_stallfs as a child process that mounts the source folder on a temporary mount point,
 * and undoes it in reverse order: a lazy unmount first, then the child is stopped; mounted() and
 * told() read that child's state and captured output.
 */
#include "StallingMount.h"

#include <QFileInfo>
#include <QTest>

namespace kvtest
{

StallingMount::StallingMount(const QString& source, int stallAfterMs)
{
    ChildProcess::Setup setup;
    setup.output = ChildProcess::Output::Capture;
    setup.errorsWithOutput = true;
    m_started =
        QFileInfo(KV_STALLFS).isExecutable() &&
        m_fs.start(KV_STALLFS, {source, m_point.path(), QString::number(stallAfterMs)}, setup);
}

StallingMount::~StallingMount()
{
    // The lazy unmount (-z) detaches the mount even while reads through it are still being held.
    if (m_started)
        runProgram("fusermount3", {"-u", "-z", m_point.path()}, nullptr, 10000, true);
    if (m_fs.running()) {
        m_fs.terminate();
        if (!m_fs.waitForFinished(5000))
            m_fs.kill();
    }
}

bool StallingMount::mounted(const QString& name)
{
    // The final running() check tells a file that showed apart from a child that exited early.
    return m_started &&
           QTest::qWaitFor([&] { return QFileInfo::exists(path(name)) || !m_fs.running(); },
                           5000) &&
           m_fs.running();
}

QString StallingMount::told()
{
    m_output += QString::fromUtf8(m_fs.read());
    return m_output;
}

} // namespace kvtest
