// The desktop part of key blocking: while loaded, the logo keys are grabbed on the X
// display's root window and the panels, docks and the desktop window (by their
// _NET_WM_WINDOW_TYPE) are hidden. The hidden windows are listed on the root window, so
// that switching blocking off shows them again even after a console that ended
// without doing so. Without an X display nothing changes, and the log says so.
#include "KeyBlockLog.h"
#include "XSession.h"

#include <QtGlobal>

namespace
{
// The root window's property listing what was hidden.
constexpr const char* HiddenList = "_KELMARVOXEN_HIDDEN";
const QStringList DesktopTypes = {QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK"),
                                  QStringLiteral("_NET_WM_WINDOW_TYPE_DESKTOP")};

std::unique_ptr<TXSession>& session()
{
    static std::unique_ptr<TXSession> held;
    return held;
}
} // namespace

extern "C" Q_DECL_EXPORT void LoadWinLogoLib()
{
    if (session())
        return;
    session() = TXSession::Open();
    if (!session()) {
        qCWarning(kvKeyBlock) << "desktop not hidden, logo keys not blocked: no X display";
        return;
    }
    for (const char* key : {"Super_L", "Super_R"})
        session()->GrabKey(key, {QStringLiteral("Any")});
    const QList<unsigned long> windows = session()->WindowsOfType(DesktopTypes);
    session()->HideWindows(windows, HiddenList);
    qCInfo(kvKeyBlock) << "desktop hidden:" << windows.size() << "panel and desktop windows";
}

extern "C" Q_DECL_EXPORT void UnLoadWinLogoLib()
{
    // Not loaded in this run: a connection just to show what an earlier run hid.
    std::unique_ptr<TXSession> own = session() ? std::move(session()) : TXSession::Open();
    if (!own)
        return;
    own->ShowHiddenWindows(HiddenList);
    own.reset();
}
