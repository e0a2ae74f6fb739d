#pragma once
// Turns the termination signals a session sends at log-out or shutdown (SIGTERM,
// SIGINT, SIGHUP) into a Qt signal on the main thread, so that a program can end the way
// it ends when its user closes it, instead of dying in the middle of a write.
#include <QObject>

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
    QSocketNotifier* m_notifier = nullptr;
};
