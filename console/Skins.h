#pragma once
// The console's skins: the built-in default skin, the skin menu over the skin files in
// the program folder's Skins/, and the choice, applied to the whole application and
// remembered in the settings' SkinPath.
#include <QString>

class QAction;
class QMenu;
struct TConsoleSettings;

// ProgramDir() + "Skins/".
QString SkinsDir();
// The style sheet of the default skin compiled into the program, and its name.
QString BuiltInSkin();
extern const QString BuiltInSkinName;

// Loads a skin file and gives its style sheet to the application, so that every
// window, including dialogs opened later, follows it. An unreadable file leaves the
// look as it is and gives false.
bool ApplySkinFile(const QString& fileName);
// First display: applies the skin named by SkinPath when that file exists.
bool ApplyRememberedSkin(const TConsoleSettings& settings);

// Main window construction, for the menu ID_SET_SKINS: creates Skins/ and default.skn
// where they are missing, points SkinPath at default.skn (and saves) when its file is
// gone, then adds one radio item per skin file (showing the name the file gives its
// skin, else the file's name), the current skin checked.
void BuildSkinMenu(QMenu* menu, TConsoleSettings& settings);
// ID_SET_SKINSClick: loads, applies and remembers the item's skin. A file that has
// disappeared or cannot be read changes nothing, not even the checked item.
void SkinItemClick(QAction* item, TConsoleSettings& settings);
