/*
 * Drives TFolderWatch on real folders and records its fileAdded and fileRemoved signals with
 * QSignalSpy; in each recorded call, index 0 holds the player number and index 1 the file path.
 * Each test places files, waits in the event loop with qWait or qWaitFor, and checks which paths
 * were reported and that no others were. The cases cover files that are still growing, folders
 * that vanish, come back or are replaced, which filesystem types are trusted, and a FUSE mount
 * whose changes the kernel does not tell.
 */
#include "FolderWatch.h"
#include "StallingMount.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

// Append mode lets repeated calls grow one file, as in the growing-file test. A failed ASSERT
// returns only from this helper, and the test goes on.
void writeFile(const QString& path, QByteArray bytes = "RIFF")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(bytes);
}

// Player 1's watch of a folder that the test places, started, settling in 200 ms.
struct WatchOf {
    TFolderWatch watch;
    QSignalSpy added{&watch, &TFolderWatch::fileAdded};
    QSignalSpy removed{&watch, &TFolderWatch::fileRemoved};
    // Player index 0, with only *.wav files watched.
    explicit WatchOf(const QString& folder) : watch(0, folder, {"*.wav"})
    {
        watch.setSettleMs(200);
        watch.start();
    }
};

struct Watched {
    QTemporaryDir dir;
    // The tests expect Loud.Mp3 to match *.MP3 and the empty entries to add no match for
    // notes.txt.
    TFolderWatch watch{1, dir.path(), TFolderWatch::patternsOf("*.wav; *.MP3;;")};
    QSignalSpy added{&watch, &TFolderWatch::fileAdded};
    QSignalSpy removed{&watch, &TFolderWatch::fileRemoved};
    // The watch is not started here: each test places its starting files first, and files present
    // at start() are taken as known, not reported.
    Watched() { watch.setSettleMs(300); }
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList addedPaths() const
    {
        QStringList paths;
        // Index 1 of each recorded call is the file path.
        for (const auto& call : added)
            paths << call.at(1).toString();
        return paths;
    }
};

TEST(FolderWatch, FilesPresentAtStartAreKnownAndNewOnesAreReportedByType)
{
    Watched w;
    writeFile(w.path("old.wav"));
    w.watch.start();
    writeFile(w.path("new.wav"));
    writeFile(w.path("Loud.Mp3"));
    writeFile(w.path(".hidden.wav"));
    writeFile(w.path("notes.txt"));
    // Exactly two reports are expected: old.wav was known at start, and .hidden.wav and notes.txt
    // must be skipped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.added.size() == 2; }, 5000)) << w.added.size();
    // 700 ms more than twice the 300 ms settle time, so a late extra report would still be
    // counted.
    QTest::qWait(700);
    QStringList paths = w.addedPaths();
    paths.sort();
    EXPECT_EQ(paths, (QStringList{w.path("Loud.Mp3"), w.path("new.wav")}));
    EXPECT_EQ(w.added.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(w.removed.isEmpty());
}

TEST(FolderWatch, AFileStillBeingWrittenWaitsUntilItStandsStill)
{
    Watched w;
    w.watch.start();
    // Grows every 100 ms for over a second: never still for the 300 ms settle time.
    for (int i = 0; i < 12; ++i) {
        writeFile(w.path("copying.wav"), QByteArray(4096, 'x'));
        QTest::qWait(100);
        ASSERT_TRUE(w.added.isEmpty()) << "reported while still growing, after " << i;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.added.size() == 1; }, 5000)) << w.added.size();
    // 12 × 4096 = 49152 bytes shows that every write landed, and the loop's checks show the report
    // came only after the last one.
    EXPECT_EQ(QFileInfo(w.path("copying.wav")).size(), 12 * 4096);
}

TEST(FolderWatch, AKnownFileThatGoesIsReportedRemoved)
{
    Watched w;
    writeFile(w.path("a.wav"));
    writeFile(w.path("b.wav"));
    w.watch.start();
    ASSERT_TRUE(QFile::remove(w.path("a.wav")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.removed.size() == 1; }, 5000)) << w.removed.size();
    EXPECT_EQ(w.removed.at(0).at(1).toString(), w.path("a.wav"));
    EXPECT_TRUE(w.added.isEmpty());
}

TEST(FolderWatch, AFolderThatGoesAndComesBackReportsNothing)
{
    // A share that drops or a disk unmounted must not empty the list, and its return
    // must not add every file again.
    QTemporaryDir parent;
    const QString folder = parent.filePath("usb");
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + "/a.wav");
    writeFile(folder + "/b.wav");
    WatchOf w(folder);

    // The folder is gone for 1200 ms, six times the 200 ms settle time, and then comes back with
    // the same two files.
    ASSERT_TRUE(QDir().rename(folder, parent.filePath("elsewhere")));
    QTest::qWait(1200);
    ASSERT_TRUE(QDir().rename(parent.filePath("elsewhere"), folder));
    QTest::qWait(1200);
    EXPECT_TRUE(w.removed.isEmpty());
    EXPECT_TRUE(w.added.isEmpty());

    // Watching goes on after the return.
    writeFile(folder + "/c.wav");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.added.size() == 1; }, 5000)) << w.added.size();
}

