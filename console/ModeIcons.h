#pragma once
// The pictures of a list entry's mode: 0 normal (play on), 1 cycle (repeat the entry),
// 2 breakpoint (stop after the entry). Shown in the lists' "图标" column and on the
// mode buttons.
#include "CommType.h"

#include <QIcon>

// The list views hold one set, drawn when first asked for.
class TModeIcons
{
public:
    // An empty icon for any other mode. Needs a QGuiApplication.
    QIcon Icon(int mode);

private:
    QIcon m_icons[EntryModeCount];
};
