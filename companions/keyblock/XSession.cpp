/*
 * Wraps one Xlib connection for key blocking. It opens the connection from DISPLAY and grabs keys
 * on the root window with every mix of Lock and Mod2 added. On destruction it lets every recorded
 * grab go. It also finds, hides and re-shows windows by their _NET_WM_WINDOW_TYPE. Each request
 * that can fail on the server runs under a TErrorTrap, which syncs and swaps in a recording error
 * handler. Hidden windows are listed in a root-window property, appended on hiding and read and
 * deleted on showing, so showing needs only that property's name.
 */
#include "XSession.h"

#include "KeyBlockLog.h"

#include <QSocketNotifier>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstdlib>

namespace
{
// Errors of the requests made while it lives are recorded, not fatal (Xlib's own
// handler ends the process).
class TErrorTrap
{
public:
    // The sync comes first so that errors of requests made before the trap still reach the
    // previous handler and are not counted here.
    explicit TErrorTrap(Display* display) : m_display(display)
    {
        XSync(m_display, False);
        s_error = 0;
        m_previous = XSetErrorHandler(trapError);
    }
    // Restores the handler even on an early return; after an explicit Finish this does nothing
    // more.
    ~TErrorTrap() { Finish(); }
    // The first error since the trap was set, 0 for none.
    int Finish()
    {
        // -1 marks a trap already finished. The sync makes the server report errors of the
        // requests sent so far before the handler is put back.
        if (m_previous != reinterpret_cast<XErrorHandler>(-1)) {
            XSync(m_display, False);
            XSetErrorHandler(m_previous);
            m_previous = reinterpret_cast<XErrorHandler>(-1);
        }
        return s_error;
    }

private:
    // Keeps only the first error code. Returning 0 lets Xlib carry on instead of ending the
    // process.
    static int trapError(Display*, XErrorEvent* event)
    {
        if (!s_error)
            s_error = event->error_code;
        return 0;
    }

    // Xlib's error handler is one for the process and carries no pointer of its own, so
    // the trap set last keeps the first error here; the main thread alone sets traps.
    static inline int s_error = 0;
    Display* m_display;
    // The handler in place before the trap, or -1 once it has been restored.
    XErrorHandler m_previous;
};

QString errorText(Display* display, int code)
{
    // Zeroed so the text is empty if Xlib writes nothing; longer texts are cut to 255 bytes.
    char text[256] = {};
    XGetErrorText(display, code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

// Builds the X modifier mask from names: {"Control", "Alt"} gives ControlMask | Mod1Mask. Unknown
// names are ignored, and "Any" sets `any` rather than a bit.
unsigned int modifierMask(const QStringList& names, bool& any)
{
    unsigned int mask = 0;
    any = false;
    for (const QString& name : names) {
        if (name == QLatin1String("Alt"))
            mask |= Mod1Mask;
        else if (name == QLatin1String("Control"))
            mask |= ControlMask;
        else if (name == QLatin1String("Shift"))
            mask |= ShiftMask;
        else if (name == QLatin1String("Super"))
            mask |= Mod4Mask;
        else if (name == QLatin1String("Any"))
            any = true;
    }
    return mask;
}

QList<Atom> windowTypes(Display* display, Window window, Atom property)
{
    QList<Atom> types;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Asks for at most 16 atoms from offset 0 without deleting the property. A property of another
    // type or format gives an empty list.
    if (XGetWindowProperty(display, window, property, 0, 16, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        if (type == XA_ATOM && format == 32) {
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i)
                types.append(atoms[i]);
        }
        XFree(data);
    }
    return types;
}

// Direct children only; a failed query gives an empty list.
QList<Window> children(Display* display, Window window)
{
    QList<Window> list;
    Window root = None;
    Window parent = None;
    Window* kids = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &kids, &count) && kids) {
        for (unsigned int i = 0; i < count; ++i)
            list.append(kids[i]);
        XFree(kids);
    }
    return list;
}
} // namespace

std::unique_ptr<TXSession> TXSession::Open()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        qCInfo(kvKeyBlock) << "no X display (DISPLAY is not set)";
        return nullptr;
    }
    // Opening is tried only once DISPLAY is set and not empty. Null is returned for an unset
    // DISPLAY or a connection that fails.
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        qCWarning(kvKeyBlock) << "cannot open the X display" << name;
        return nullptr;
    }
    if (std::getenv("WAYLAND_DISPLAY"))
        qCInfo(kvKeyBlock) << "a Wayland session: only its X programs are covered";
    return std::unique_ptr<TXSession>(new TXSession(display));
}

TXSession::TXSession(_XDisplay* display) : m_display(display)
{
    // The grabbed keys' presses come here; nobody needs them.
    m_events = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display),
                                                 QSocketNotifier::Read);
    // The notifier is owned by the session, so the lambda's `this` lives as long as the
    // connection.
    QObject::connect(m_events.get(), &QSocketNotifier::activated, [this] { DropEvents(); });
}

TXSession::~TXSession()
{
    // The notifier goes first so that it no longer watches the socket. The keys are released while
    // the connection is still open, and only then is it closed.
    m_events.reset();
    UngrabKeys();
    XCloseDisplay(m_display);
}

void TXSession::DropEvents()
{
    // XPending reads what the server sent; every queued event is taken and thrown away.
    while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
    }
}

