/*
 * Opens the help file and the maker's home page through the desktop's launcher. Help falls back to
 * the console's own viewer, and the home page to a message box naming the address.
 */
#include "HelpMenu.h"

#include "CommUtils.h"
#include "ConsoleLog.h"
#include "HelpViewer.h"
#include "MsgBox.h"

#include <QDesktopServices>
#include <QUrl>

const QString HomePageAddress;

void OpenHelpFile(QWidget* mainWindow)
{
    const QUrl help = QUrl::fromLocalFile(HelpFileName());
    if (QDesktopServices::openUrl(help))
        return;
    qCInfo(kvConsole) << "no launcher opened the help file; the console shows it itself";
    ShowHelpViewer(mainWindow, help);
}

void OpenHomePage(QWidget* mainWindow)
{
    if (HomePageAddress.isEmpty()) {
        ShowMessageBox(mainWindow, AppTitle, MsgIcon::Information,
                       QStringLiteral("本系统没有设置公司主页地址。"));
        return;
    }
    // fromUserInput accepts a bare host name and adds a scheme, so the address need not carry one.
    if (QDesktopServices::openUrl(QUrl::fromUserInput(HomePageAddress)))
        return;
    ShowMessageBox(mainWindow, AppTitle, MsgIcon::Information,
                   QStringLiteral("没有可以打开网页的浏览器。公司主页：%1").arg(HomePageAddress));
}

QString ScheduleFailureText()
{
    return QStringLiteral("不能启动定时引擎,请安装BDE数据库引擎!\n下载地址:") + SetupHelpAddress();
}
