#pragma once
// A connection of its own to the session's X display, for key blocking: key grabs on
// the root window (the keys' presses then come to this connection and go no further)
// and windows hidden and shown by their _NET_WM_WINDOW_TYPE. The grabs end with the
// connection. Errors the display server sends (a key another client holds, a window
// that went away) are caught and logged, never fatal. Main thread only: the
// connection's events are read and dropped from the main thread's event loop.
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

struct _XDisplay;
class QSocketNotifier;

class TXSession
{
public:
    // The display named by DISPLAY; null, logged, when there is none to open.
    static std::unique_ptr<TXSession> Open();
    ~TXSession();
    TXSession(const TXSession&) = delete;
    TXSession& operator=(const TXSession&) = delete;

    // Grabs the key (an X key symbol name: "Tab", "F4", "Super_L") with the modifiers
    // ("Alt", "Control", "Shift", "Super", or "Any") on the root window, with and
    // without Caps Lock and Num Lock. False, logged, when the display has no such key
    // or another client holds it.
    bool GrabKey(const char* key, const QStringList& modifiers);
    // Lets go of every key grabbed here.
    void UngrabKeys();

    // The mapped windows whose _NET_WM_WINDOW_TYPE is one of the types (atom names,
    // "_NET_WM_WINDOW_TYPE_DOCK"), among the root window's children and theirs.
    QList<unsigned long> WindowsOfType(const QStringList& types);
    // Unmaps the windows and adds them to the list kept on the root window under the
    // property name, which outlives this connection (and the program).
    void HideWindows(const QList<unsigned long>& windows, const char* property);
    // Maps the windows of that list that still exist, and removes the list.
    void ShowHiddenWindows(const char* property);
    // Whether a window is mapped now (tests).
    bool IsMapped(unsigned long window);

private:
    explicit TXSession(_XDisplay* display);
    void DropEvents();

    _XDisplay* m_display = nullptr;
    std::unique_ptr<QSocketNotifier> m_events;
    struct TGrab {
        unsigned int keycode;
        unsigned int modifiers;
    };
    QList<TGrab> m_grabs;
};
