#pragma once
// The documents of the Help menu: the help file in the program folder and the maker's
// home page.
#include "Folders.h"

#include <QString>

// The maker's home page. Nothing in this system fills it, so "公司主页" opens nothing.
extern const QString HomePageAddress;

// ID_HELP_ChmClick: opens the help file with the desktop's viewer. A missing file is
// left to the viewer; the console shows no message.
void OpenHelpFile();
// ID_HELP_SUBJECTClick: opens the home page when there is an address.
void OpenHomePage();

// The text shown when the schedule tables cannot be read: it points to the help file's
// section on setting up the data folder.
QString ScheduleFailureText();
