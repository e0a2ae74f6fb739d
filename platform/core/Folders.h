#pragma once
// The folders the programs work in: the program folder (data, skins, companions,
// libraries), its data folder, and the user's configuration folder.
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
