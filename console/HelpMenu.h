#pragma once
// The documents of the Help menu: the help file in the program folder and the maker's
// home page.
#include "Folders.h"

#include <QString>

class QWidget;

// The maker's home page. Nothing in this system fills it.
extern const QString HomePageAddress;

// ID_HELP_ChmClick: opens the help file with the desktop's viewer; where no launcher
// answers, in the console's own viewer (HelpViewer.h), owned by the main window.
void OpenHelpFile(QWidget* mainWindow);
// ID_HELP_SUBJECTClick: opens the home page with the desktop's browser. Where there is
// no address, or no launcher answers, a message says where it would go.
void OpenHomePage(QWidget* mainWindow);

// The text shown when the schedule tables cannot be read: it points to the help file's
// section on setting up the data folder.
QString ScheduleFailureText();
