/*
 * Tests TPlaylists, the editing layer over three TPlayList models and their tree views. The file
 * and folder dialogs are replaced by preset answers, and length measuring by a lookup table. The
 * fixture records every measured path and throws for paths containing broken. That lets a test
 * tell whether a length was measured, given, or read from the file. The tests cover adding,
 * removing, moving, dropping and finding rows, loading old or corrupt files, keeping entries of
 * missing files across saves, the delayed save after CopyData requests, and the clear prompt.
 */
#include "Playlists.h"

#include "CommUtils.h"
#include "PlaylistFile.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace
{

// The operator's choices in the open and folder dialogs.
class TestPlaylists : public TPlaylists
{
public:
    using TPlaylists::TPlaylists;
    // ChooseFiles returns this list in place of the open dialog, and chosenFolder stands in for
    // the folder dialog in the same way.
    QStringList chosenFiles;
    QString chosenFolder;

protected:
    QStringList ChooseFiles() override { return chosenFiles; }
    QString ChooseFolder() override { return chosenFolder; }
};

QByteArray readAll(const QString& fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT here returns only from this helper, so a failed open stops the write but not the
// calling test.
void writeAll(const QString& fileName, const QByteArray& bytes)
{
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class PlaylistsTest : public ::testing::Test
{
protected:
    // The views are children of window, so they are deleted together with the fixture.
    void SetUp() override
    {
        for (auto*& view : views)
            view = new QTreeWidget(&window);
        lists = makeLists();
    }
    // Dropping the lists here, before the models and views they point to, lets any save they still
    // owe run while config still exists.
    void TearDown() override { lists.reset(); }

    // Fresh lists, empty until loaded, and their views.
    std::unique_ptr<TestPlaylists> makeLists()
    {
        // The old lists are released before the models they point to are replaced below.
        lists.reset();
        // Records each path it measures. Paths containing broken throw. Any other path takes its
        // length from lengths, 42 seconds by default, which is why 42 runs through the expected
        // files.
        auto measure = [this](const QString& path) {
            measured << path;
            if (onMeasure)
                onMeasure(path);
            if (path.contains("broken"))
                throw std::runtime_error("unreadable");
            return lengths.value(path, 42);
        };
        // The lists receive raw pointers, while models keeps ownership of each TPlayList.
        TPlayList* raw[ListCount] = {};
        for (int n = 0; n < ListCount; ++n) {
            models[n] = std::make_unique<TPlayList>(n);
            models[n]->SetMeasure(measure);
            raw[n] = models[n].get();
        }
        return std::make_unique<TestPlaylists>(views, raw, &window);
    }

    // An (empty) media file under the temporary folder; its length comes from lengths.
    QString media(const QString& relative)
    {
        // The file is empty; its length comes only from the measure stub, never from its contents.
        const QString path = mediaDir.path() + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        writeAll(path, {});
        return path;
    }

    // Returns the caption column in view order, for example 1、a.
    QStringList captions(int list) const
    {
        QStringList texts;
        for (int row = 0; row < views[list]->topLevelItemCount(); ++row)
            texts << views[list]->topLevelItem(row)->text(ColCaption);
        return texts;
    }
    // Reads the modes as the lists hold them, one per row, rather than from the view.
    QList<int> modes(int list) const
    {
        QList<int> result;
        for (int row = 0; row < lists->PathCount(list); ++row)
            result << lists->ModeAt(list, row);
        return result;
    }
    QList<int> seconds(int list) const
    {
        QList<int> result;
        for (int row = 0; row < lists->PathCount(list); ++row)
            result << lists->SecondsAt(list, row);
        return result;
    }
    // The saved file's bytes, or empty if the list was never written.
    QByteArray playlist(int list) const { return readAll(PlaylistFileName(list)); }
    bool saved(int list) const { return QFile::exists(PlaylistFileName(list)); }
    // Builds the exact bytes a save should produce. That is a [FileList] header and one
    // path=mode,seconds line per entry, with CRLF endings, in UTF-8.
    static QByteArray fileText(const QList<TPlaylistEntry>& entries)
    {
        QString text = "[FileList]\r\n";
        for (const auto& e : entries)
            text += QStringLiteral("%1=%2,%3\r\n").arg(e.Path).arg(e.Mode).arg(e.Seconds);
        return text.toUtf8();
    }

    // Declared first, so the temporary configuration folder outlives the lists that save into it.
    kvtest::TempConfigHome config;
    kvtest::MessageRecorder recorder;
    QTemporaryDir mediaDir;
    QWidget window;
    QTreeWidget* views[ListCount] = {};
    // Lengths the measure stub returns, per path. Any path missing from the table measures 42.
    QHash<QString, int> lengths;
    QStringList measured;
    // Called for each measured path before the broken check, so a test can act in the middle of an
    // add.
    std::function<void(const QString&)> onMeasure;
    std::unique_ptr<TPlayList> models[ListCount];
    std::unique_ptr<TestPlaylists> lists;
};

// Below an hour the text is mm:ss; from 3600 seconds on it is hh:mm:ss. So 185 gives 03:05 and
// 3661 gives 01:01:01.
TEST(PlaylistText, LengthBelowAndFromOneHour)
{
    EXPECT_EQ(LengthText(0), "00:00");
    EXPECT_EQ(LengthText(185), "03:05");
    EXPECT_EQ(LengthText(3599), "59:59");
    EXPECT_EQ(LengthText(3600), "01:00:00");
    EXPECT_EQ(LengthText(3661), "01:01:01");
}

// Adding compares paths with letter case, so Song and song both go in but Song twice does not. The
// caption drops only the folder and the last extension, so song.mp3.mp3 shows as song.
TEST_F(PlaylistsTest, AddKeepsLetterCaseAndRefusesTheSamePath)
{
    const QString upper = media("Song.mp3"), lower = media("song.mp3");
    const QString doubled = media("song.mp3.mp3"), broken = media("broken.wav");
    lengths[upper] = 185;

    EXPECT_TRUE(lists->AddFile(0, upper, 0, 1));
    EXPECT_FALSE(lists->AddFile(0, upper));
    EXPECT_TRUE(lists->AddFile(0, lower));
    // With 3600 seconds given, doubled is never measured.
    EXPECT_TRUE(lists->AddFile(0, doubled, 3600, 2));
    EXPECT_TRUE(lists->AddFile(0, broken));

    EXPECT_EQ(captions(0), QStringList({"1、Song", "2、song", "3、song", "4、broken"}));
    EXPECT_EQ(lists->Paths(0), QStringList({upper, lower, doubled, broken}));
    EXPECT_EQ(modes(0), QList<int>({1, 0, 2, 0}));
    // Measuring broken throws, so its length is 0 rather than 42.
    EXPECT_EQ(seconds(0), QList<int>({185, 42, 3600, 0}));
    const QTreeWidgetItem* first = views[0]->topLevelItem(0);
    EXPECT_EQ(first->text(ColLength), "03:05");
    EXPECT_EQ(first->text(ColSeconds), "185");
    EXPECT_TRUE(first->text(ColMode).isEmpty());
    EXPECT_FALSE(first->icon(ColMode).isNull());
    EXPECT_TRUE(first->icon(ColCaption).isNull());
    EXPECT_EQ(views[0]->topLevelItem(3)->text(ColLength), "00:00");
    // A given length spares the measuring; a failed measuring counts as 0.
    EXPECT_EQ(measured, QStringList({upper, lower, broken}));
    // AddFile alone does not save.
    EXPECT_FALSE(saved(0));
}

// Removing the middle row keeps the other captions as 1 and 3 rather than renumbering them. The
// list saves at once and the selection moves to row 0.
TEST_F(PlaylistsTest, RemovingTheSelectedRowKeepsTheOtherCaptions)
{
    const QString a = media("a.mp3"), b = media("b.mp3"), c = media("c.mp3");
    for (const QString& p : {a, b, c})
        lists->AddFile(0, p);

    // With no row selected, the remove action does nothing.
    lists->MenuAction(MenuRemove, 0); // nothing selected
    EXPECT_EQ(lists->PathCount(0), 3);

    lists->SelectRow(0, 1);
    lists->MenuAction(MenuRemove, 0);
    EXPECT_EQ(captions(0), QStringList({"1、a", "3、c"}));
    EXPECT_EQ(lists->Paths(0), QStringList({a, c}));
    EXPECT_EQ(playlist(0), fileText({{a, 0, 42}, {c, 0, 42}}));
    EXPECT_EQ(lists->SelectedRow(0), 0);
}

// Exchange swaps two rows across path, mode and seconds and renumbers the captions. It then
// selects the second row given, and it does not save.
TEST_F(PlaylistsTest, ExchangeMovesEveryColumnAndRenumbers)
{
    const QString a = media("a.mp3"), b = media("b.mp3"), c = media("c.mp3");
    lists->AddFile(2, a, 10, 1);
    lists->AddFile(2, b, 20, 0);
    lists->AddFile(2, c, 30, 2);

    lists->Exchange(2, 0, 2);
    EXPECT_EQ(captions(2), QStringList({"1、c", "2、b", "3、a"}));
    EXPECT_EQ(lists->Paths(2), QStringList({c, b, a}));
    EXPECT_EQ(modes(2), QList<int>({2, 0, 1}));
    EXPECT_EQ(seconds(2), QList<int>({30, 20, 10}));
    EXPECT_EQ(views[2]->topLevelItem(0)->text(ColLength), "00:30");
    EXPECT_EQ(lists->SelectedRow(2), 2);
    EXPECT_FALSE(saved(2));
}

// Find first compares captions from row 1 onward, so the prefix 1 lands on row 9, not row 0. A
// full path must match with letter case. Empty text finds nothing, and each match becomes the
// selection.
TEST_F(PlaylistsTest, FindSearchesCaptionsFromTheSecondRowThenPaths)
{
    QStringList paths;
    for (int i = 0; i < 11; ++i) {
        paths << media(QStringLiteral("f%1.mp3").arg(i));
        lists->AddFile(1, paths.last(), 5);
    }
    // "1、…" (row 0), "10、…" (row 9) and "11、…" (row 10) all begin with "1"; the search
    // starts at the second row.
    EXPECT_EQ(lists->Find(1, "1"), 9);
    EXPECT_EQ(lists->SelectedRow(1), 9);
    EXPECT_EQ(lists->Find(1, paths[3]), 3);
    EXPECT_EQ(lists->SelectedRow(1), 3);
    EXPECT_EQ(lists->Find(1, paths[3].toUpper()), -1);
    EXPECT_EQ(lists->Find(1, QString()), -1);
}

// A line with no path is dropped, and a repeated path keeps only its first line. A mode outside 0
// to 2 becomes 0. A length of 0 is measured, and the measured lengths are then saved back.
TEST_F(PlaylistsTest, LoadDropsMissingFilesParsesDigitRunsAndSavesMeasuredLengths)
{
    const QString onlyMode = media("only mode.mp3"), noDigits = media("no digits.mp3");
    const QString known = media("known.mp3"), oddMode = media("odd mode.mp3");
    lengths[onlyMode] = 61;
    writeAll(PlaylistFileName(0),
             fileText({}) + (onlyMode +
                             "=2\r\n"
                             "=2\r\n" +
                             noDigits + "=abc\r\n" + mediaDir.path() + "/gone.mp3=1,10\r\n" +
                             known + "=1,185\r\n" + onlyMode + "=0,5\r\n" + oddMode + "=7,20\r\n")
                                .toUtf8());
    lists->Load(0);

    EXPECT_EQ(lists->Paths(0), QStringList({onlyMode, noDigits, known, oddMode}));
    EXPECT_EQ(modes(0), QList<int>({2, 0, 1, 0}));
    EXPECT_EQ(seconds(0), QList<int>({61, 42, 185, 20}));
    EXPECT_EQ(measured, QStringList({onlyMode, noDigits}));
    // The missing file's entry is not shown but stays in the file, after the shown ones.
    EXPECT_EQ(playlist(0),
              fileText({{onlyMode, 2, 61},
                        {noDigits, 0, 42},
                        {known, 1, 185},
                        {oddMode, 0, 20},
                        {mediaDir.path() + "/gone.mp3", 1, 10}}));
}

// A stick not mounted yet when the console starts: its entries survive the saves made
// meanwhile and show again once the stick is there.
TEST_F(PlaylistsTest, EntriesOfMissingFilesSurviveSavesUntilRemoved)
{
    const QString here = media("here.mp3");
    const QString stick = mediaDir.path() + "/stick/late.mp3";
    const QString other = mediaDir.path() + "/stick/other.mp3";
    writeAll(PlaylistFileName(1), fileText({{stick, 1, 30}, {here, 0, 20}, {other, 2, 40}}));

    lists->Load(1);
    // Only the file that is present shows.
    EXPECT_EQ(lists->List(1)->Paths(), QStringList({here}));
    lists->AddFile(1, media("new.mp3"));
    lists->SetModeAt(1, 0, 2);
    ASSERT_TRUE(lists->Save(1));
    // Shown entries come first in list order, followed by the hidden ones in their file order.
    EXPECT_EQ(playlist(1), fileText({{here, 2, 20},
                                     {mediaDir.path() + "/new.mp3", 0, 42},
                                     {stick, 1, 30},
                                     {other, 2, 40}}));

    // The folder watcher removes one; the other shows once its file is there.
    EXPECT_TRUE(lists->CopyData((1u << 16) | 1, other));
    // Creating the file makes stick's hidden entry show at the next Load, with its saved mode 1.
    media("stick/late.mp3");
    lists->Load(1);
    EXPECT_EQ(lists->List(1)->Paths(), QStringList({here, mediaDir.path() + "/new.mp3", stick}));
    EXPECT_EQ(modes(1), QList<int>({2, 0, 1}));

    // Clearing the list clears it all.
    lists->Clear(1);
    ASSERT_TRUE(lists->Save(1));
    EXPECT_EQ(playlist(1), fileText({}));
}

// Paths the playlist format cannot hold never reach a list, whether chosen in the
// dialog or sent by a companion; the entries after them are not lost.
TEST_F(PlaylistsTest, PathsAPlaylistCannotHoldAreRefusedAtTheDoor)
{
    const QString a = media("a.mp3");
    // A real file whose name holds line breaks and a section header.
    const QString lineBreak = media("line\n[FileList]\nbreak.mp3");
    const QString b = media("b.mp3");
    // A file with this name exists in the current folder, so the relative request can only fail by
    // being refused.
    media("[Other].mp3");
    const QString cwd = QDir::currentPath();
    // The current folder is switched so the relative name would resolve, and it is restored before
    // any check.
    ASSERT_TRUE(QDir::setCurrent(mediaDir.path()));

    lists->chosenFiles = {a, lineBreak};
    lists->MenuAction(MenuAddFiles, 0);
    // The request is answered true even though the relative path never reaches the list.
    EXPECT_TRUE(lists->CopyData(0, "[Other].mp3")); // relative, from a companion
    EXPECT_TRUE(lists->CopyData(0, b));
    QDir::setCurrent(cwd);
    EXPECT_EQ(lists->List(0)->Paths(), QStringList({a, b}));

    // Loading back shows that no refused path reached the file either.
    lists->Load(0);
    EXPECT_EQ(lists->List(0)->Paths(), QStringList({a, b}));
    EXPECT_EQ(playlist(0), fileText({{a, 0, 42}, {b, 0, 42}}));
}

// Lengths stored with the entries are taken on load, so a fresh set of lists measures nothing.
// Loading rewrites no file, and list 1, which has no file, still has none afterwards.
TEST_F(PlaylistsTest, SavedListsLoadBackWithoutMeasuring)
{
    const QString a = media("Mixed/Case.mp3"), b = media("mixed/case.mp3");
    const QString c = media("a=b 广播.wav");
    lists->AddFile(0, a, 185, 1);
    lists->AddFile(0, b, 3600, 0);
    lists->AddFile(0, c, 7, 2);
    lists->AddFile(2, c, 7, 1);
    ASSERT_TRUE(lists->Save(0));
    ASSERT_TRUE(lists->Save(2));
    const QByteArray file0 = playlist(0);

    measured.clear();
    // makeLists gives new models, so nothing carries over from before except the files.
    lists = makeLists();
    for (int list = 0; list < ListCount; ++list)
        lists->Load(list);

    EXPECT_EQ(lists->Paths(0), QStringList({a, b, c}));
    EXPECT_EQ(modes(0), QList<int>({1, 0, 2}));
    EXPECT_EQ(seconds(0), QList<int>({185, 3600, 7}));
    EXPECT_EQ(captions(0), QStringList({"1、Case", "2、case", "3、a=b 广播"}));
    EXPECT_EQ(lists->Paths(2), QStringList({c}));
    EXPECT_EQ(lists->PathCount(1), 0);
    EXPECT_TRUE(measured.isEmpty());
    EXPECT_EQ(playlist(0), file0);
    EXPECT_FALSE(saved(1));
}

// A file that does not parse loads no rows. It is not overwritten, and it raises no message.
TEST_F(PlaylistsTest, CorruptFileLoadsNothingAndIsLeftAsItWas)
{
    media("x.mp3");
    // sizeof counts the closing zero, hence the minus one. The explicit length also keeps the
    // leading zero byte, which a plain C-string constructor would stop at.
    const char start[] = "\x00\xff\xfe[FileList\r\n==\r\n[FileList]\r\n\x01\x02=\x03,\x04\r\n";
    QByteArray garbage(start, sizeof start - 1);
    for (int i = 0; i < 500; ++i)
        garbage += char((i * 37) % 256);
    writeAll(PlaylistFileName(1), garbage);

    lists->Load(1);
    EXPECT_EQ(lists->PathCount(1), 0);
    EXPECT_EQ(views[1]->topLevelItemCount(), 0);
    EXPECT_EQ(playlist(1), garbage);
    EXPECT_TRUE(recorder.messages.isEmpty());
}

// The GB18030 fixture holds @DIR@ placeholders. The media folder is encoded the same way before
// replacing them, so the paths point at the real files.
TEST_F(PlaylistsTest, Gb18030FileFromAnOlderInstallationLoads)
{
    QByteArray bytes = readAll(kvtest::fixture("playlist_gb18030.AUD"));
    ASSERT_FALSE(bytes.isEmpty());
    QStringEncoder toGb18030("GB18030");
    const QByteArray dir = toGb18030(mediaDir.path());
    bytes.replace("@DIR@", dir);
    writeAll(PlaylistFileName(1), bytes);
    const QString first = media("歌曲一.mp3"), second = media("广播 二.wav");

    lists->Load(1);
    EXPECT_EQ(lists->Paths(1), QStringList({first, second}));
    EXPECT_EQ(captions(1), QStringList({"1、歌曲一", "2、广播 二"}));
    EXPECT_EQ(modes(1), QList<int>({1, 2}));
    // The second entry comes out at 42, the stub's default, so its length was measured.
    EXPECT_EQ(seconds(1), QList<int>({185, 42}));
    // Saved back with the measured length, as UTF-8.
    EXPECT_EQ(playlist(1), fileText({{first, 1, 185}, {second, 2, 42}}));
}

// Clear asks a yes/no question first. Answering No keeps the rows and saves nothing. The second
// call, answered Yes, clears the list and saves an empty file.
TEST_F(PlaylistsTest, ClearAsksAndNoChangesNothing)
{
    lists->AddFile(0, media("a.mp3"));
    lists->AddFile(0, media("b.mp3"));

    recorder.answers = {MsgAnswer::No};
    lists->MenuAction(MenuClear, 0);
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_EQ(recorder.messages[0].title, "清除列表");
    EXPECT_EQ(recorder.messages[0].text, "是否要清空播放列表？");
    EXPECT_EQ(recorder.messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(recorder.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(lists->PathCount(0), 2);
    EXPECT_EQ(views[0]->topLevelItemCount(), 2);
    EXPECT_FALSE(saved(0));

    lists->MenuAction(MenuClear, 0); // Yes
    EXPECT_EQ(lists->PathCount(0), 0);
    EXPECT_EQ(views[0]->topLevelItemCount(), 0);
    EXPECT_EQ(playlist(0), fileText({}));
}

// Moving row 0 up or the last row down changes nothing and saves nothing. A real move renumbers
// the captions, keeps the moved row selected and saves.
TEST_F(PlaylistsTest, MovingPastEitherEndChangesAndSavesNothing)
{
    const QString a = media("a.mp3"), b = media("b.mp3"), c = media("c.mp3");
    for (const QString& p : {a, b, c})
        lists->AddFile(1, p);

    lists->SelectRow(1, 0);
    lists->MoveUp(1);
    lists->SelectRow(1, 2);
    lists->MoveDown(1);
    EXPECT_EQ(lists->Paths(1), QStringList({a, b, c}));
    EXPECT_FALSE(saved(1));

    lists->SelectRow(1, 0);
    lists->MoveDown(1);
    EXPECT_EQ(lists->Paths(1), QStringList({b, a, c}));
    EXPECT_EQ(captions(1), QStringList({"1、b", "2、a", "3、c"}));
    EXPECT_EQ(lists->SelectedRow(1), 1);
    EXPECT_EQ(playlist(1), fileText({{b, 0, 42}, {a, 0, 42}, {c, 0, 42}}));
}

// Drop refuses another list's view and a row past the end. A real drag from view 0 sent to view 1
// must also be refused without nesting a row. A drop from the list's own view swaps rows 0 and 2
// and does not save.
TEST_F(PlaylistsTest, DropIsTakenOnlyFromTheSameList)
{
    const QString a = media("a.mp3"), b = media("b.mp3"), c = media("c.mp3");
    for (const QString& p : {a, b, c}) {
        lists->AddFile(0, p);
        lists->AddFile(1, p);
    }
    lists->SelectRow(1, 0);
    EXPECT_FALSE(lists->CanDrop(1, views[0], 2));
    EXPECT_FALSE(lists->Drop(1, views[0], 2));
    EXPECT_FALSE(lists->CanDrop(1, views[1], 3)); // no row under the pointer
    EXPECT_EQ(lists->Paths(1), QStringList({a, b, c}));

    // A drag that does not come from the list's own view leaves its rows alone.
    window.resize(400, 300);
    views[1]->setGeometry(0, 0, 400, 300);
    window.show();
    // Aims at the centre of row 2, so the drop lands on an item.
    const QPoint target = views[1]->visualItemRect(views[1]->topLevelItem(2)).center();
    // Mime data for row 0 of view 0, as a drag out of list 0 would carry.
    std::unique_ptr<QMimeData> mime(views[0]->model()->mimeData({views[0]->model()->index(0, 0)}));
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(target, actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QDragMoveEvent move(target, actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QDropEvent drop(target, actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    // Enter, move and drop go in that order to the viewport, where the view receives drag events.
    for (QDropEvent* event : std::initializer_list<QDropEvent*>{&enter, &move, &drop}) {
        event->setAccepted(false); // as the window system delivers them
        QApplication::sendEvent(views[1]->viewport(), event);
    }
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(views[1]->topLevelItemCount(), 3);
    // No child under row 2 means the tree did not take the drop as an item move of its own.
    EXPECT_EQ(views[1]->topLevelItem(2)->childCount(), 0);
    EXPECT_EQ(lists->Paths(1), QStringList({a, b, c}));

    EXPECT_TRUE(lists->Drop(1, views[1], 2));
    EXPECT_EQ(lists->Paths(1), QStringList({c, b, a}));
    EXPECT_EQ(captions(1), QStringList({"1、c", "2、b", "3、a"}));
    EXPECT_FALSE(saved(1));
}

// Adding a folder takes only audio extensions, in any letter case. It sorts its own files by name,
// case aside, before entering subfolders in the same order. The link back to the root adds nothing
// again. The add saves and selects row 0.
TEST_F(PlaylistsTest, FolderAddsOwnFilesBeforeSubfoldersInNameOrder)
{
    const QString root = mediaDir.path() + "/music";
    media("music/Z.wav");
    media("music/a.wav");
    media("music/notes.txt");
    media("music/noext");
    media("music/B/b.mp3");
    media("music/B/deeper/d.WMA");
    media("music/c/c.mp2");
    QFile::link(root, root + "/B/loop"); // a link back up is entered once

    lists->chosenFolder = root;
    lists->MenuAction(MenuAddFolder, 2);
    EXPECT_EQ(lists->Paths(2), QStringList({root + "/a.wav", root + "/Z.wav", root + "/B/b.mp3",
                                            root + "/B/deeper/d.WMA", root + "/c/c.mp2"}));
    EXPECT_EQ(modes(2), QList<int>({0, 0, 0, 0, 0}));
    EXPECT_EQ(QFileInfo(PlaylistFileName(2)).fileName(), "AudComm.AUD");
    EXPECT_EQ(ReadPlaylistFile(PlaylistFileName(2)).size(), 5);
    EXPECT_EQ(lists->SelectedRow(2), 0);
}

// The add shows the AddFilesProgress dialog. Cancelling it while the third file is measured keeps
// the first three files and saves them.
TEST_F(PlaylistsTest, CancellingAManyFileAddKeepsWhatWasAdded)
{
    for (int i = 0; i < 8; ++i)
        lists->chosenFiles << media(QStringLiteral("f%1.mp3").arg(i));
    bool dialogSeen = false;
    // This runs inside the measuring, so the dialog is looked up while the add is under way.
    onMeasure = [&](const QString& path) {
        if (path != lists->chosenFiles[2])
            return;
        auto* progress = window.findChild<QProgressDialog*>("AddFilesProgress");
        dialogSeen = progress != nullptr;
        if (progress)
            progress->cancel();
    };

    lists->MenuAction(MenuAddFiles, 0);
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(lists->Paths(0), lists->chosenFiles.mid(0, 3));
    EXPECT_EQ(ReadPlaylistFile(PlaylistFileName(0)).size(), 3);
}

// Stop with nothing selected saves nothing; with row 1 selected it sets mode 2 and saves. Up moves
// the row and saves. All-normal sets every mode to 0 and saves.
TEST_F(PlaylistsTest, ModeButtonsAndAllNormal)
{
    const QString a = media("a.mp3"), b = media("b.mp3");
    lists->AddFile(0, a);
    lists->AddFile(0, b);
    QPushButton up, down, normal, cycle, stop;
    lists->WireButtons(0, &up, &down, &normal, &cycle, &stop);
    EXPECT_FALSE(stop.icon().isNull());

    stop.click(); // nothing selected
    EXPECT_FALSE(saved(0));
    lists->SelectRow(0, 1);
    stop.click();
    EXPECT_EQ(playlist(0), fileText({{a, 0, 42}, {b, 2, 42}}));
    up.click();
    EXPECT_EQ(playlist(0), fileText({{b, 2, 42}, {a, 0, 42}}));

    lists->MenuAction(MenuAllNormal, 0);
    EXPECT_EQ(modes(0), QList<int>({0, 0}));
    EXPECT_EQ(playlist(0), fileText({{b, 0, 42}, {a, 0, 42}}));
}

// The request word holds the list in its upper 16 bits and the operation below them: 0 adds, 1
// removes, and any other value is refused. Any list number of 2 or more means the all-call list.
TEST_F(PlaylistsTest, CopyDataAddsAndRemovesAndIgnoresOtherOperations)
{
    const QString a = media("a.mp3"), b = media("b.mp3");
    EXPECT_FALSE(lists->CopyData(2, a));
    EXPECT_FALSE(saved(0));

    EXPECT_TRUE(lists->CopyData(1u << 16, a));
    // A second add of the same path, and an add of a missing file, are accepted but change
    // nothing.
    EXPECT_TRUE(lists->CopyData(1u << 16, a));
    EXPECT_TRUE(lists->CopyData(1u << 16, mediaDir.path() + "/missing.mp3"));
    EXPECT_EQ(lists->Paths(1), QStringList({a}));
    // A burst of frames is saved once, when it pauses.
    EXPECT_FALSE(saved(1));
    EXPECT_TRUE(lists->List(1)->SavePending());
    QElapsedTimer pause;
    pause.start();
    // Waits up to three save delays. The save must not come much before one delay has passed, and
    // 50 ms is allowed for timer slack.
    EXPECT_TRUE(QTest::qWaitFor([&] { return saved(1); }, TPlayList::SaveDelayMs * 3));
    EXPECT_GE(pause.elapsed(), TPlayList::SaveDelayMs - 50);
    EXPECT_EQ(playlist(1), fileText({{a, 0, 42}}));

    EXPECT_TRUE(lists->CopyData(7u << 16, b)); // list 2 or more: the all-call list
    EXPECT_EQ(lists->Paths(2), QStringList({b}));

    // A list read back from its file has what was still waiting to be saved.
    EXPECT_TRUE(lists->CopyData((1u << 16) | 1, a));
    // The remove empties the list at once, while its save is still pending.
    EXPECT_EQ(lists->PathCount(1), 0);
    lists->Load(1);
    EXPECT_EQ(playlist(1), fileText({}));
    EXPECT_EQ(lists->PathCount(1), 0);
    // So is a list whose console ends meanwhile.
    EXPECT_TRUE(lists->CopyData(1u << 16, a));
    lists = makeLists();
    EXPECT_EQ(playlist(1), fileText({{a, 0, 42}}));
}

// Remove requests are matched against full paths only. A caption prefix is refused with false, an
// unknown path is accepted without change, and a listed path is removed.
TEST_F(PlaylistsTest, ARemoveRequestMatchesPathsOnly)
{
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << media(QStringLiteral("f%1.mp3").arg(i));
        lists->AddFile(1, paths.last(), 5);
    }
    // "1" begins the caption "1、…" of the first row, but names no file.
    EXPECT_FALSE(lists->CopyData((1u << 16) | 1, "1"));
    EXPECT_EQ(lists->Paths(1), paths);
    EXPECT_TRUE(lists->CopyData((1u << 16) | 1, mediaDir.path() + "/other.mp3"));
    EXPECT_EQ(lists->Paths(1), paths);
    EXPECT_TRUE(lists->CopyData((1u << 16) | 1, paths[1]));
    EXPECT_EQ(lists->Paths(1), QStringList({paths[0], paths[2]}));
}

// A folder in the list file's place makes the save fail. The operator gets one warning and the row
// stays in the list.
TEST_F(PlaylistsTest, FailedSaveWarnsTheOperator)
{
    QDir().mkpath(PlaylistFileName(0)); // a folder stands in the file's place
    lists->AddFile(0, media("a.mp3"));
    EXPECT_FALSE(lists->Save(0));
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_EQ(recorder.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(lists->PathCount(0), 1);
}

// Return on the view and a double click on its viewport each call the activate handler with list
// number 2. Return on the empty list calls nothing.
TEST_F(PlaylistsTest, EnterAndDoubleClickActivateAListThatIsNotEmpty)
{
    QList<int> activated;
    lists->SetActivateHandler([&](int list) { activated << list; });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(views[2], &enter);
    EXPECT_TRUE(activated.isEmpty());

    lists->AddFile(2, media("a.mp3"));
    QApplication::sendEvent(views[2], &enter);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(views[2]->viewport(), &dbl);
    EXPECT_EQ(activated, QList<int>({2, 2}));
}

} // namespace
