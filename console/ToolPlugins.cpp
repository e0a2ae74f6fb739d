/*
 * Finds the tool plug-ins, turns them into menu items and runs the one clicked. ScanToolPlugins
 * loads each "*.so" of the plug-in folder in name order and keeps only those that export
 * stGetMenuName. For each it records the caption, path and administrators-only flag, then calls
 * its stStartup. The constructor makes one action per kept item, with the item's index as its Tag.
 * ToolsClick reads that Tag back, checks rights, and resolves stExecute by path, so the order of
 * m_items must stay the order the Tags were given in.
 */
#include "ToolPlugins.h"

#include "CommUtils.h"
#include "ConsoleLog.h"
#include "FileTrust.h"
#include "Folders.h"
#include "ProgramLibrary.h"

#include <QAction>
#include <QDir>
#include <QLibrary>
#include <QMenu>

namespace
{
using TGetMenuName = const char* (*)();
using TStartup = void (*)();
using TExecute = void (*)(QWidget*);
using TAdministratorsOnly = int (*)();

// ToolsClick returns at once for an action carrying this Tag.
constexpr int ToolsMenuTag = 100;
} // namespace

QString ToolPluginsDir()
{
    return ProgramDir() + QStringLiteral("Feradyne/");
}

TToolPlugInsItems ScanToolPlugins()
{
    TToolPlugInsItems items;
    const QDir folder(ToolPluginsDir());
    // A missing folder gives an empty list, so the menu gets no tool items.
    if (!folder.exists())
        return items;
    // A folder another user may write could hold that user's code by any name.
    if (const QString reason = UntrustedPathReason(folder.path()); !reason.isEmpty()) {
        qCWarning(kvConsole).noquote() << "No tool plug-in is loaded from" << folder.path()
                                       << ": another user may change it:" << reason;
        return items;
    }
    // Hidden and system files are listed too; sorting by name fixes each item's index, and so its
    // Tag.
    const QStringList files = folder.entryList({"*.so"}, QDir::Files | QDir::Hidden | QDir::System,
                                               QDir::Name);
    for (const QString& name : files) {
        const QString path = folder.filePath(name);
        // Left loaded: its constructors have run, and may have left threads or objects.
        const std::unique_ptr<QLibrary> library =
            LoadProgramLibrary(path, QStringLiteral("tool plug-in"));
        // A library that fails to load comes back null and is skipped without ending the scan.
        if (!library)
            continue;
        if (auto menuName = reinterpret_cast<TGetMenuName>(library->resolve("stGetMenuName"))) {
            const char* caption = menuName();
            // A null caption becomes an empty one. A tool is administrators-only only when the
            // export exists and returns non-zero; without it the tool is for everyone.
            const auto administratorsOnly =
                reinterpret_cast<TAdministratorsOnly>(library->resolve("stAdministratorsOnly"));
            items.append({QString::fromUtf8(caption ? caption : ""), path,
                          administratorsOnly && administratorsOnly() != 0});
            // Called after the item is appended, once per library per scan.
            if (auto startup = reinterpret_cast<TStartup>(library->resolve("stStartup")))
                startup();
        } else {
            qCInfo(kvConsole) << path << "is not a tool plug-in: it has no stGetMenuName";
        }
    }
    return items;
}

TToolPlugins::TToolPlugins(QMenu* menu, QAction* tools, QWidget* mainWindow)
    : QObject(mainWindow), m_items(ScanToolPlugins()), m_mainWindow(mainWindow)
{
    setObjectName("ToolPlugins");
    for (int j = 0; j < m_items.size(); ++j) {
        // The index j becomes the Tag, so menu order and list order match.
        QAction* item = menu->addAction(m_items[j].MenuName);
        item->setProperty("Tag", j);
        // Shown once an administrator signs in (TSignIn::ApplyRights).
        item->setProperty(AdministratorsOnlyProperty, m_items[j].AdministratorsOnly);
        item->setVisible(!m_items[j].AdministratorsOnly);
        // The lambda captures the action itself, so the handler reads the Tag of the one clicked.
        connect(item, &QAction::triggered, this, [this, item] { ToolsClick(item); });
    }
    // Without plug-ins the menu's own action is the one clicked.
    if (m_items.isEmpty())
        connect(tools, &QAction::triggered, this, [this, tools] { ToolsClick(tools); });
}

void TToolPlugins::ToolsClick(QAction* item)
{
    const int tag = item->property("Tag").toInt();
    // After Clear, or with no items, size is 0 and every Tag fails here. An action with no Tag
    // property reads as 0, and 0 >= 0 returns.
    if (tag == ToolsMenuTag || tag < 0 || tag >= m_items.size())
        return;
    // An administrator here means a signed-in user whose Rights begins with '1'; the item's hidden
    // state alone does not stop a run.
    if (m_items[tag].AdministratorsOnly &&
        !(CurrentUser.SignedIn != 0 && CurrentUser.Rights[0] == '1')) {
        qCWarning(kvConsole) << "The tool" << m_items[tag].MenuName
                             << "is for administrators only; it is not run";
        return;
    }
    // The export is looked up by path at each click rather than kept from the scan; a missing
    // stExecute does nothing.
    if (auto execute = reinterpret_cast<TExecute>(ProgramLibraryExport(
            m_items[tag].LibraryPath, "stExecute", QStringLiteral("tool plug-in"))))
        execute(m_mainWindow);
}
