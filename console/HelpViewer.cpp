/*
 * Keeps at most one help window, builds a new one after the last has been closed, and loads the
 * requested document into it, or a notice naming the file when it is missing.
 */
#include "HelpViewer.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

namespace
{
QPointer<QTextBrowser>& viewer()
{
    // The QPointer turns null once the browser is deleted, which WA_DeleteOnClose does when it is
    // closed, so the next call builds a fresh one.
    static QPointer<QTextBrowser> shown;
    return shown;
}
} // namespace

QTextBrowser* ShowHelpViewer(QWidget* owner, const QUrl& document)
{
    QPointer<QTextBrowser>& browser = viewer();
    if (!browser) {
        browser = new QTextBrowser(owner);
        browser->setObjectName("HelpViewer");
        browser->setWindowFlags(Qt::Window);
        browser->setAttribute(Qt::WA_DeleteOnClose);
        browser->setWindowTitle(QStringLiteral("帮助文件"));
        browser->resize(760, 560);
        // Links out of the file go to the desktop, where there is one to take them.
        browser->setOpenExternalLinks(true);
    }
    const QString file = document.toLocalFile();
    if (QFileInfo(file).isFile())
        browser->setSource(document, QTextDocument::HtmlResource);
    else
        browser->setPlainText(QStringLiteral("找不到帮助文件：%1").arg(file));
    browser->show();
    browser->raise();
    browser->activateWindow();
    return browser;
}
