#pragma once
// Who may read the data folder: the operator database holds the password hashes and
// server.conf decides where the programs sign in, so the folder and those files are
// the installing user's alone (folder 0700, files 0600), or shared with the
// installation's operators' group (folder 2770, so that new files take its group;
// files 0660).
#include <QString>
#include <QStringList>

#include <sys/types.h>

struct TDataFolderModes {
    mode_t folder;
    mode_t file;
};
// The modes for an installation with this operators' group (empty: owner-only).
TDataFolderModes DataFolderModes(const QString& group);

// The files of dataDir whose mode is kept: the databases, their journals and
// server.conf, those that exist.
QStringList DataFolderFiles(const QString& dataDir);

// Makes dataDir (its parents as needed) with the folder's mode from the start, unless
// it is there. Raises EDatabaseError when it cannot.
void MakeDataFolder(const QString& dataDir, const QString& group);

// Gives dataDir and its files their modes (and the group) where they differ, and checks
// that they hold (a file system without modes keeps none). One line per item that had
// to be mended, saying what it was. Raises EDatabaseError naming the file that cannot
// get its mode.
QStringList SetDataFolderModes(const QString& dataDir, const QString& group);
