/*
 * Turns each name in a comma-separated host list into its first numeric address, with every lookup
 * started at once on its own detached thread and all of them waited for against one shared
 * deadline. startLookup returns a shared TLookup that the thread fills under its mutex and signals
 * through the condition variable. HostAddresses then waits on the lookups in list order. Entries
 * that are not names pass through with an empty address, and names that fail or run out of time
 * are dropped and reported.
 */
#include "NameLookup.h"

#include "Database.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace
{
// The thread and the waiter each hold a shared_ptr to this record, so it lives as long as the
// later of the two; finished, address and error are touched only under lock.
struct TLookup {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    QString address;
    QString error;
};

// The host's first address, on a thread that may outlive the wait for it.
std::shared_ptr<TLookup> startLookup(const QString& host)
{
    auto lookup = std::make_shared<TLookup>();
    // The name is captured as UTF-8 bytes, so the thread never refers to the caller's QString
    // after this function returns.
    std::thread([lookup, name = host.toUtf8()] {
        addrinfo hints{};
        // Limiting the results to stream sockets keeps one address from coming back once per
        // socket type.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int rc = getaddrinfo(name.constData(), nullptr, &hints, &found);
        QString address, error;
        char text[NI_MAXHOST];
        if (rc != 0)
            error = QString::fromLocal8Bit(gai_strerror(rc));
        else if (getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0,
                             NI_NUMERICHOST) != 0)
            error = QStringLiteral("no address");
        else
            address = QString::fromLatin1(text);
        // found is set only when getaddrinfo succeeded; it is freed whichever branch ran.
        if (found)
            freeaddrinfo(found);
        // finished is set under the lock before notify_all, so a waiter testing it in its
        // predicate cannot miss the result; if the waiter already gave up, nobody reads it.
        std::lock_guard<std::mutex> guard(lookup->lock);
        lookup->address = address;
        lookup->error = error;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    return lookup;
}

bool isName(const QString& host)
{
    return !host.isEmpty() && !host.startsWith('/') && !host.startsWith('@') &&
           QHostAddress(host).isNull();
}
} // namespace

THostAddresses HostAddresses(const QString& hosts, int timeoutMs)
{
    // split keeps empty entries, so names, lookups and the two output lists stay aligned position
    // by position.
    const QStringList names = hosts.split(',');
    std::vector<std::shared_ptr<TLookup>> lookups;
    bool anyName = false;
    for (const QString& host : names) {
        const QString name = host.trimmed();
        anyName = anyName || isName(name);
        lookups.push_back(isName(name) ? startLookup(name) : nullptr);
    }
    if (!anyName)
        return {};
    // One deadline for the whole list: with timeoutMs 3000, a first lookup that takes 2000 ms
    // leaves the rest 1000 ms, and once it expires each wait only tests finished.
    const QDeadlineTimer deadline(timeoutMs);
    QStringList kept, addresses, failures;
    for (size_t i = 0; i < lookups.size(); ++i) {
        const QString name = names[int(i)].trimmed();
        if (!lookups[i]) {
            kept.append(name);
            addresses.append(QString());
            continue;
        }
        std::unique_lock<std::mutex> guard(lookups[i]->lock);
        lookups[i]->done.wait_for(guard, std::chrono::milliseconds(deadline.remainingTime()),
                                  [&] { return lookups[i]->finished; });
        if (!lookups[i]->finished) {
            failures.append(QStringLiteral("%1 (not found within %2 ms)").arg(name).arg(timeoutMs));
        } else if (!lookups[i]->error.isEmpty()) {
            failures.append(name + " (" + lookups[i]->error + ")");
        } else {
            kept.append(name);
            addresses.append(lookups[i]->address);
        }
    }
    // Entries without a lookup are always kept, so this raises only when every entry was a name
    // and each one failed.
    if (kept.isEmpty())
        throw EServerUnavailable("The database server's name cannot be looked up: " +
                                 failures.join(", "));
    return {kept.join(','), addresses.join(','), failures};
}
