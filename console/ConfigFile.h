#pragma once
// The configuration file ORVANTELISKA.ini in the configuration folder: the common
// settings (ParamInfo) and the players' settings.
#include <QString>

QString ConfigFileName();
// Fills ParamInfo and the players' settings; a missing file, section or key gives the
// defaults, and nothing is written.
void LoadParams();
// Writes the "Common" section and the players' settings; "DirWatch" and "Player…" are
// left as they are. A refused write raises EIniWriteError.
void SaveParams();
