#include "ToolPlugins.h"

#include "ConsoleLog.h"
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
    const QStringList files = folder.entryList({"*.so"}, QDir::Files | QDir::Hidden | QDir::System,
                                               QDir::Name);
    for (const QString& name : files) {
        const QString path = folder.filePath(name);
        QLibrary library(path);
        if (!library.load()) {
            qCInfo(kvConsole) << "Tool plug-in not loaded:" << library.errorString();
            continue;
        }
        if (auto menuName = reinterpret_cast<TGetMenuName>(library.resolve("stGetMenuName"))) {
            const char* caption = menuName();
            items.append({QString::fromUtf8(caption ? caption : ""), path});
            if (auto startup = reinterpret_cast<TStartup>(library.resolve("stStartup")))
                startup();
        } else {
            qCInfo(kvConsole) << path << "is not a tool plug-in: it has no stGetMenuName";
        }
        library.unload();
    }
    return items;
}

TToolPlugins::TToolPlugins(QMenu* menu, QAction* tools, QWidget* mainWindow)
    : QObject(mainWindow), m_items(ScanToolPlugins()), m_mainWindow(mainWindow)
{
    setObjectName("ToolPlugins");
    for (int j = 0; j < m_items.size(); ++j) {
        QAction* item = menu->addAction(m_items[j].MenuName);
        item->setProperty("Tag", j);
        connect(item, &QAction::triggered, this, [this, item] { ToolsClick(item); });
    }
    // Without plug-ins the menu's own action is the one clicked.
    if (m_items.isEmpty())
        connect(tools, &QAction::triggered, this, [this, tools] { ToolsClick(tools); });
}

void TToolPlugins::ToolsClick(QAction* item)
{
    const int tag = item->property("Tag").toInt();
    if (tag == ToolsMenuTag || tag < 0 || tag >= m_items.size())
        return;
    if (auto execute = reinterpret_cast<TExecute>(ProgramLibraryExport(
            m_items[tag].LibraryPath, "stExecute", QStringLiteral("tool plug-in"))))
        execute(m_mainWindow);
}
