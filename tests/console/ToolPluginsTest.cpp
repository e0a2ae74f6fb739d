// The Tools menu over the plug-ins in the program folder's Feradyne/.
#include "ToolPlugins.h"
#include "ConsoleFixture.h"
#include "DataFolderSetup.h"
#include "DialogDriver.h"
#include "MainUnit.h"
#include "SignIn.h"
#include "StandIns.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <sys/stat.h>

namespace
{

// Adds helpers over ConsoleFixture's program folder: the plug-in folder Feradyne/ inside it, the
// Tools menu's actions, the built backup tool, and a signed-in operator.
class ToolPluginsTest : public ConsoleFixture
{
protected:
    // With an empty name this gives the folder itself, which the tests below pass to mkpath and
    // chmod.
    QString pluginPath(const QString& name) { return programDir.path() + "/Feradyne/" + name; }
    QList<QAction*> toolItems(TCardMainForm& form) { return form.MenuTools->actions(); }
    void copyBackupTool()
    {
        QDir().mkpath(pluginPath(""));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_BIN_DIR "/Feradyne/libKvBackup.so"),
                                pluginPath("libKvBackup.so")));
    }
    // An operator signed in: '1' an administrator, '0' a guest.
    static void signInAs(char rights)
    {
        CurrentUser.SignedIn = -1;
        CurrentUser.Rights[0] = rights;
    }
};

TEST_F(ToolPluginsTest, OnlyLibrariesWithAMenuNameBecomeItems)
{
    TStandIn other("kvtest_hooks", pluginPath("a_other.so"));
    TStandIn tool("kvtest_tool", pluginPath("b_tool.so"));
    TCardMainForm form;
    const QList<QAction*> items = toolItems(form);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), "备份工具");
    EXPECT_EQ(items[0]->property("Tag").toInt(), 0);
    // Building the form asks for the menu name and runs stStartup once each; stExecute waits until
    // the item is triggered.
    EXPECT_EQ(tool.calls("stGetMenuName"), 1);
    EXPECT_EQ(tool.calls("stStartup"), 1);
    EXPECT_EQ(tool.calls("stExecute"), 0);

    items[0]->trigger();
    EXPECT_EQ(tool.calls("stExecute"), 1);
    // The tool receives the main form as its window, compared through QWidget* as stExecute stores
    // it.
    EXPECT_EQ(tool.lastWindow(), static_cast<void*>(static_cast<QWidget*>(&form)));
}

TEST_F(ToolPluginsTest, PluginWithoutStartupListedAndADeletedOneDoesNothing)
{
    // Not held by the test: once deleted it cannot be loaded again.
    TStandIn tool("kvtest_tool", pluginPath("a_tool.so"), false);
    TStandIn plain("kvtest_tool_nostartup", pluginPath("b_plain.so"));
    TCardMainForm form;
    const QList<QAction*> items = toolItems(form);
    ASSERT_EQ(items.size(), 2);
    // A library without stStartup is still listed, and its Tag 1 follows the first item's.
    EXPECT_EQ(items[1]->text(), "无启动工具");
    EXPECT_EQ(items[1]->property("Tag").toInt(), 1);

    // The unheld library is deleted after the menu is built, so triggering its item does nothing,
    // while the other item still runs.
    ASSERT_TRUE(QFile::remove(pluginPath("a_tool.so")));
    items[0]->trigger();
    items[1]->trigger();
    EXPECT_EQ(plain.calls("stExecute"), 1);
}

TEST_F(ToolPluginsTest, WithoutPluginsTheToolsMenuDoesNothing)
{
    TCardMainForm form;
    EXPECT_TRUE(toolItems(form).isEmpty());
    // With no plug-ins the menu's own action keeps Tag 100, and TToolPlugins has no items.
    EXPECT_EQ(form.ID_TOOLS->property("Tag").toInt(), 100);
    form.ID_TOOLS->trigger(); // nothing to run, nothing happens
    auto* tools = form.findChild<TToolPlugins*>();
    ASSERT_TRUE(tools);
    EXPECT_TRUE(tools->Items().isEmpty());
}

