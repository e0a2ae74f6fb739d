#pragma once
// The console's main window as tests reach it: its controls by their object names, as
// the skins address them, and the run and stop items of its menus by their place.
#include <QAction>
#include <QMenu>
#include <QObject>
#include <gtest/gtest.h>

namespace kvtest
{
// The window's control of that name; the test fails when there is none.
template <typename T> T* control(const QObject& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromUtf8(name));
    EXPECT_TRUE(found) << "no control " << name;
    return found;
}

// A menu item (ID_SET_Lock, ID_ACT_LOGIN, …) by its object name.
inline QAction* action(const QObject& window, const char* name)
{
    return control<QAction>(window, name);
}

// Menu 0 (ID_ACT_PLAY, ID_ACT_STOP) or 1 (the toolbar's PopupMenuRun, PopupMenuStop):
// the item of player 1, player 2 or, at PlayerCount, of all players.
inline QAction* menuItem(const QObject& window, int menu, int item, bool run)
{
    const QList<QAction*> items =
        menu == 0 ? action(window, run ? "ID_ACT_PLAY" : "ID_ACT_STOP")->menu()->actions()
                  : control<QMenu>(window, run ? "PopupMenuRun" : "PopupMenuStop")->actions();
    EXPECT_LT(item, items.size());
    return items.value(item);
}
inline QAction* runItem(const QObject& window, int menu, int item)
{
    return menuItem(window, menu, item, true);
}
inline QAction* stopItem(const QObject& window, int menu, int item)
{
    return menuItem(window, menu, item, false);
}
} // namespace kvtest
