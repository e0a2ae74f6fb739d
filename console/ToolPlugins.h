#pragma once
// The Tools menu "工具(&T)" (ID_TOOLS, Tag 100), filled when the main window is built
// from the tool plug-ins in the program folder's Feradyne/: every library there that
// exports stGetMenuName gives one item, whose Tag is its place in the list. A plug-in
// is loaded only for the scan and for each use, and unloaded again.
//
// The exports, all with C linkage:
//   const char* stGetMenuName();          the item's caption, UTF-8; required
//   void stStartup();                     called once at the scan; optional
//   void stExecute(QWidget* mainWindow);  runs the tool, modal over the console
// A library that does not load or lacks an export is skipped without a message; each
// case is logged.
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QWidget;

struct TToolPlugInsItem {
    QString MenuName;
    QString LibraryPath;
};
using TToolPlugInsItems = QList<TToolPlugInsItem>;

// The plug-ins' folder: ProgramDir() + "Feradyne/".
QString ToolPluginsDir();
// Loads every "*.so" of the folder in name order, keeps those with stGetMenuName
// (calling their stStartup) and unloads each again.
TToolPlugInsItems ScanToolPlugins();

class TToolPlugins : public QObject
{
    Q_OBJECT
public:
    // Scans and fills the menu of the action tools (ID_TOOLS); the main window is
    // handed to the tools and owns this object.
    TToolPlugins(QMenu* menu, QAction* tools, QWidget* mainWindow);

    const TToolPlugInsItems& Items() const { return m_items; }
    // ID_TOOLSClick: Tag 100 (the menu itself) does nothing; another Tag loads that
    // plug-in (it stays loaded) and calls its stExecute with the main window.
    void ToolsClick(QAction* item);
    // Closing: the list is emptied.
    void Clear() { m_items.clear(); }

private:
    TToolPlugInsItems m_items;
    QWidget* m_mainWindow;
};
