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

// The operator database holds the password hashes: the tool is for administrators.
extern "C" Q_DECL_EXPORT int stAdministratorsOnly()
{
    return 1;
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
    // A folder on a disk that keeps no modes (a FAT stick) would let every user read the
    // password hashes: the operator chooses to leave them out or to make no backup.
    const auto withoutOperators = [&](const QString&) {
        return ShowMessageBox(
                   mainWindow, title(), MsgIcon::Question,
                   QString::fromUtf8("所选位置不能把备份设为仅本人可读（例如 FAT 格式的 U 盘），"
                                     "其他用户将能读取操作员的密码数据。\n\n"
                                     "是否不备份操作员数据库，只备份其余数据？\n"
                                     "选择“否”则不进行备份。"),
                   MsgButtons::YesNo) == MsgAnswer::Yes;
    };
    const TBackupResult result = TakeBackup(
        destination, DataDir(), ConfigDir(),
        [&](int percent, const QString& doing) {
            progress.setLabelText(doingText(doing));
            progress.setValue(percent);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        },
        withoutOperators);
    progress.close();
    const QString leftOut = result.OperatorsLeftOut
                                ? QString::fromUtf8("\n操作员数据库没有备份（该位置不能保密）。")
                                : QString();
    if (result.Ok) {
        ShowMessageBox(mainWindow, title(), MsgIcon::Information,
                       QStringLiteral("备份完成。\n备份存放在：%1").arg(result.Folder) + leftOut);
    } else if (result.Folder.isEmpty() && !result.NotPrivate.isEmpty()) {
        ShowMessageBox(mainWindow, title(), MsgIcon::Warning,
                       QStringLiteral("备份未进行：%1 中的备份目录不能设为仅本人可读（%2）。\n"
                                      "请选择其他位置。")
                           .arg(destination, result.NotPrivate));
    } else if (result.Folder.isEmpty()) {
        ShowMessageBox(mainWindow, title(), MsgIcon::Warning,
                       QStringLiteral("备份失败：不能在 %1 中建立备份目录。").arg(destination));
    } else {
        ShowMessageBox(
            mainWindow, title(), MsgIcon::Warning,
            QStringLiteral("备份未能全部完成，以下内容没有备份：\n%1\n\n其余文件存放在：%2")
                    .arg(result.Failures.join('\n'), result.Folder) +
                leftOut);
    }
}
