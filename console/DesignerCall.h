#pragma once
// The console's side of the schedule designer (ID_SET_DESIGN and its toolbar button):
// refused during an all-call broadcast; otherwise libBrenmark.so is loaded from the
// program folder, its stExecuteDesign shown over the main window and the library
// left mapped. However the designer was left (OK or 取消: it writes every change at once),
// each player in timed mode whose events of today changed in the tables loads them again;
// a player whose day is unchanged plays on undisturbed. A missing library or export
// changes nothing and shows nothing.
#include "WindowHost.h"

// The library's file name in the program folder, and its export's signature.
inline constexpr const char* DesignerLibraryName = "libBrenmark.so";

// ID_SET_DESIGNClick. True when the designer ran and was left with OK.
bool RunDesigner(TWindowHost& host);
