// The key-blocking libraries on the test services' X display: the system hot keys and
// the logo keys held while blocking is on, the panels hidden and shown again, and
// nothing at all without a display.
#include "XSession.h"

#include <QLibrary>
#include <QScopeGuard>
#include <gtest/gtest.h>
// After every other header: Xlib defines None, Bool, Status as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{

using TExport = void (*)();

// Global because an Xlib error handler is a plain function with no user data; it is reset before
// each checked request.
int lastError = 0;
// Returning 0 records the error instead of leaving it to Xlib's default handler, which ends the
// process.
int recordError(Display*, XErrorEvent* event)
{
    lastError = event->error_code;
    return 0;
}

// Another program on the same display.
class TOtherClient
{
public:
    // Not copyable: the object owns its display connection, and a copy would close it twice in the
    // destructor.
    TOtherClient() = default;
    TOtherClient(const TOtherClient&) = delete;
    TOtherClient& operator=(const TOtherClient&) = delete;
    bool open(const QByteArray& name)
    {
        m_display = XOpenDisplay(name.constData());
        // False when XOpenDisplay returns null.
        return m_display;
    }
    ~TOtherClient()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Display* display() const { return m_display; }
    // Whether this program could take the key itself.
    bool canGrab(const char* key, unsigned int modifiers)
    {
        const int keycode = XKeysymToKeycode(m_display, XStringToKeysym(key));
        const Window root = DefaultRootWindow(m_display);
        // Sync first, so an error from an earlier request is not taken as this grab's.
        XSync(m_display, False);
        lastError = 0;
        XErrorHandler previous = XSetErrorHandler(recordError);
        XGrabKey(m_display, keycode, modifiers, root, True, GrabModeAsync, GrabModeAsync);
        // Sync so a BadAccess from the grab arrives before lastError is read; another client
        // holding the key is what makes the grab fail.
        XSync(m_display, False);
        const bool taken = lastError == 0;
        // Releases its own grab, so the check leaves the display as it found it.
        if (taken)
            XUngrabKey(m_display, keycode, modifiers, root);
        // The ungrab is synced while recordError is still set, so any error from it does not reach
        // the previous handler.
        XSync(m_display, False);
        XSetErrorHandler(previous);
        return taken;
    }
    // A mapped top-level window of the given _NET_WM_WINDOW_TYPE.
    Window window(const char* type)
    {
        const Window w = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 100,
                                             20, 0, 0, 0);
        const Atom property = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False);
        const Atom value = XInternAtom(m_display, type, False);
        // Format 32 with one item, as an atom-typed property holds one atom.
        XChangeProperty(m_display, w, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        XMapWindow(m_display, w);
        // Sync so the window exists and is mapped before a library looks for it.
        XSync(m_display, False);
        return w;
    }
    bool mapped(Window w)
    {
        XSync(m_display, False);
        XWindowAttributes attributes;
        // A failed XGetWindowAttributes returns 0 and counts as unmapped; IsUnviewable counts as
        // mapped.
        return XGetWindowAttributes(m_display, w, &attributes) &&
               attributes.map_state != IsUnmapped;
    }

private:
    Display* m_display = nullptr;
};

class KeyBlockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a test display the whole fixture is skipped, not failed.
        const QByteArray display = qgetenv("KV_XDISPLAY");
        if (display.isEmpty())
            GTEST_SKIP() << "no X display from the test services";
        // The libraries take their display from DISPLAY, so it is pointed at the test display and
        // restored in TearDown.
        m_oldDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", display);
        ASSERT_TRUE(other.open(display)) << "cannot open " << display.constData();
    }
    void TearDown() override
    {
        // qgetenv gives a null array when DISPLAY was unset, so this tells "unset" from "set to
        // empty" and restores whichever it was.
        if (!m_oldDisplay.isNull())
            qputenv("DISPLAY", m_oldDisplay);
        else
            qunsetenv("DISPLAY");
    }
    // Loads on first use. Failures are only recorded as expectations and give null, so each test
    // asserts the functions before calling them.
    static TExport resolve(QLibrary& library, const char* name)
    {
        if (!library.isLoaded()) {
            EXPECT_TRUE(library.load()) << qPrintable(library.errorString());
        }
        auto function = reinterpret_cast<TExport>(library.resolve(name));
        EXPECT_TRUE(function) << name;
        return function;
    }

    TOtherClient other;
    QLibrary kavesh{QStringLiteral(KV_BIN_DIR "/libKavesh.so")};
    QLibrary lunnetix{QStringLiteral(KV_BIN_DIR "/libLunnetix.so")};

private:
    QByteArray m_oldDisplay;
};

