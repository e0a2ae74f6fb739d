#pragma once
// Programs that tests start (sound recorders, sound servers, the console itself), started
// with posix_spawn rather than QProcess: the thread sanitizer follows a spawn, whereas a
// QProcess start under this Qt hides the main thread's locks from it for the rest of
// the process and makes every later lock look like a race.
//
// A child is reaped by its owner: terminate() or kill(), then waitForFinished(). The
// destructor kills and reaps a child still running. The object is used from one thread;
// a captured output is read from the pipe as it comes by a thread of the object's own,
// so that a child that writes steadily (a recorder) never waits on a full pipe while the
// test is busy.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <sys/types.h>
#include <thread>

namespace kvtest
{

class ChildProcess
{
public:
    enum class Output {
        Inherit, // the test's own standard output
        Capture, // a pipe read through read()
        File,    // written to Setup::outputFile
        Discard, // /dev/null
    };
    struct Setup {
        Output output = Output::Inherit;
        QString outputFile;
        bool discardErrors = false;
        bool errorsWithOutput = false; // standard error goes where the output goes
        QString workingDirectory;
        // NAME=value entries set in the child's environment, on top of the test's own.
        QStringList setEnvironment;
        QStringList unsetEnvironment; // names
    };

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` (looked up in PATH unless it holds a slash). False, with the
    // reason on standard error, when it could not be started.
    bool start(const QString& program, const QStringList& arguments, const Setup& setup);
    bool start(const QString& program, const QStringList& arguments);
    pid_t pid() const { return m_pid; }
    // Started and not yet ended.
    bool running();
    // What came through the pipe at one time, and when (ms since the epoch).
    struct Chunk {
        QByteArray Data;
        qint64 ArrivedAt = 0;
    };
    // With Output::Capture: what the child has written since the last read, waiting at
    // most waitMs for something to arrive, or with `toEnd` for the pipe to close (the
    // child has ended).
    QByteArray read(int waitMs = 0, bool toEnd = false);
    QList<Chunk> readChunks(int waitMs = 0, bool toEnd = false);
    void terminate(); // SIGTERM
    void kill();      // SIGKILL
    // Waits at most timeoutMs for the child to end; true when it has ended.
    bool waitForFinished(int timeoutMs = 30000);
    // After the end: whether it ended by exit (not by a signal), and its exit code.
    bool exitedNormally() const { return m_exited; }
    int exitCode() const { return m_exitCode; }

private:
    void reap(int options);
    void closeOutput();
    void readPipe(int fd);

    pid_t m_pid = -1;
    std::thread m_reader;
    std::mutex m_outputMutex; // guards the two below
    std::condition_variable m_outputCame;
    QList<Chunk> m_chunks;
    bool m_outputEnded = true;
    bool m_ended = false;
    bool m_exited = false;
    int m_exitCode = -1;
};

// Runs a program to its end (at most timeoutMs, then it is killed) with its standard
// output captured into `output` when given, else discarded; errors reach the test's
// standard error unless `quiet`, or go into `output` with it with `errorsWithOutput`.
// Its exit code; -1 when it did not start, was killed or took too long.
int runProgram(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
               int timeoutMs = 60000, bool quiet = false, bool errorsWithOutput = false);

} // namespace kvtest
