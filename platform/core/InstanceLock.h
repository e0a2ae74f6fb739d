#pragma once
// One running program per user: an exclusive lock on a file in the user's private runtime
// folder, held by an open file for the life of the object. The system frees it when the
// holder ends, however it ends, so a lock left behind by a crash is never stale and two
// programs started at the same moment can never both hold it.
#include <QString>

class TInstanceLock
{
public:
    enum TResult { Taken, HeldElsewhere, Failed };

    explicit TInstanceLock(const QString& fileName);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Takes the lock without waiting. Failed (with the cause logged) when the file cannot be
    // opened or locked for another reason than another holder.
    TResult TryLock();

private:
    QString m_fileName;
    int m_fd = -1;
};
