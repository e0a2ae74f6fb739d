#pragma once
// The folders the programs work in: the program folder (data, skins, companions,
// libraries), its data folder, the user's configuration folder and the user's private
// runtime folder.
#include <QString>

// The folder of the running program, with a trailing slash; tests may point it elsewhere.
QString ProgramDir();
void SetProgramDir(const QString& dir);
// The schedule tables' folder: the program folder plus "data/".
QString DataDir();
// The help file in the program folder (a program started from the desktop does not run
// in its own folder, so it is never looked up in the current one), and the address of its section
// on setting up the data folder (shown where a table cannot be opened).
QString HelpFileName();
QString SetupHelpAddress();
// The configuration folder (configuration file, playlists, OemText.ini), with a
// trailing slash; created on first use.
QString ConfigDir();
// The user's private folder for the console's socket and lock, with a trailing slash:
// XDG_RUNTIME_DIR when it is set and a folder of the user's own; else
// $TMPDIR/kelmarvoxen-<uid> (TMPDIR defaulting to /tmp), made with mode 0700 and taken
// only when it is a real folder (not a link) of the user's that nobody else may enter;
// else "Kelmarvoxen/runtime" in the user's cache folder, checked the same way. Empty,
// with the cause logged, when none of them can be had.
QString RuntimeDir();