TEST_F(KeyBlockTest, SystemHotKeysAreHeldWhileInstalled)
{
    TExport install = resolve(kavesh, "InstallHook");
    TExport uninstall = resolve(kavesh, "UnInstallHook");
    ASSERT_TRUE(install && uninstall);
    // Alt+Tab must be free beforehand, or the refusals below would prove nothing about the
    // library.
    ASSERT_TRUE(other.canGrab("Tab", Mod1Mask));
    install();
    install(); // a second install holds nothing more and fails nothing
    const struct {
        const char* key;
        // Grabs match exact modifier sets, so the variants with LockMask and Mod2Mask check that a
        // key stays held with a lock modifier on.
        unsigned int modifiers;
    } keys[] = {{"Tab", Mod1Mask},
                {"Tab", Mod1Mask | LockMask},
                {"F4", Mod1Mask | Mod2Mask},
                {"Delete", ControlMask | Mod1Mask},
                {"Escape", ControlMask}};
    for (const auto& k : keys)
        EXPECT_FALSE(other.canGrab(k.key, k.modifiers)) << k.key << " " << k.modifiers;
    EXPECT_TRUE(other.canGrab("a", 0)) << "an ordinary key is not held";
    uninstall();
    for (const auto& k : keys)
        EXPECT_TRUE(other.canGrab(k.key, k.modifiers)) << k.key << " " << k.modifiers;
}

TEST_F(KeyBlockTest, AKeyAnotherProgramHoldsIsLeftToItAndTheRestBlocked)
{
    TExport install = resolve(kavesh, "InstallHook");
    TExport uninstall = resolve(kavesh, "UnInstallHook");
    ASSERT_TRUE(install && uninstall);
    // The window manager holds Alt+Tab: the display refuses it to anybody else, which
    // must not end the program.
    Display* wm = other.display();
    const int tab = XKeysymToKeycode(wm, XStringToKeysym("Tab"));
    XGrabKey(wm, tab, Mod1Mask, DefaultRootWindow(wm), True, GrabModeAsync, GrabModeAsync);
    XSync(wm, False);
    install();
    // `other` holds Alt+Tab itself and could grab it again, so a third client is needed to see
    // what is held.
    TOtherClient third;
    ASSERT_TRUE(third.open(qgetenv("DISPLAY")));
    // F4 is still blocked even though the library could not take Tab.
    EXPECT_FALSE(third.canGrab("F4", Mod1Mask));
    uninstall();
    EXPECT_TRUE(third.canGrab("F4", Mod1Mask));
    // After uninstall, Tab is still held by `other`: uninstall released only its own grabs.
    EXPECT_FALSE(third.canGrab("Tab", Mod1Mask)) << "the other program's grab was taken away";
    XUngrabKey(wm, tab, Mod1Mask, DefaultRootWindow(wm));
    XSync(wm, False);
}

TEST_F(KeyBlockTest, PanelsAndDesktopHiddenAndShownAgain)
{
    TExport load = resolve(lunnetix, "LoadWinLogoLib");
    TExport unload = resolve(lunnetix, "UnLoadWinLogoLib");
    ASSERT_TRUE(load && unload);
    const Window dock = other.window("_NET_WM_WINDOW_TYPE_DOCK");
    const Window desktop = other.window("_NET_WM_WINDOW_TYPE_DESKTOP");
    const Window normal = other.window("_NET_WM_WINDOW_TYPE_NORMAL");
    // Destroys the windows even when an ASSERT below returns early.
    const auto destroy = qScopeGuard([&] {
        for (Window w : {dock, desktop, normal})
            XDestroyWindow(other.display(), w);
        XSync(other.display(), False);
    });

    load();
    EXPECT_FALSE(other.mapped(dock));
    EXPECT_FALSE(other.mapped(desktop));
    EXPECT_TRUE(other.mapped(normal));
    EXPECT_FALSE(other.canGrab("Super_L", 0));
    unload();
    EXPECT_TRUE(other.mapped(dock));
    EXPECT_TRUE(other.mapped(desktop));
    EXPECT_TRUE(other.canGrab("Super_L", 0));

    // A run that ended with the panel hidden: the next switch-off shows it, though
    // this run never hid anything.
    {
        // A separate session marks the dock hidden under that property and closes at the end of
        // the block, before unload runs.
        auto earlier = TXSession::Open();
        ASSERT_TRUE(earlier);
        earlier->HideWindows({dock}, "_KELMARVOXEN_HIDDEN");
    }
    EXPECT_FALSE(other.mapped(dock));
    unload();
    EXPECT_TRUE(other.mapped(dock));
    EXPECT_TRUE(other.mapped(normal));
}

TEST_F(KeyBlockTest, WithoutADisplayNothingIsBlocked)
{
    // With DISPLAY unset there is no session, so install and load must do nothing and not fail.
    // `other` keeps its own connection and shows that no key was taken.
    qunsetenv("DISPLAY");
    EXPECT_EQ(TXSession::Open(), nullptr);
    TExport install = resolve(kavesh, "InstallHook");
    TExport uninstall = resolve(kavesh, "UnInstallHook");
    TExport load = resolve(lunnetix, "LoadWinLogoLib");
    TExport unload = resolve(lunnetix, "UnLoadWinLogoLib");
    ASSERT_TRUE(install && uninstall && load && unload);
    install();
    load();
    EXPECT_TRUE(other.canGrab("Tab", Mod1Mask));
    EXPECT_TRUE(other.canGrab("Super_L", 0));
    unload();
    uninstall();
}

} // namespace
