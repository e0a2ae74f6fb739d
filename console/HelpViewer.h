#pragma once
// The console's own viewer of the help file, for a machine whose desktop has no launcher
// for it (a kiosk session, a bare window manager): a window with the help file in an HTML
// browser, its links inside the file followed. One viewer at a time; asking again
// brings it to the front at the place asked for.
class QUrl;
class QWidget;
class QTextBrowser;

// Shows the document (a local file, with or without an anchor) in the viewer; owner is
// the window the viewer belongs to. A file that is not there is said in the viewer.
QTextBrowser* ShowHelpViewer(QWidget* owner, const QUrl& document);
