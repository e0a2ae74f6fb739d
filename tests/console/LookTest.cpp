// Every window of the console in every shipped skin at 800 x 600: the main window's two
// pages, the settings dialog's pages, the player dialog, the About box, the splash and
// the help viewer. No caption is cut short and each fits the screen; with
// KV_SCREENSHOT_DIR set, each is saved there as a picture to be looked at.
#include "AboutUnit.h"
#include "ConsoleCore.h"
#include "ConsoleFixture.h"
#include "HelpViewer.h"
#include "LookCheck.h"
#include "MainUnit.h"
#include "Readout.h"
#include "SetCardUnit.h"
#include "SetParamsUnit.h"
#include "Skins.h"
#include "SplashUnit.h"

#include <QApplication>
#include <QFileInfo>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>

namespace
{
class ConsoleLook : public ConsoleFixture
{
protected:
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        ConsoleFixture::TearDown();
    }
    // Shows the window, checks it and saves its picture under skin-name.
    void look(QWidget* w, const QString& skin, const QString& name)
    {
        w->show();
        QApplication::processEvents();
        SCOPED_TRACE(qPrintable(skin + " " + name));
        EXPECT_TRUE(kvtest::clipped(w).isEmpty()) << qPrintable(kvtest::clipped(w).join(", "));
        EXPECT_LE(w->window()->width(), 800);
        EXPECT_LE(w->window()->height(), 600);
        kvtest::saveShot(w->window(), skin + "-" + name);
    }
    // Each page of a page control in turn.
    void lookAtPages(QTabWidget* pages, const QString& skin, const QString& name)
    {
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            look(pages->window(), skin, name + "-page" + QString::number(page));
        }
    }
};
} // namespace

TEST_F(ConsoleLook, EveryWindowFitsInEverySkin)
{
    const QStringList skins = kvtest::shippedSkins();
    ASSERT_EQ(skins.size(), 3) << "skins in " KV_BIN_DIR "/Skins";
    for (const QString& skinFile : skins) {
        const QString skin = QFileInfo(skinFile).completeBaseName();
        // As the console starts with it: the remembered skin, applied to the application.
        app->Settings.Params.SkinPath = skinFile;
        ASSERT_TRUE(ApplySkinFile(skinFile)) << qPrintable(skinFile);
        {
            TConsoleCore core(*app);
            TCardMainForm form(core);
            lookAtPages(form.findChild<QTabWidget*>("spSkinPageControl1"), skin, "main");
            // The clock and play positions paint their readings from kept glyphs (no text
            // shaped at every new second) in every skin.
            for (TReadout* readout : form.findChildren<TReadout*>()) {
                readout->setText(readout->text().isEmpty() ? "12:34:56" : readout->text());
                EXPECT_TRUE(readout->paintsFromGlyphs())
                    << qPrintable(skin + " " + readout->objectName() + " " + readout->text());
            }
        }
        {
            TSetParamsForm settings(app->Settings, app->Cards, nullptr);
            lookAtPages(settings.spSkinPageControl1, skin, "settings");
        }
        {
            TSetCardForm card(app->Cards.Names, nullptr);
            look(&card, skin, "player");
        }
        {
            TAboutForm about;
            look(&about, skin, "about");
        }
        {
            TSplashForm splash;
            look(&splash, skin, "splash");
        }
        QWidget owner;
        QTextBrowser* help =
            ShowHelpViewer(&owner, QUrl::fromLocalFile(KV_BIN_DIR "/Kelmarvoxen.htm"));
        ASSERT_TRUE(help);
        look(help->window(), skin, "help");
        help->window()->close();
    }
}
