// The first administrator, added by the setup program, signs in through the library.
#include "AccountsFixture.h"

#include <QProcess>

namespace
{

// Exit code and both output streams of one setup run, decoded from the local 8-bit encoding.
struct TSetupRun {
    int exitCode;
    QString output;
    QString errors;
};

// Writes input to the program's standard input and then closes it, so a password read sees end of
// input after the given text. Waits up to 30 seconds for the program to finish.
TSetupRun runSetup(const QStringList& arguments, const QByteArray& input)
{
    QProcess setup;
    setup.start(QStringLiteral(KV_BIN_DIR "/kelmarvoxen-setup"), arguments);
    EXPECT_TRUE(setup.waitForStarted());
    setup.write(input);
    setup.closeWriteChannel();
    EXPECT_TRUE(setup.waitForFinished(30000));
    return {setup.exitCode(), QString::fromLocal8Bit(setup.readAllStandardOutput()),
            QString::fromLocal8Bit(setup.readAllStandardError())};
}

TEST_F(AccountsTest, TheSetupProgramsAdministratorSignsIn)
{
    // The administrator's name comes from the command line and the password from standard input,
    // ending in a newline.
    const TSetupRun run = runSetup({"--data-dir", DataDir(), "--admin", "首席"}, "Start9xy\n");
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.errors);
    const auto chief = row("首席");
    ASSERT_TRUE(chief);
    EXPECT_EQ(chief->popedom, "administrators");
    EXPECT_EQ(chief->name, "首席");
    EXPECT_TRUE(IsPasswordHash(chief->pass));

    TUserInfo info{};
    // The password is compared exactly, so the lower-case variant is refused. A successful sign-in
    // sets SignedIn to -1.
    EXPECT_FALSE(signIn("首席", "start9xy", info));
    EXPECT_TRUE(signIn("首席", "Start9xy", info));
    EXPECT_EQ(info.Rights[0], '1');
    EXPECT_EQ(info.SignedIn, -1);

    // --operator-count prints the number of rows, here 1, since this test added none itself.
    const TSetupRun count = runSetup({"--data-dir", DataDir(), "--operator-count"}, {});
    EXPECT_EQ(count.exitCode, 0);
    EXPECT_EQ(count.output.trimmed(), "1");
}

TEST_F(AccountsTest, TheSetupProgramRefusesWhatCouldNeverSignIn)
{
    // Each case must exit with 1 and some error text. The table keeps one row, and boss keeps
    // guest rights, so an existing name is never promoted. The cases cover a 7-character password,
    // no password or an empty one, 17 characters of password or name, and a name of 18 GB18030
    // bytes.
    addRow("boss", HashPassword("pw"), "guest");
    const struct {
        QStringList arguments;
        QByteArray input;
    } cases[] = {
        {{"--admin", "boss"}, "Other1xy\n"},         // exists already
        {{"--admin", "new"}, "Seven77\n"},           // shorter than an administrator's
        {{"--admin", "new"}, ""},                    // no password
        {{"--admin", "new"}, "\n"},                  // an empty one
        {{"--admin", "new"}, "seventeen-chars-x\n"}, // longer than the dialog takes
        {{"--admin", "seventeen-chars-x"}, "password\n"},
        {{"--admin", "一二三四五六七八九"}, "password\n"}, // 18 bytes of GB18030
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.arguments.join(' ') + " < " + c.input.trimmed()));
        const TSetupRun run = runSetup(QStringList{"--data-dir", DataDir()} + c.arguments, c.input);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(run.errors.isEmpty());
    }
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(row("boss")->popedom, "guest");
}

// A run without --admin hashes the passwords kept as typed and reports how many it hashed. It
// leaves an existing hash untouched, and both old passwords still sign in.
TEST_F(AccountsTest, TheSetupProgramHashesEveryPasswordKeptAsTyped)
{
    addRow("old", "Clear9", "guest");
    addRow("older", "Clear10", "administrators");
    addRow("new", HashPassword("Hashed11"), "guest");
    const QString hashed = row("new")->pass;
    const TSetupRun run = runSetup({"--data-dir", DataDir()}, {});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.errors);
    EXPECT_TRUE(run.output.contains("2 passwords kept as typed are now stored hashed"))
        << qPrintable(run.output);
    for (const char* user : {"old", "older"})
        EXPECT_TRUE(IsPasswordHash(row(user)->pass)) << user;
    EXPECT_EQ(row("new")->pass, hashed);
    TUserInfo info{};
    EXPECT_TRUE(signIn("old", "Clear9", info));
    EXPECT_TRUE(signIn("older", "Clear10", info));
}

} // namespace
