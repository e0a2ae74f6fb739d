/*
 * Tests the skin menu and the remembered skin against a temporary program folder. BuildSkinMenu
 * lists the .skn files in the folder's Skins directory, writes the built-in skin as default.skn
 * when needed, checks the remembered skin and keeps the settings pointing at an existing file.
 * Triggering a menu item reads its file, applies the sheet to the whole application and saves the
 * path; ApplyRememberedSkin applies the saved path at first display. Unreadable or vanished files
 * leave the sheet, the check mark and the path unchanged. The last test loads each shipped style
 * sheet and fails on any stylesheet warning or missing resource image.
 */
#include "Skins.h"
#include "CommUtils.h"
#include "ConfigFile.h"
#include "ConsoleApp.h"
#include "SkinFile.h"
#include "TestSupport.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace
{

class Skins : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_program.isValid());
        // The program folder points at the temporary folder, so every Skins lookup happens there.
        SetProgramDir(m_program.path());
        // The application sheet is cleared before and after each test, so no skin carries over
        // between tests.
        qApp->setStyleSheet(QString());
    }
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        SetProgramDir(QString());
    }

    QString skinsDir() const { return m_program.path() + "/Skins/"; }
    void addSkin(const QString& name, const QString& sheet)
    {
        QDir().mkpath(skinsDir());
        ASSERT_TRUE(WriteSkinFile(skinsDir() + name, sheet));
    }
    static QStringList captions(const QMenu& menu)
    {
        QStringList list;
        for (const QAction* item : menu.actions())
            list << item->text();
        return list;
    }
    static QString checkedCaption(const QMenu& menu)
    {
        for (const QAction* item : menu.actions())
            if (item->isChecked())
                return item->text();
        return {};
    }
    static QAction* item(const QMenu& menu, const QString& caption)
    {
        for (QAction* action : menu.actions())
            if (action->text() == caption)
                return action;
        return nullptr;
    }
    static QString savedSkinPath()
    {
        // A fresh settings object is loaded, so the path returned is what was saved, not what the
        // in-memory settings hold.
        TConsoleSettings saved;
        saved.Load();
        return saved.Params.SkinPath;
    }

    QTemporaryDir m_program;
    kvtest::TempConfigHome m_config;
    // Records messages to the operator; the first-start test expects none.
    kvtest::MessageRecorder m_messages;
    TConsoleSettings settings;
};

TEST_F(Skins, FirstStartWithAnEmptyProgramFolderWritesAndRemembersTheDefaultSkin)
{
    QMenu menu;
    BuildSkinMenu(&menu, settings);

    const QString defaultSkin = skinsDir() + "default.skn";
    QString sheet;
    ASSERT_TRUE(ReadSkinFile(defaultSkin, sheet));
    EXPECT_FALSE(BuiltInSkin().isEmpty());
    EXPECT_EQ(sheet, BuiltInSkin());
    // The path to the written default skin is both kept in the settings and saved.
    EXPECT_EQ(settings.Params.SkinPath, defaultSkin);
    EXPECT_EQ(savedSkinPath(), defaultSkin);
    // The built-in skin's file carries its name.
    EXPECT_EQ(captions(menu), QStringList{"默认"});
    EXPECT_EQ(checkedCaption(menu), "默认");
    EXPECT_TRUE(m_messages.messages.isEmpty());
}

TEST_F(Skins, TheMenuShowsTheNameASkinFileGivesElseItsFileName)
{
    QDir().mkpath(skinsDir());
    // The third argument stores a display name in the file; default.skn, written without one, is
    // listed under its file name without extension.
    ASSERT_TRUE(WriteSkinFile(skinsDir() + "dark.skn", "QLabel { color: white; }", "深色"));
    addSkin("default.skn", "QLabel { color: red; }"); // written before names were kept
    QMenu menu;
    BuildSkinMenu(&menu, settings);
    EXPECT_EQ(captions(menu), (QStringList{"深色", "default"}));
    item(menu, "深色")->trigger();
    EXPECT_EQ(qApp->styleSheet(), "QLabel { color: white; }");
    EXPECT_EQ(settings.Params.SkinPath, skinsDir() + "dark.skn");
    EXPECT_EQ(checkedCaption(menu), "深色");
}

