#pragma once
// The folders the programs work in: the program folder (data, skins, companions,
// libraries), its data folder, the user's configuration folder and the user's private
// runtime folder.
#include <QString>

// The folder of the running program, with a trailing slash; tests may point it elsewhere.
QString ProgramDir();
void SetProgramDir(const QString& dir);
// The data folder (schedule and operator tables, server.conf), with a trailing slash.
// Beside the programs ("data/" in the program folder) when the program folder is a
// build or a portable folder: one this user may write and that does not lie in a system
// program tree (a path with "/usr/"). Otherwise the machine's shared data folder,
// "var/lib/kelmarvoxen/" under the root that holds that tree (/var/lib/kelmarvoxen/ for
// /usr/lib/kelmarvoxen/, and for any other installed folder), which the package makes
// for the operators' group. Every program of a folder finds the same one by this rule.
QString DataDir();
// The rule for a program folder (with a trailing slash) and whether this user may write it.
QString DataDirFor(const QString& programDir, bool programDirWritable);
// True when DataDir() is the machine's shared data folder, not one beside the programs.
bool DataDirShared();
// The system group whose members share the installed data folder (mode 2770).
inline constexpr char DataGroup[] = "kelmarvoxen";

// Whether this user can work in the data folder. A folder beside the programs counts as
// usable (a missing one is made by the setup); the shared one must exist and let this
// user read, write and enter it, which it does for the members of its group.
struct TDataDirAccess {
    enum TState { Usable, Missing, NotInGroup };
    TState state = Usable;
    QString dir;
    QString group; // the folder's group (NotInGroup)
    QString user;  // this user's name (NotInGroup)
};
TDataDirAccess CheckDataDir();
// The operator's text for a data folder this user cannot use (naming the group and what
// to do), empty when it is usable.
QString DataDirProblem();
// The help file in the program folder (a program started from the desktop does not run
// in its own folder, so it is never looked up in the current one), and the address of its section
// on setting up the data folder (shown where a table cannot be opened).
QString HelpFileName();
QString SetupHelpAddress();
// What the operator is told about tables that cannot be opened: why this user cannot use
// the data folder (DataDirProblem()) or else to run kelmarvoxen-setup, and where the help
// says more.
QString SetupAdvice();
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
