// The system hot-key hook. Holding the session's hot keys needs the display server's
// co-operation, which a desktop session does not give an ordinary program; the library
// says so in the log and leaves the keys alone.
#include <QLoggingCategory>

namespace
{
Q_LOGGING_CATEGORY(kvKavesh, "kv.kavesh")
}

extern "C" __attribute__((visibility("default"))) void InstallHook()
{
    qCWarning(kvKavesh) << "Key blocking is not available on this display server: "
                           "the system hot keys stay active";
}

extern "C" __attribute__((visibility("default"))) void UnInstallHook()
{
    qCInfo(kvKavesh) << "Key blocking off";
}
