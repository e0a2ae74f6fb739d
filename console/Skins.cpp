#include "Skins.h"

#include "CommUtils.h"
#include "ConfigFile.h"
#include "ConsoleApp.h"
#include "KvError.h"
#include "MsgBox.h"
#include "SkinFile.h"

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

// The resources of a static library are registered by hand, outside any namespace.
static void initSkinResources()
{
    Q_INIT_RESOURCE(skins);
}

namespace
{
const QString DefaultSkinName = QStringLiteral("default.skn");

// Skin names are compared without regard to the case of the letters A to Z only.
QString asciiUpper(QString text)
{
    for (QChar& c : text)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return text;
}

// The name an item shows: the file name without its last extension.
QString skinName(const QString& fileName)
{
    return QFileInfo(fileName).completeBaseName();
}

// What the menu shows for a skin file: the name the file gives its skin, else (a file
// written before names were kept, or one that cannot be read) its file name.
QString shownName(const QFileInfo& file)
{
    QString sheet;
    QString name;
    if (ReadSkinFile(file.filePath(), sheet, &name) && !name.trimmed().isEmpty())
        return name;
    return skinName(file.fileName());
}

QString itemPath(const QAction* item)
{
    return item->data().toString();
}

// Checks the item of the remembered skin: its very file when listed, otherwise the
// first item of the same name.
void checkCurrentItem(const QList<QAction*>& items, const QString& skinPath)
{
    for (QAction* item : items) {
        if (itemPath(item) == skinPath) {
            item->setChecked(true);
            return;
        }
    }
    const QString current = asciiUpper(skinName(skinPath));
    for (QAction* item : items) {
        if (asciiUpper(skinName(itemPath(item))) == current) {
            item->setChecked(true);
            return;
        }
    }
    for (QAction* item : items)
        item->setChecked(false);
}

// A refused write is reported; the operator sees it as any other failure.
void saveSettings(const TConsoleSettings& settings, QWidget* owner)
{
    try {
        settings.Save();
    } catch (const EKvError& e) {
        ShowMessageBox(owner, AppTitle, MsgIcon::Warning, e.message());
    }
}

// The window a menu belongs to: menus are windows of their own, so look past them.
QWidget* ownerOf(QMenu* menu)
{
    QWidget* widget = menu;
    while (qobject_cast<QMenu*>(widget))
        widget = widget->parentWidget();
    return widget ? widget->window() : nullptr;
}
} // namespace

const QString BuiltInSkinName = QStringLiteral("默认");

QString SkinsDir()
{
    return ProgramDir() + "Skins/";
}

QString BuiltInSkin()
{
    initSkinResources();
    QFile file(":/skins/default.qss");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool ApplySkinFile(const QString& fileName)
{
    QString styleSheet;
    if (!ReadSkinFile(fileName, styleSheet))
        return false;
    qApp->setStyleSheet(styleSheet);
    return true;
}

bool ApplyRememberedSkin(const TConsoleSettings& settings)
{
    const QString& path = settings.Params.SkinPath;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    return ApplySkinFile(path);
}

void BuildSkinMenu(QMenu* menu, TConsoleSettings& settings)
{
    QString& skinPath = settings.Params.SkinPath;
    const QString folder = SkinsDir();
    QDir().mkpath(folder);
    if (!QFileInfo::exists(folder + DefaultSkinName))
        WriteSkinFile(folder + DefaultSkinName, BuiltInSkin(), BuiltInSkinName);

    if (skinPath.isEmpty() || !QFileInfo::exists(skinPath)) {
        skinPath = folder + DefaultSkinName;
        saveSettings(settings, ownerOf(menu));
    }

    // The file system gives no useful order; the operator finds the skins by name.
    const QFileInfoList files = QDir(folder, "*.skn", QDir::Name | QDir::IgnoreCase,
                                     QDir::Files | QDir::Hidden | QDir::System)
                                    .entryInfoList();
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const QFileInfo& file : files) {
        QAction* item = menu->addAction(shownName(file).replace('&', "&&"));
        item->setCheckable(true);
        item->setData(file.filePath());
        group->addAction(item);
        QObject::connect(item, &QAction::triggered, item,
                         [item, &settings] { SkinItemClick(item, settings); });
    }
    checkCurrentItem(group->actions(), skinPath);
}

void SkinItemClick(QAction* item, TConsoleSettings& settings)
{
    const QString path = itemPath(item);
    if (!QFileInfo(path).isFile() || !ApplySkinFile(path)) {
        // The triggered item has already taken the check; give it back.
        if (QActionGroup* group = item->actionGroup())
            checkCurrentItem(group->actions(), settings.Params.SkinPath);
        return;
    }
    settings.Params.SkinPath = path;
    QMenu* menu = qobject_cast<QMenu*>(item->parent());
    saveSettings(settings, ownerOf(menu));
    item->setChecked(true);
}
