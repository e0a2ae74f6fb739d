/*
 * Installs handlers for SIGTERM, SIGINT and SIGHUP that write the signal number as one byte into a
 * socket pair. A QSocketNotifier on the other end reads the byte in the event loop and emits
 * terminationRequested. The static s_signalEnd is the handler's only way to reach the watch, so a
 * second watch leaves the signals alone. The destructor restores the default handlers before
 * closing the sockets.
 */
#include "Termination.h"

#include "CoreLog.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};
} // namespace

void TTerminationWatch::onSignal(int number)
{
    // errno is restored because the interrupted code may be about to read it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const auto written = ::write(s_signalEnd.load(), &byte, 1);
    errno = saved;
}

TTerminationWatch::TTerminationWatch(QObject* parent) : QObject(parent)
{
    const bool taken = s_signalEnd.load() >= 0;
    if (taken || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_pipe) != 0) {
        qCWarning(kvCore) << "termination signals are not watched:"
                          << (taken ? "a watch exists already" : std::strerror(errno));
        return;
    }
    s_signalEnd.store(m_pipe[0]);
    m_notifier = new QSocketNotifier(m_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        if (::read(m_pipe[1], &byte, 1) == 1)
            emit terminationRequested(byte);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls that the signal interrupts instead of failing them with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int number : Signals)
        sigaction(number, &action, nullptr);
}

TTerminationWatch::~TTerminationWatch()
{
    if (!m_notifier)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (int number : Signals)
        sigaction(number, &action, nullptr);
    delete m_notifier;
    // The handlers are already default here, so no signal can write to the ends about to close.
    s_signalEnd.store(-1);
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}