TEST_F(Skins, EveryShippedSkinHasAChineseName)
{
    QStringList names;
    for (const QFileInfo& file :
         QDir(QStringLiteral(KV_BIN_DIR "/Skins"), "*.skn").entryInfoList()) {
        QString sheet;
        QString name;
        ASSERT_TRUE(ReadSkinFile(file.filePath(), sheet, &name)) << qPrintable(file.fileName());
        names << name;
    }
    names.sort();
    QStringList expected{"浅色", "深色", "默认"};
    expected.sort();
    EXPECT_EQ(names, expected);
}

TEST_F(Skins, ExistingDefaultSkinIsKeptAndAMissingRememberedSkinFallsBackToIt)
{
    addSkin("default.skn", "QLabel { color: red; }");
    // A remembered skin whose file is gone is replaced by default.skn, and that path is saved.
    settings.Params.SkinPath = skinsDir() + "gone.skn";
    QMenu menu;
    BuildSkinMenu(&menu, settings);

    QString sheet;
    ASSERT_TRUE(ReadSkinFile(skinsDir() + "default.skn", sheet));
    EXPECT_EQ(sheet, "QLabel { color: red; }");
    EXPECT_EQ(savedSkinPath(), skinsDir() + "default.skn");
    EXPECT_EQ(checkedCaption(menu), "default");
}

