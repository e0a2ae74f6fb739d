/*
 * Starts a program with posix_spawnp under a chosen environment, working directory and output
 * routing, then follows it until it ends. When output is captured, a reader thread drains the pipe
 * into timestamped chunks under a mutex and signals a condition variable; read and readChunks wait
 * on that signal and take everything gathered so far. running reaps the child without blocking and
 * records how it ended, and kill, terminate and waitForFinished build on it. closeOutput joins the
 * reader and runs before each new start and on destruction. runProgram wraps all of this into one
 * run with a timeout.
 */
#include "ChildProcess.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The current process environment, the base that ChildEnvironment filters.
extern char** environ;

namespace kvtest
{

namespace
{

// The test's environment with the setup's changes, as NAME=value strings.
std::vector<QByteArray> ChildEnvironment(const ChildProcess::Setup& setup)
{
    std::vector<QByteArray> entries;
    // An inherited entry is dropped when its name is listed for unsetting or given a new value in
    // setEnvironment, with names compared as UTF-8 up to the first '='. For example, with LANG=C
    // to set, an inherited LANG=en is dropped and LANG=C is appended.
    const auto overridden = [&](const QByteArray& entry) {
        const QByteArray name = entry.left(entry.indexOf('='));
        for (const QString& unset : setup.unsetEnvironment)
            if (name == unset.toUtf8())
                return true;
        for (const QString& set : setup.setEnvironment)
            if (name == set.toUtf8().left(set.toUtf8().indexOf('=')))
                return true;
        return false;
    };
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray text(*entry);
        if (!overridden(text))
            entries.push_back(text);
    }
    for (const QString& set : setup.setEnvironment)
        entries.push_back(set.toUtf8());
    return entries;
}

// The pointers point into the QByteArrays, so the strings must outlive the array and stay
// unchanged. The closing null ends the list, as exec-style argv and envp need.
std::vector<char*> Pointers(std::vector<QByteArray>& strings)
{
    std::vector<char*> pointers;
    for (QByteArray& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcess::~ChildProcess()
{
    if (running()) {
        kill();
        waitForFinished(5000);
    }
    closeOutput();
}

bool ChildProcess::start(const QString& program, const QStringList& arguments)
{
    return start(program, arguments, Setup());
}

bool ChildProcess::start(const QString& program, const QStringList& arguments, const Setup& setup)
{
    // A child that still runs blocks a new start. Otherwise the earlier output is closed and the
    // outcome fields are reset.
    if (m_pid > 0 && running()) {
        std::fprintf(stderr, "%s: a child still runs\n", qPrintable(program));
        return false;
    }
    closeOutput();
    m_pid = -1;
    m_ended = m_exited = false;
    m_exitCode = -1;

    std::vector<QByteArray> argumentTexts{program.toUtf8()};
    for (const QString& argument : arguments)
        argumentTexts.push_back(argument.toUtf8());
    std::vector<QByteArray> environmentTexts = ChildEnvironment(setup);
    const std::vector<char*> argv = Pointers(argumentTexts);
    const std::vector<char*> envp = Pointers(environmentTexts);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeEnds[2] = {-1, -1};
    const QByteArray outputFile = setup.outputFile.toLocal8Bit();
    const QByteArray directory = setup.workingDirectory.toLocal8Bit();
    switch (setup.output) {
    case Output::Inherit:
        break;
    case Output::Capture:
        // O_CLOEXEC keeps both pipe ends out of the child except as the duplicated stdout, so the
        // read end reaches end of file once every holder of that stdout closes it.
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
            std::fprintf(stderr, "%s: no pipe: %s\n", qPrintable(program), std::strerror(errno));
            posix_spawn_file_actions_destroy(&actions);
            return false;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        break;
    case Output::File:
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        break;
    case Output::Discard:
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        break;
    }
    // discardErrors takes precedence over errorsWithOutput. The stderr dup2 comes after the stdout
    // action, so stderr follows wherever stdout was sent.
    if (setup.discardErrors)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    else if (setup.errorsWithOutput)
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (!directory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.constData());

    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0] and returns an error number instead of setting errno.
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed at once; while it stays open, the reader never sees end of
    // file.
    if (pipeEnds[1] >= 0)
        close(pipeEnds[1]);
    if (error != 0) {
        std::fprintf(stderr, "%s could not be started: %s\n", qPrintable(program),
                     std::strerror(error));
        if (pipeEnds[0] >= 0)
            close(pipeEnds[0]);
        return false;
    }
    m_pid = pid;
    if (pipeEnds[0] >= 0) {
        m_outputEnded = false;
        // The reader thread owns the read end and closes it when the output ends.
        m_reader = std::thread([this, fd = pipeEnds[0]] { readPipe(fd); });
    }
    return true;
}

void ChildProcess::reap(int options)
{
    if (m_pid <= 0 || m_ended)
        return;
    int status = 0;
    // ECHILD means no such child is left for this process, so it is marked ended with exitCode -1
    // and exitedNormally false.
    const pid_t done = waitpid(m_pid, &status, options);
    if (done == m_pid) {
        m_ended = true;
        m_exited = WIFEXITED(status);
        m_exitCode = m_exited ? WEXITSTATUS(status) : -1;
    } else if (done < 0 && errno == ECHILD) {
        m_ended = true; // reaped elsewhere: its outcome is unknown
    }
}

bool ChildProcess::running()
{
    reap(WNOHANG);
    return m_pid > 0 && !m_ended;
}

void ChildProcess::readPipe(int fd)
{
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A read interrupted by a signal is retried. End of file or any other error ends the
        // output.
        if (n < 0 && errno == EINTR)
            continue;
        std::lock_guard<std::mutex> guard(m_outputMutex);
        if (n <= 0) {
            m_outputEnded = true;
            m_outputCame.notify_all();
            break;
        }
        m_chunks.append({QByteArray(chunk, int(n)), QDateTime::currentMSecsSinceEpoch()});
        m_outputCame.notify_all();
    }
    close(fd);
}

QList<ChildProcess::Chunk> ChildProcess::readChunks(int waitMs, bool toEnd)
{
    std::unique_lock<std::mutex> lock(m_outputMutex);
    // Waits at most waitMs, until the output ends or, unless toEnd is set, any chunk has arrived.
    // It then takes every chunk gathered, which may be none after a timeout.
    m_outputCame.wait_for(lock, std::chrono::milliseconds(waitMs), [&] {
        return m_outputEnded || (!toEnd && !m_chunks.isEmpty());
    });
    QList<Chunk> chunks;
    chunks.swap(m_chunks);
    return chunks;
}

QByteArray ChildProcess::read(int waitMs, bool toEnd)
{
    QByteArray data;
    for (const Chunk& chunk : readChunks(waitMs, toEnd))
        data += chunk.Data;
    return data;
}

void ChildProcess::terminate()
{
    if (running())
        ::kill(m_pid, SIGTERM);
}

void ChildProcess::kill()
{
    if (running())
        ::kill(m_pid, SIGKILL);
}

bool ChildProcess::waitForFinished(int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    // Polls every 5 ms, because running only reaps with WNOHANG.
    while (running()) {
        if (waited.elapsed() >= timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ChildProcess::closeOutput()
{
    // The pipe ends with the child (and any child of its own that holds it).
    if (m_reader.joinable())
        m_reader.join();
    std::lock_guard<std::mutex> guard(m_outputMutex);
    m_chunks.clear();
    // Marking the output ended keeps later reads from waiting when no reader thread runs.
    m_outputEnded = true;
}

int runProgram(const QString& program, const QStringList& arguments, QByteArray* output,
               int timeoutMs, bool quiet, bool errorsWithOutput)
{
    ChildProcess child;
    ChildProcess::Setup setup;
    // Without an output buffer, stdout goes to /dev/null. stderr joins the captured output only
    // when a buffer exists.
    setup.output = output ? ChildProcess::Output::Capture : ChildProcess::Output::Discard;
    setup.discardErrors = quiet;
    setup.errorsWithOutput = errorsWithOutput && output;
    if (!child.start(program, arguments, setup))
        return -1;
    QElapsedTimer waited;
    waited.start();
    // Draining while waiting keeps the pipe from filling up and blocking the child.
    while (child.running() && waited.elapsed() < timeoutMs) {
        const QByteArray more = child.read(20);
        if (output)
            *output += more;
    }
    if (child.running()) {
        std::fprintf(stderr, "%s took longer than %d ms and was killed\n", qPrintable(program),
                     timeoutMs);
        child.kill();
        child.waitForFinished(5000);
        return -1;
    }
    if (output)
        *output += child.read(5000, true);
    // -1 stands for a failed start, a timeout, or an end by signal.
    return child.exitedNormally() ? child.exitCode() : -1;
}

} // namespace kvtest
