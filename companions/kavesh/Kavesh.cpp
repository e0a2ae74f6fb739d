// The system hot keys of key blocking: while installed, the keys that switch, close or
// leave programs (Alt+Tab, Alt+F4, Ctrl+Alt+Delete, …) are grabbed on the X display's
// root window, so that their presses reach no other program. A key that the window
// manager holds itself cannot be taken and is logged. Without an X display nothing is
// blocked, and the log says so.
#include "KeyBlockLog.h"
#include "XSession.h"

#include <QtGlobal>
#include <iterator>

namespace
{
std::unique_ptr<TXSession>& session()
{
    static std::unique_ptr<TXSession> held;
    return held;
}

struct TSystemKey {
    const char* key;
    QStringList modifiers;
};

const TSystemKey SystemKeys[] = {
    {"Tab", {"Alt"}},         {"Tab", {"Alt", "Shift"}},       {"F4", {"Alt"}},
    {"F1", {"Alt"}},          {"F2", {"Alt"}},                 {"Escape", {"Alt"}},
    {"Escape", {"Control"}},  {"Delete", {"Control", "Alt"}},  {"BackSpace", {"Control", "Alt"}},
    {"t", {"Control", "Alt"}}, {"l", {"Super"}},               {"d", {"Super"}},
};
} // namespace

extern "C" Q_DECL_EXPORT void InstallHook()
{
    if (session())
        return;
    session() = TXSession::Open();
    if (!session()) {
        qCWarning(kvKeyBlock) << "system hot keys not blocked: no X display";
        return;
    }
    int held = 0;
    for (const TSystemKey& key : SystemKeys)
        held += session()->GrabKey(key.key, key.modifiers) ? 1 : 0;
    qCInfo(kvKeyBlock) << "system hot keys blocked:" << held << "of" << std::size(SystemKeys);
}

extern "C" Q_DECL_EXPORT void UnInstallHook()
{
    if (!session())
        return;
    session().reset();
    qCInfo(kvKeyBlock) << "system hot keys free again";
}
