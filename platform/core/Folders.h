#pragma once
// The folders the programs work in: the program folder (data, skins, companions,
// libraries), its data folder, and the user's configuration folder.
#include <QString>

// The folder of the running program, with a trailing slash; tests may point it elsewhere.
QString ProgramDir();
void SetProgramDir(const QString& dir);
// The schedule tables' folder: the program folder plus "data/".
QString DataDir();
// The configuration folder (configuration file, playlists, OemText.ini), with a
// trailing slash; created on first use.
QString ConfigDir();
