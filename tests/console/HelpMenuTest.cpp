/*
 * Tests the help menu's two commands, opening the help file and the home page, plus the console's
 * own help viewer and the shipped help file. The fixture routes file, http and https addresses to
 * a catcher that records each address instead of launching anything, and its teardown removes
 * those routes and clears the program folder. The viewer and file tests use no fixture. The viewer
 * test copies the shipped help file into a temporary program folder and checks that repeated calls
 * reuse one viewer window.
 */
#include "HelpMenu.h"
#include "CommUtils.h"
#include "TestSupport.h"

#include <QDesktopServices>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>
#include <gtest/gtest.h>

namespace
{

// The slot is looked up by its name "open" when the handler is registered, so it must stay a slot
// taking a QUrl. Q_OBJECT needs the moc output included at the end of the file.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class HelpMenu : public ::testing::Test
{
protected:
    // All three schemes are caught so that neither a local file nor a web address reaches a real
    // launcher.
    void SetUp() override
    {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(scheme, &m_catcher, "open");
    }
    void TearDown() override
    {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(scheme);
        // Cleared so that later tests do not resolve paths under a temporary folder that has
        // already been deleted.
        SetProgramDir(QString());
    }
    UrlCatcher m_catcher;
};

TEST_F(HelpMenu, HelpFileIsOpenedFromTheProgramFolderNotTheCurrentFolder)
{
    QTemporaryDir program;
    SetProgramDir(program.path());
    OpenHelpFile(nullptr);
    ASSERT_EQ(m_catcher.opened.size(), 1);
    EXPECT_EQ(m_catcher.opened[0].toLocalFile(), program.path() + "/Kelmarvoxen.htm");
}

TEST_F(HelpMenu, AnEmptyHomePageAddressOpensNothingAndSaysSo)
{
    kvtest::MessageRecorder messages;
    // The test only means something while the built-in address is empty.
    ASSERT_TRUE(HomePageAddress.isEmpty());
    OpenHomePage(nullptr);
    EXPECT_TRUE(m_catcher.opened.isEmpty());
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0].text, "本系统没有设置公司主页地址。");
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Information);
}

// No launcher answers (the offscreen platform has none): the console shows the help
// file itself, and again in the same window.
TEST(HelpViewer, WithoutALauncherTheHelpOpensInTheConsolesOwnViewer)
{
    QTemporaryDir program;
    SetProgramDir(program.path());
    // HelpFileName() resolves under the program folder set just before, so the copy must follow
    // SetProgramDir.
    ASSERT_TRUE(QFile::copy(KV_SOURCE_DIR "/console/help/Kelmarvoxen.htm", HelpFileName()));
    QWidget main;
    OpenHelpFile(&main);
    auto* viewer = main.findChild<QTextBrowser*>("HelpViewer");
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(viewer->isWindow());
    EXPECT_EQ(viewer->windowTitle(), "帮助文件");
    EXPECT_EQ(viewer->source().toLocalFile(), HelpFileName());
    EXPECT_TRUE(viewer->toPlainText().contains("定时播放"));
    // A link inside the file moves within it.
    viewer->setSource(QUrl("#setup"));
    EXPECT_EQ(viewer->source().fragment(), "setup");

    OpenHelpFile(&main);
    // The second call reuses the existing viewer instead of adding another.
    EXPECT_EQ(main.findChildren<QTextBrowser*>().size(), 1);
    // A file that is not there is said in the viewer.
    QFile::remove(HelpFileName());
    OpenHelpFile(&main);
    EXPECT_TRUE(viewer->toPlainText().startsWith("找不到帮助文件"))
        << qPrintable(viewer->toPlainText());
    // This test has no fixture, so it resets the program folder itself.
    SetProgramDir(QString());
}

// Messages point the operator at the setup section by its anchor.
TEST(HelpFile, IsUtf8WithItsCharsetAndHasTheSetupSection)
{
    QFile file(KV_SOURCE_DIR "/console/help/Kelmarvoxen.htm");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Decoding and re-encoding returns the same bytes only when the file is valid UTF-8, because
    // invalid sequences come back as replacement characters.
    EXPECT_TRUE(QString::fromUtf8(bytes).toUtf8() == bytes);
    EXPECT_TRUE(bytes.contains("<meta charset=\"utf-8\">"));
    EXPECT_TRUE(bytes.contains("id=\"setup\""));
    EXPECT_TRUE(bytes.contains("kelmarvoxen-setup"));
}

} // namespace

#include "HelpMenuTest.moc"
