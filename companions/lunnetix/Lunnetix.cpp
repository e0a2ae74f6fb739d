// The desktop and start-key part of key blocking. Hiding the panel and the desktop and
// holding the start key need the display server's co-operation, which a desktop
// session does not give an ordinary program; the library says so in the log and
// leaves the desktop as it is.
#include <QLoggingCategory>

namespace
{
Q_LOGGING_CATEGORY(kvLunnetix, "kv.lunnetix")
}

extern "C" __attribute__((visibility("default"))) void LoadWinLogoLib()
{
    qCWarning(kvLunnetix) << "Hiding the desktop and the start key is not available on this "
                             "display server: the desktop stays as it is";
}

extern "C" __attribute__((visibility("default"))) void UnLoadWinLogoLib()
{
    qCInfo(kvLunnetix) << "Desktop blocking off";
}
