// The backup tool of the console's Tools menu: the operator chooses a folder, the
// databases and the configuration folder are copied into a dated folder there, a
// progress window shows how far it has come, and a message tells how it ended.
#include "Backup.h"
#include "BackupLog.h"
#include "Folders.h"
#include "MsgBox.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QProgressDialog>


namespace
{
// Texts handed to the console are made on the heap (QString::fromUtf8, arg), never
// QStringLiteral: a literal's characters stay in this library, and the console may keep
// the text (a message's title) longer than a plug-in can count on being loaded.
QString title()
{
    return QString::fromUtf8("数据备份");
}

QString doingText(const QString& doing)
{
    if (doing.isEmpty())
        return QStringLiteral("备份完成");
    if (doing == QLatin1String("config"))
        return QStringLiteral("正在复制配置文件……");
    return QStringLiteral("正在备份数据库 %1 ……").arg(doing);
}
} // namespace

extern "C" Q_DECL_EXPORT const char* stGetMenuName()
{
    return "数据备份";
}

extern "C" Q_DECL_EXPORT void stExecute(QWidget* mainWindow)
{
    QFileDialog chooser(mainWindow, QStringLiteral("请选择备份存放的目录:"));
    chooser.setObjectName("BackupFolderDialog");
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    const QString destination = chooser.selectedFiles().constFirst();
    QProgressDialog progress(doingText(QStringLiteral("config")), QString(), 0, 100, mainWindow);
    progress.setObjectName("BackupProgress");
    progress.setWindowTitle(title());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setValue(0);
    // The console's timers go on meanwhile: the schedule keeps playing.
    const TBackupResult result =
        TakeBackup(destination, DataDir(), ConfigDir(), [&](int percent, const QString& doing) {
            progress.setLabelText(doingText(doing));
            progress.setValue(percent);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    progress.close();
    if (result.Ok) {
        ShowMessageBox(mainWindow, title(), MsgIcon::Information,
                       QStringLiteral("备份完成。\n备份存放在：%1").arg(result.Folder));
    } else if (result.Folder.isEmpty()) {
        ShowMessageBox(mainWindow, title(), MsgIcon::Warning,
                       QStringLiteral("备份失败：不能在 %1 中建立备份目录。").arg(destination));
    } else {
        ShowMessageBox(mainWindow, title(), MsgIcon::Warning,
                       QStringLiteral("备份未能全部完成，以下内容没有备份：\n%1\n\n其余文件存放在：%2")
                           .arg(result.Failures.join('\n'), result.Folder));
    }
}
