#include "HelpMenu.h"

#include "CommUtils.h"

#include <QDesktopServices>
#include <QUrl>

const QString HomePageAddress;

void OpenHelpFile()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(HelpFileName()));
}

void OpenHomePage()
{
    if (HomePageAddress.isEmpty())
        return;
    QDesktopServices::openUrl(QUrl::fromUserInput(HomePageAddress));
}

QString ScheduleFailureText()
{
    return QStringLiteral("不能启动定时引擎,请安装BDE数据库引擎!\n下载地址:") + SetupHelpAddress();
}
