/*
 * Tests the about box from CreateAboutBox and ShowAboutBox: its fixed geometry and captions, the
 * lines of its text, and how OemText.ini in the application directory can replace that text. They
 * also cover the version and build-date label, and the main window's caption once the box is
 * closed. Each test runs inside a kvtest::TempConfigHome, so the OemText.ini file written for one
 * test is not seen by another.
 */
#include "AboutUnit.h"
#include "BuildInfo.h"
#include "CommUtils.h"
#include "TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStringEncoder>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{

// The designed text the tests expect: an empty line, AppTitle and another empty line, then the
// lines a freshly built TAboutForm holds in the caller's current configuration.
QStringList titledMakerLines()
{
    TAboutForm plain;
    return QStringList{QString(), AppTitle, QString()} + plain.Lines();
}

// ASSERT_TRUE in a void helper returns only from the helper. A test whose file could not be opened
// carries on without it.
void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(AboutBox, HasTheDesignedLayoutAndShowsTheTitleBeforeTheMakersDetails)
{
    kvtest::TempConfigHome config;
    QWidget main;
    const auto box = CreateAboutBox(&main);

    EXPECT_EQ(box->windowTitle(), "关于对话框");
    EXPECT_EQ(box->size(), QSize(288, 169));
    EXPECT_EQ(box->parentWidget(), &main);
    auto* memo = box->findChild<QTextEdit*>("spSkinMemoAbout");
    auto* button = box->findChild<QPushButton*>("spSkinButton1");
    ASSERT_TRUE(memo && button);
    EXPECT_EQ(memo->geometry(), QRect(0, 0, 288, 97));
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->document()->defaultTextOption().alignment(), Qt::AlignHCenter);
    EXPECT_EQ(button->text(), "确定");
    EXPECT_EQ(button->geometry(), QRect(89, 122, 110, 28));
    EXPECT_EQ(box->focusWidget(), button);

    const QStringList lines = box->Lines();
    // Eight lines: the three title lines plus five more, of which lines[4] is the home-page line.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines.mid(0, 3), (QStringList{QString(), AppTitle, QString()}));
    EXPECT_TRUE(lines[4].startsWith("主页："));
}

TEST(AboutBox, OemTextReplacesTheWholeTextWhenItHasLines)
{
    // The text is decoded in both UTF-8 with CRLF and GB18030 with LF. An empty file or a file
    // holding only a line break yields no lines, and then the titled designed text stays.
    const QStringList three = {"北方广播设备有限公司", "电话：010-00000000", "www.example.cn"};
    const struct {
        const char* what;
        QByteArray bytes;
        QStringList lines; // empty: the designed text stays
    } cases[] = {
        {"three lines", three.join("\r\n").toUtf8() + "\r\n", three},
        {"GB18030 from an older installation", QStringEncoder("GB18030")(three.join("\n")), three},
        {"empty file", {}, {}},
        {"a lone line break", "\r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh configuration home for each case, so the previous case's OemText.ini is gone.
        kvtest::TempConfigHome config;
        writeFile(config.appDir() + "OemText.ini", c.bytes);
        const auto box = CreateAboutBox(nullptr);
        EXPECT_EQ(box->Lines(), c.lines.isEmpty() ? titledMakerLines() : c.lines);
    }
}

TEST(AboutBox, ShowsTheVersionAndBuildDayWhateverOemTextSays)
{
    kvtest::TempConfigHome config;
    writeFile(config.appDir() + "OemText.ini", "安装单位的文字");
    const auto box = CreateAboutBox(nullptr);
    auto* version = box->findChild<QLabel*>("LabelVersion");
    ASSERT_TRUE(version);
    EXPECT_TRUE(BuildDate().isValid());
    EXPECT_LE(BuildDate(), QDate::currentDate());
    EXPECT_FALSE(ProgramVersion().isEmpty());
    // The version and the date are separated by a full-width space.
    EXPECT_EQ(version->text(),
              "版本：" + ProgramVersion() + "　构建日期：" + BuildDate().toString("yyyy-MM-dd"));
    // Between the text and the button.
    EXPECT_GE(version->geometry().top(), 97);
    // The memo covers y 0 to 97 and the button starts at y 122, so the label must fit between
    // them.
    EXPECT_LE(version->geometry().bottom(), 122);
}

TEST(AboutBox, ClosingTheBoxGivesTheMainWindowItsCaptionBack)
{
    kvtest::TempConfigHome config;
    QWidget main;
    main.setWindowTitle("用户登录");
    // ShowAboutBox blocks in the box's modal loop. A zero-delay timer runs inside that loop, finds
    // the box as the active modal widget and clicks its button to close it.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<TAboutForm*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        box->spSkinButton1->click();
    });
    ShowAboutBox(&main);
    // The window's earlier title is replaced by AppTitle, not restored, and no TAboutForm child is
    // left behind.
    EXPECT_EQ(main.windowTitle(), AppTitle);
    EXPECT_TRUE(main.findChildren<TAboutForm*>().isEmpty());
}

} // namespace
