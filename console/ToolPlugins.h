#pragma once
// The Tools menu "工具(&T)" (ID_TOOLS, Tag 100), filled when the main window is built
// from the tool plug-ins in the program folder's Feradyne/: every library there that
// exports stGetMenuName gives one item, whose Tag is its place in the list. A plug-in
// is loaded as every library of the program folder (ProgramLibrary.h: checked, loaded
// in full, never unloaded); a Feradyne/ folder that another user may write is not
// scanned at all.
//
// The exports, all with C linkage:
//   const char* stGetMenuName();          the item's caption, UTF-8; required
//   void stStartup();                     called once at the scan; optional
//   void stExecute(QWidget* mainWindow);  runs the tool, modal over the console
//   int stAdministratorsOnly();           non-zero: the tool is shown to and run for
//                                         administrators only; optional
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
    bool AdministratorsOnly = false;
};
// The property of a tool's menu item that marks it as one for administrators only.
inline constexpr const char* AdministratorsOnlyProperty = "AdministratorsOnly";
using TToolPlugInsItems = QList<TToolPlugInsItem>;

// The plug-ins' folder: ProgramDir() + "Feradyne/".
QString ToolPluginsDir();
// Loads every "*.so" of the folder in name order and keeps those with stGetMenuName
// (calling their stStartup).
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
    // plug-in (it stays loaded) and calls its stExecute with the main window, unless the
    // tool is for administrators only and the signed-in operator is none.
    void ToolsClick(QAction* item);
    // Closing: the list is emptied.
    void Clear() { m_items.clear(); }

private:
    TToolPlugInsItems m_items;
    QWidget* m_mainWindow;
};
