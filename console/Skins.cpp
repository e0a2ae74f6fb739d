#include "Skins.h"

#include "CommUtils.h"
#include "ConfigFile.h"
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
void checkCurrentItem(const QList<QAction*>& items)
{
    for (QAction* item : items) {
        if (itemPath(item) == ParamInfo.SkinPath) {
            item->setChecked(true);
            return;
        }
    }
    const QString current = asciiUpper(skinName(ParamInfo.SkinPath));
    for (QAction* item : items) {
        if (asciiUpper(skinName(itemPath(item))) == current) {
            item->setChecked(true);
            return;
        }
    }
    for (QAction* item : items)
        item->setChecked(false);
}

// SaveParams reports a refused write; the operator sees it as any other failure.
void saveSettings(QWidget* owner)
{
    try {
        SaveParams();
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

bool ApplyRememberedSkin()
{
    if (ParamInfo.SkinPath.isEmpty() || !QFileInfo(ParamInfo.SkinPath).isFile())
        return false;
    return ApplySkinFile(ParamInfo.SkinPath);
}

void BuildSkinMenu(QMenu* menu)
{
    const QString folder = SkinsDir();
    QDir().mkpath(folder);
    if (!QFileInfo::exists(folder + DefaultSkinName))
        WriteSkinFile(folder + DefaultSkinName, BuiltInSkin(), BuiltInSkinName);

    if (ParamInfo.SkinPath.isEmpty() || !QFileInfo::exists(ParamInfo.SkinPath)) {
        ParamInfo.SkinPath = folder + DefaultSkinName;
        saveSettings(ownerOf(menu));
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
        QObject::connect(item, &QAction::triggered, item, [item] { SkinItemClick(item); });
    }
    checkCurrentItem(group->actions());
}

void SkinItemClick(QAction* item)
{
    const QString path = itemPath(item);
    if (!QFileInfo(path).isFile() || !ApplySkinFile(path)) {
        // The triggered item has already taken the check; give it back.
        if (QActionGroup* group = item->actionGroup())
            checkCurrentItem(group->actions());
        return;
    }
    ParamInfo.SkinPath = path;
    QMenu* menu = qobject_cast<QMenu*>(item->parent());
    saveSettings(ownerOf(menu));
    item->setChecked(true);
}
