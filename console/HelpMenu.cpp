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