// Returns false, with a log line, when the key name is unknown or the display has no keycode for
// it. On success the grabs are recorded for UngrabKeys.
bool TXSession::GrabKey(const char* key, const QStringList& modifiers)
{
    const KeySym symbol = XStringToKeysym(key);
    const unsigned int keycode = symbol == NoSymbol ? 0 : XKeysymToKeycode(m_display, symbol);
    if (!keycode) {
        qCInfo(kvKeyBlock) << "the display has no key" << key;
        return false;
    }
    bool any = false;
    const unsigned int mask = modifierMask(modifiers, any);
    QList<unsigned int> masks;
    // "Alt"+"Tab" gives four grabs: Mod1, Mod1|Lock, Mod1|Mod2 and Mod1|Lock|Mod2, so the key
    // stays caught whatever the lock keys' state. "Any" gives one AnyModifier grab.
    if (any)
        masks = {AnyModifier};
    else
        for (unsigned int locks : {0u, unsigned(LockMask), unsigned(Mod2Mask),
                                   unsigned(LockMask | Mod2Mask)})
            masks.append(mask | locks);
    const Window root = DefaultRootWindow(m_display);
    TErrorTrap trap(m_display);
    for (unsigned int m : masks)
        XGrabKey(m_display, int(keycode), m, root, True, GrabModeAsync, GrabModeAsync);
    if (const int error = trap.Finish()) {
        qCWarning(kvKeyBlock) << "key" << modifiers << key
                              << "not blocked, another program holds it:"
                              << errorText(m_display, error);
        // Some of the masks may have been grabbed before the error, so all are released under a
        // fresh trap that swallows errors for those never held.
        TErrorTrap undo(m_display);
        for (unsigned int m : masks)
            XUngrabKey(m_display, int(keycode), m, root);
        return false;
    }
    // Recorded only when every mask was grabbed, so UngrabKeys releases exactly what this session
    // holds.
    for (unsigned int m : masks)
        m_grabs.append({keycode, m});
    return true;
}

void TXSession::UngrabKeys()
{
    // Errors while releasing are only logged, and the list is cleared either way, so a second call
    // does nothing.
    if (m_grabs.isEmpty())
        return;
    const Window root = DefaultRootWindow(m_display);
    TErrorTrap trap(m_display);
    for (const TGrab& grab : m_grabs)
        XUngrabKey(m_display, int(grab.keycode), grab.modifiers, root);
    m_grabs.clear();
    if (const int error = trap.Finish())
        qCInfo(kvKeyBlock) << "letting go of the keys:" << errorText(m_display, error);
}

QList<unsigned long> TXSession::WindowsOfType(const QStringList& types)
{
    QList<unsigned long> found;
    // Atoms are only looked up, never created: an atom that does not exist yet cannot be on any
    // window, so the result is empty.
    const Atom property = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", True);
    if (property == None)
        return found;
    QList<Atom> wanted;
    for (const QString& type : types)
        if (const Atom atom = XInternAtom(m_display, type.toLatin1().constData(), True))
            wanted.append(atom);
    if (wanted.isEmpty())
        return found;
    // One trap covers the whole walk; IsMapped's own trap inside it restores this handler when
    // done.
    TErrorTrap trap(m_display); // windows may go away while they are looked at
    const Window root = DefaultRootWindow(m_display);
    const QList<Window> tops = children(m_display, root);
    QList<Window> candidates = tops;
    for (Window top : tops)
        candidates += children(m_display, top); // clients inside a window manager's frames
    for (Window window : candidates) {
        bool match = false;
        for (Atom type : windowTypes(m_display, window, property))
            match = match || wanted.contains(type);
        if (match && IsMapped(window))
            found.append(window);
    }
    return found;
}

void TXSession::HideWindows(const QList<unsigned long>& windows, const char* property)
{
    if (windows.isEmpty())
        return;
    // Created if missing, since this is the first write of the list.
    const Atom list = XInternAtom(m_display, property, False);
    const Window root = DefaultRootWindow(m_display);
    TErrorTrap trap(m_display);
    for (unsigned long window : windows) {
        // Xlib takes 32-bit property data as an array of long, hence the long copy of the id.
        const long id = long(window);
        XChangeProperty(m_display, root, list, XA_WINDOW, 32, PropModeAppend,
                        reinterpret_cast<const unsigned char*>(&id), 1);
        XUnmapWindow(m_display, window);
    }
    if (const int error = trap.Finish())
        qCInfo(kvKeyBlock) << "hiding windows:" << errorText(m_display, error);
}

void TXSession::ShowHiddenWindows(const char* property)
{
    const Atom list = XInternAtom(m_display, property, True);
    if (list == None)
        return;
    const Window root = DefaultRootWindow(m_display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    QList<Window> windows;
    // Up to 1024 ids are read, and the property is deleted on reading, so a second call finds
    // nothing to show.
    if (XGetWindowProperty(m_display, root, list, 0, 1024, True, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        if (type == XA_WINDOW && format == 32) {
            const auto* ids = reinterpret_cast<const long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                windows.append(Window(ids[i]));
        }
        XFree(data);
    }
    TErrorTrap trap(m_display); // a window gone meanwhile is skipped
    for (Window window : windows)
        XMapWindow(m_display, window);
    trap.Finish();
    if (!windows.isEmpty())
        qCInfo(kvKeyBlock) << windows.size() << "hidden windows shown again";
}

bool TXSession::IsMapped(unsigned long window)
{
    XWindowAttributes attributes;
    TErrorTrap trap(m_display);
    const bool read = XGetWindowAttributes(m_display, window, &attributes);
    // True only if the attributes were read without an error and the window is not IsUnmapped;
    // IsUnviewable counts as mapped.
    return !trap.Finish() && read && attributes.map_state != IsUnmapped;
}
