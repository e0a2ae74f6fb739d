#pragma once
// Turns the termination signals a session sends at log-out or shutdown (SIGTERM,
// SIGINT, SIGHUP) into a Qt signal on the main thread, so that a program can end the way
// it ends when its user closes it, instead of dying in the middle of a write.
#include <QObject>
#include <atomic>

class QSocketNotifier;

class TTerminationWatch : public QObject
{
    Q_OBJECT
public:
    // One watch per process; it takes over the three signals' handlers.
    explicit TTerminationWatch(QObject* parent = nullptr);
    ~TTerminationWatch() override;

signals:
    void terminationRequested(int signalNumber);

private:
    // Runs inside the signal: only async-signal-safe calls.
    static void onSignal(int number);

    // The pair of sockets: the handler writes the signal's number to the first, the
    // notifier reads it from the second.
    int m_pipe[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
    // The end the handler writes to: a signal handler has no object to reach, so the one
    // watch of the process leaves it here (-1 while there is none).
    static inline std::atomic<int> s_signalEnd{-1};
};
