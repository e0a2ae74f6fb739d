#include "HelpMenu.h"
#include "CommUtils.h"

#include <QDesktopServices>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace
{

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
    void SetUp() override
    {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(scheme, &m_catcher, "open");
    }
    void TearDown() override
    {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(scheme);
        SetProgramDir(QString());
    }
    UrlCatcher m_catcher;
};

TEST_F(HelpMenu, HelpFileIsOpenedFromTheProgramFolderNotTheCurrentFolder)
{
    QTemporaryDir program;
    SetProgramDir(program.path());
    OpenHelpFile();
    ASSERT_EQ(m_catcher.opened.size(), 1);
    EXPECT_EQ(m_catcher.opened[0].toLocalFile(), program.path() + "/Kelmarvoxen.htm");
}

TEST_F(HelpMenu, EmptyHomePageAddressOpensNothing)
{
    ASSERT_TRUE(HomePageAddress.isEmpty());
    OpenHomePage();
    EXPECT_TRUE(m_catcher.opened.isEmpty());
}

// Messages point the operator at the setup section by its anchor.
TEST(HelpFile, IsUtf8WithItsCharsetAndHasTheSetupSection)
{
    QFile file(KV_SOURCE_DIR "/console/help/Kelmarvoxen.htm");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(QString::fromUtf8(bytes).toUtf8() == bytes);
    EXPECT_TRUE(bytes.contains("<meta charset=\"utf-8\">"));
    EXPECT_TRUE(bytes.contains("id=\"setup\""));
    EXPECT_TRUE(bytes.contains("kelmarvoxen-setup"));
}

} // namespace

#include "HelpMenuTest.moc"