TEST_F(Skins, SkinFilesAreListedByNameAndCheckedWithoutRegardToLetterCase)
{
    addSkin("Blue.SKN", "QLabel { color: blue; }");
    addSkin("default.skn", "QLabel { color: red; }");
    // A non-skin file in the folder must not be listed.
    QFile notes(skinsDir() + "notes.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    // The remembered skin lies in an older folder, under a lower-case name.
    QTemporaryDir older;
    ASSERT_TRUE(WriteSkinFile(older.filePath("blue.skn"), "QLabel { color: navy; }"));
    // The remembered file is matched to "Blue.SKN" by file name regardless of case, and the
    // remembered path from the older folder is kept as it stands.
    settings.Params.SkinPath = older.filePath("blue.skn");

    QMenu menu;
    BuildSkinMenu(&menu, settings);

    EXPECT_EQ(captions(menu), (QStringList{"Blue", "default"}));
    EXPECT_EQ(checkedCaption(menu), "Blue");
    EXPECT_EQ(settings.Params.SkinPath, older.filePath("blue.skn"));
    // Every item is checkable and shares one exclusive group, so only one skin shows as checked.
    for (const QAction* action : menu.actions())
        EXPECT_TRUE(action->isCheckable() && action->actionGroup()->isExclusive());
}

TEST_F(Skins, ChoosingASkinAppliesItToTheApplicationAndRemembersIt)
{
    addSkin("default.skn", "QLabel { color: red; }");
    addSkin("Blue.SKN", "QLabel { color: blue; }");
    QMenu menu;
    BuildSkinMenu(&menu, settings);

    item(menu, "Blue")->trigger();
    EXPECT_EQ(qApp->styleSheet(), "QLabel { color: blue; }");
    EXPECT_EQ(checkedCaption(menu), "Blue");
    EXPECT_EQ(savedSkinPath(), skinsDir() + "Blue.SKN");

    // Choosing the checked skin again loads the file again.
    addSkin("Blue.SKN", "QLabel { color: teal; }");
    item(menu, "Blue")->trigger();
    EXPECT_EQ(qApp->styleSheet(), "QLabel { color: teal; }");
    EXPECT_EQ(checkedCaption(menu), "Blue");
}

TEST_F(Skins, AnUnreadableOrVanishedSkinChangesNothing)
{
    const QByteArray packed = qCompress(QByteArray("QLabel { color: green; }"));
    // Builds a skin file image: a 32-bit little-endian version, the 32-bit little-endian data
    // size, then the data, here compressed with qCompress.
    auto image = [](quint32 version, const QByteArray& data) {
        QByteArray bytes(8, '\0');
        qToLittleEndian<quint32>(version, bytes.data());
        qToLittleEndian<quint32>(quint32(data.size()), bytes.data() + 4);
        return bytes + data;
    };
    const struct {
        const char* what;
        QByteArray bytes; // empty: the file is removed after the menu is built
    } cases[] = {
        {"version 2", image(2, packed)},
        {"data that does not decompress", image(1, QByteArray(40, 'z'))},
        {"file removed", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        addSkin("default.skn", "QLabel { color: red; }");
        QFile bad(skinsDir() + "Bad.skn");
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        // The removal case writes a valid version 1 image so that the item is listed, then deletes
        // the file after the menu is built.
        bad.write(c.bytes.isEmpty() ? image(1, packed) : c.bytes);
        bad.close();
        settings.Params.SkinPath = skinsDir() + "default.skn";
        qApp->setStyleSheet("QLabel { color: black; }");
        QMenu menu;
        BuildSkinMenu(&menu, settings);
        if (c.bytes.isEmpty()) {
            ASSERT_TRUE(QFile::remove(skinsDir() + "Bad.skn"));
        }

        item(menu, "Bad")->trigger();
        // Applying a bad item changes neither the sheet, the check mark nor the remembered path.
        EXPECT_EQ(qApp->styleSheet(), "QLabel { color: black; }");
        EXPECT_EQ(checkedCaption(menu), "default");
        EXPECT_EQ(settings.Params.SkinPath, skinsDir() + "default.skn");

        settings.Params.SkinPath = skinsDir() + "Bad.skn";
        // ApplyRememberedSkin also returns false for the bad file and leaves the sheet as it was.
        EXPECT_FALSE(ApplyRememberedSkin(settings));
        EXPECT_EQ(qApp->styleSheet(), "QLabel { color: black; }");
        QFile::remove(skinsDir() + "Bad.skn");
    }
}

TEST_F(Skins, RememberedSkinIsAppliedAtTheFirstDisplayWhenItsFileExists)
{
    addSkin("dark.skn", "QLabel { color: white; }");
    settings.Params.SkinPath = skinsDir() + "dark.skn";
    EXPECT_TRUE(ApplyRememberedSkin(settings));
    EXPECT_EQ(qApp->styleSheet(), "QLabel { color: white; }");

    qApp->setStyleSheet("QLabel { color: black; }");
    // An empty path, a missing file and a path to the folder itself are each refused without
    // touching the sheet.
    for (const QString& path : {QString(), skinsDir() + "none.skn", skinsDir()}) {
        settings.Params.SkinPath = path;
        EXPECT_FALSE(ApplyRememberedSkin(settings)) << path.toStdString();
        EXPECT_EQ(qApp->styleSheet(), "QLabel { color: black; }");
    }
}

// The skins shipped in Skins/ must parse and may only name images that exist.
TEST_F(Skins, ShippedStyleSheetsParseAndTheirImagesExist)
{
    // The list is static because the message handler must be a captureless lambda converted to a
    // function pointer, so it cannot capture a local.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler old = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
    // Registers the skin images so the resource paths named in the sheets can be checked for
    // existence.
    RegisterSkinImages();
    const QDir sources(KV_SOURCE_DIR "/console/skins", "*.qss");
    ASSERT_GE(sources.entryList().size(), 3);
    for (const QString& name : sources.entryList()) {
        SCOPED_TRACE(name.toStdString());
        QFile file(sources.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString sheet = QString::fromUtf8(file.readAll());
        qApp->setStyleSheet(sheet);
        // A button is polished so that Qt parses the sheet now and reports any parse warnings
        // through the handler.
        QPushButton probe("确定");
        probe.ensurePolished();
        // Captures each resource path of the form ":/..." inside url(...).
        const QRegularExpression url(R"(url\((:/[^)]+)\))");
        for (auto match = url.globalMatch(sheet); match.hasNext();) {
            const QString image = match.next().captured(1);
            EXPECT_TRUE(QFile::exists(image)) << image.toStdString();
        }
    }
    // The built-in skin is checked the same way before the old handler is restored.
    qApp->setStyleSheet(BuiltInSkin());
    QPushButton probe;
    probe.ensurePolished();
    qInstallMessageHandler(old);
    // Only warnings mentioning "stylesheet", in any letter case, fail the test; all recorded
    // warnings are printed with the failure.
    EXPECT_TRUE(warnings.filter("stylesheet", Qt::CaseInsensitive).isEmpty())
        << warnings.join('\n').toStdString();
}

} // namespace
