#pragma once
// Who may change a file the programs load code or settings from. A library, a plug-in
// or server.conf that another user may write could be replaced by that user's own, so
// such a file is refused before it is used, and the reason logged by the caller.
//
// A file counts as this user's own when it and every folder above it are owned by this
// user or root and no one else may write them: not writable by all, and writable by
// their group only when the group is the installation's operators' group, or this
// user's own private group (same name as the user, no other members). A folder with
// the sticky bit (as /tmp) may be writable by all: others cannot replace what is in it.
#include <QString>

// Empty when no other user may change path (followed through links) or any folder
// above it; else why not, naming the file or folder. trustedGroup is a group name whose
// members may write (the operators' group of a shared installation); empty for none.
QString UntrustedPathReason(const QString& path, const QString& trustedGroup = {});

// The installation's operators' group: DataGroup when the data folder is the machine's
// shared one (mode 2770, Folders.h), else none (empty). SetOperatorsGroup sets another
// (or none, empty) for this process: the setup's --group, tests; FollowDataFolderGroup
// goes back to the rule.
QString OperatorsGroup();
void SetOperatorsGroup(const QString& group);
void FollowDataFolderGroup();