TEST_F(ToolPluginsTest, APluginWithAMissingSymbolIsRefusedAndLoggedAndTheOthersServe)
{
    const kvtest::LogRecorder log;
    // Not held: its kvtestNowhere reference cannot be resolved, so a dlopen with RTLD_NOW here
    // would fail.
    TStandIn broken("kvtest_tool_unresolved", pluginPath("a_broken.so"), false);
    TStandIn tool("kvtest_tool", pluginPath("b_tool.so"));
    TCardMainForm form;
    const QList<QAction*> items = toolItems(form);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), "备份工具");
    // Exactly one log line names both the file and the missing symbol; the whole log is printed on
    // failure.
    EXPECT_EQ(log.lines("a_broken.so").filter("kvtestNowhere").size(), 1)
        << qPrintable(log.lines("").join('\n'));
    items[0]->trigger();
    EXPECT_EQ(tool.calls("stExecute"), 1);
}

TEST_F(ToolPluginsTest, AFolderOtherUsersMayWriteIsNotScanned)
{
    TStandIn tool("kvtest_tool", pluginPath("a_tool.so"));
    // Both modes set the write bit for others (last digit 7); the form is rebuilt for each, and
    // stGetMenuName is never called, so the folder is not scanned.
    for (const mode_t mode : {0777, 0757}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(QFile::encodeName(pluginPath("")).constData(), mode), 0);
        const kvtest::LogRecorder log;
        TCardMainForm form;
        EXPECT_TRUE(toolItems(form).isEmpty());
        EXPECT_EQ(tool.calls("stGetMenuName"), 0);
        EXPECT_EQ(log.lines("may be written by every user").size(), 1)
            << qPrintable(log.lines("").join('\n'));
    }
    // The console goes on: its own folder, as it should be, is scanned.
    ASSERT_EQ(chmod(QFile::encodeName(pluginPath("")).constData(), 0755), 0);
    TCardMainForm form;
    EXPECT_EQ(toolItems(form).size(), 1);
}

TEST_F(ToolPluginsTest, TheBackupToolIsForAdministratorsOnly)
{
    SetupDataFolder(DataDir());
    copyBackupTool();
    TCardMainForm form;
    auto* signIn = form.findChild<TSignIn*>();
    ASSERT_TRUE(signIn);
    const QList<QAction*> items = toolItems(form);
    ASSERT_EQ(items.size(), 1);
    // The backup item is hidden until an administrator signs in; ApplyRights updates it.
    EXPECT_FALSE(items[0]->isVisible()) << "nobody signed in";

    bool chooserShown = false;
    kvtest::OnDialog("BackupFolderDialog", [&](QWidget* w) {
        chooserShown = true;
        QMetaObject::invokeMethod(w, "reject");
    });
    signInAs('0');
    signIn->ApplyRights(true);
    EXPECT_FALSE(items[0]->isVisible());
    // Triggering the hidden item as a guest does not open the folder chooser, so visibility is not
    // the only guard.
    items[0]->trigger(); // as a shortcut or a stale menu would
    EXPECT_FALSE(chooserShown);

    signInAs('1');
    signIn->ApplyRights(true);
    EXPECT_TRUE(items[0]->isVisible());
    items[0]->trigger();
    EXPECT_TRUE(chooserShown);
}

TEST_F(ToolPluginsTest, TheBackupToolCopiesIntoTheChosenFolderAndTellsWhere)
{
    SetupDataFolder(DataDir());
    copyBackupTool();
    signInAs('1');
    TCardMainForm form;
    const QList<QAction*> items = toolItems(form);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), "数据备份");

    const QString out = programDir.path() + "/backups";
    QDir().mkpath(out);
    // The chooser is pointed at the output folder and accepted; the tool then makes one new folder
    // there.
    kvtest::OnDialog("BackupFolderDialog", [&](QWidget* w) {
        auto* chooser = static_cast<QFileDialog*>(w);
        chooser->setDirectory(out);
        chooser->selectFile(out);
        QMetaObject::invokeMethod(chooser, "accept");
    });
    items[0]->trigger();
    ASSERT_EQ(operatorAnswers.messages.size(), 1);
    EXPECT_EQ(operatorAnswers.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(operatorAnswers.messages[0].title, "数据备份");
    const QStringList made = QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    // The one information message names the new folder, and the copy holds both databases and the
    // config file.
    EXPECT_TRUE(operatorAnswers.messages[0].text.contains(out + "/" + made[0]));
    for (const char* file : {"data/schedule.db", "data/operator.db", "config/ORVANTELISKA.ini"})
        EXPECT_TRUE(QFileInfo::exists(out + "/" + made[0] + "/" + file)) << file;
}

} // namespace