TEST(FolderWatch, AFolderMissingAtStartIsWatchedOnceItAppears)
{
    QTemporaryDir parent;
    const QString folder = parent.filePath("later");
    // The watch starts before the folder exists. The file written as the folder appears is taken
    // as present at mount, and only the later new.wav must be reported.
    WatchOf w(folder);
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + "/there-at-mount.wav");
    QTest::qWait(1200);
    writeFile(folder + "/new.wav");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.added.size() == 1; }, 5000)) << w.added.size();
    EXPECT_EQ(w.added.at(0).at(1).toString(), QDir(folder).filePath("new.wav"));
}

TEST(FolderWatch, OnlyFoldersOnLocalFilesystemsAreLeftToTheKernelsWord)
{
    // Local types are trusted to tell changes, while network ones, fuse.sshfs and an empty type
    // are not.
    const struct {
        const char* type;
        bool told;
    } cases[] = {{"ext4", true},  {"tmpfs", true},       {"overlay", true}, {"fuseblk", true},
                 {"vfat", true},  {"nfs", false},        {"nfs4", false},   {"cifs", false},
                 {"smb3", false}, {"fuse.sshfs", false}, {"9p", false},     {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(TFolderWatch::changesAreTold(c.type), c.told) << c.type;
}

TEST(FolderWatch, AnIdleLocalFolderIsNotListedAndAChangeIsStillReported)
{
    Watched w;
    // The test means something only where the temporary folder is on a type that is trusted to
    // tell changes.
    if (!TFolderWatch::changesAreTold(QStorageInfo(w.dir.path()).fileSystemType()))
        GTEST_SKIP() << "the temporary folder is on "
                     << QStorageInfo(w.dir.path()).fileSystemType().constData();
    for (int i = 0; i < 50; ++i)
        writeFile(w.path(QString("song-%1.wav").arg(i)));
    w.watch.start();
    QTest::qWait(600);
    // After 600 ms with no change, the watch must not plan to list the 50 files at its next look.
    // The add and remove that follow must still be reported.
    EXPECT_FALSE(w.watch.listsAtNextLook());

    writeFile(w.path("new.wav"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.added.size() == 1; }, 5000)) << w.added.size();
    ASSERT_TRUE(QFile::remove(w.path("song-7.wav")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.removed.size() == 1; }, 5000)) << w.removed.size();
    EXPECT_EQ(w.removed.at(0).at(1).toString(), w.path("song-7.wav"));
}

TEST(FolderWatch, AnotherFolderPutInThePlaceOfTheWatchedOneIsTakenAsItIsAndWatched)
{
    // A disk mounted again at once: the kernel's watch stayed with the old folder.
    QTemporaryDir parent;
    const QString folder = parent.filePath("disk");
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + "/a.wav");
    WatchOf w(folder);

    // The new folder in the old place already holds b.wav, which must be taken as it is, without a
    // report.
    ASSERT_TRUE(QDir().rename(folder, parent.filePath("old")));
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + "/b.wav");
    QTest::qWait(1200);
    EXPECT_TRUE(w.added.isEmpty());
    EXPECT_TRUE(w.removed.isEmpty());

    // A write into the renamed old folder must not be reported, and the write into the new one
    // must be. The extra 600 ms wait catches a late second report.
    writeFile(parent.filePath("old") + "/in-the-old-one.wav");
    writeFile(folder + "/c.wav");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.added.size() == 1; }, 5000)) << w.added.size();
    QTest::qWait(600);
    ASSERT_EQ(w.added.size(), 1);
    EXPECT_EQ(w.added.at(0).at(1).toString(), QDir(folder).filePath("c.wav"));
}

TEST(FolderWatch, AFolderChangedBehindTheKernelsBackIsStillListed)
{
    // A share changed from another machine: the files show through the mount, but the
    // kernel here tells no change of them.
    QTemporaryDir share;
    writeFile(share.filePath("old.wav"));
    // The source folder is read through kv_stallfs; old.wav and new.wav do not begin with stall,
    // so their reads are not held.
    kvtest::StallingMount mount(share.path(), 60000);
    if (!mount.mounted("old.wav"))
        GTEST_SKIP() << "no FUSE mount on this machine (kv_stallfs: " << qPrintable(mount.told())
                     << ")";
    WatchOf w(mount.folder());
    QTest::qWait(600);
    // On the FUSE mount, changes are not trusted to be told, so the watch lists the folder at each
    // look.
    EXPECT_TRUE(w.watch.listsAtNextLook());

    // The files change in the source folder, not through the mount, yet the reports must name them
    // by their paths under the mount.
    writeFile(share.filePath("new.wav"));
    ASSERT_TRUE(QFile::remove(share.filePath("old.wav")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.added.size() == 1 && w.removed.size() == 1; }, 5000))
        << w.added.size() << " added, " << w.removed.size() << " removed";
    EXPECT_EQ(w.added.at(0).at(1).toString(), mount.path("new.wav"));
    EXPECT_EQ(w.removed.at(0).at(1).toString(), mount.path("old.wav"));
}

} // namespace
