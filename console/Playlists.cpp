/*
 * Keeps each list view a mirror of its TPlayList and turns the operator's edits into list calls.
 * The constructor binds each view to its list's signals, which insert, remove, redraw and select
 * rows by the same index the list uses. While a change arrives that way m_syncing is set, so the
 * view's own current-item signal is not sent back to the list as a selection. Menu, button and key
 * handlers go through the index-checked wrappers; the menu, move and mode handlers save
 * afterwards. An event filter on each view and its viewport takes over drag and drop and
 * activation.
 */
#include "Playlists.h"

#include "CommUtils.h"
#include "ConsoleLog.h"
#include "MediaScan.h"
#include "ModeIcons.h"
#include "MsgBox.h"
#include "PlaylistFile.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTreeWidget>
#include <algorithm>
#include <memory>

namespace
{

// Adding more files than this at once shows a progress dialog.
constexpr int ProgressThreshold = 3;

// Builds the open dialog's name filters, each in the form "name (patterns)"; for example the
// patterns *.mp3 and *.wav become "*.mp3 *.MP3 *.wav *.WAV".
QStringList openDialogFilters()
{
    // File systems here tell letter case apart; both spellings of each pattern are
    // offered so that "SONG.MP3" is listed too.
    const auto filter = [](const QString& name, const QStringList& patterns) {
        QStringList both;
        for (const QString& p : patterns)
            both << p << p.toUpper();
        return QStringLiteral("%1 (%2)").arg(name, both.join(u' '));
    };
    return {
        filter(QStringLiteral("音频文件"), {"*.mp3", "*.mp1", "*.mp2", "*.wav", "*.wma", "*.midi"}),
        filter(QStringLiteral("视频文件"),
               {"*.mpeg", "*.vob", "*.mpg", "*.wmv", "*.avi", "*.asf", "*.dat"}),
        QStringLiteral("所有文件 (*)")};
}

} // namespace

// Stores the view, viewport and list of each index n together, so list n is always shown by view
// n; both arrays must hold ListCount entries. Each view is bound right after setup, and binding
// fills it from its list at once.
TPlaylists::TPlaylists(QTreeWidget* const views[ListCount], TPlayList* const lists[ListCount],
                       QWidget* dialogParent, QObject* parent)
    : QObject(parent), m_dialogParent(dialogParent)
{
    for (int n = 0; n < ListCount; ++n) {
        m_views[n] = views[n];
        m_viewports[n] = views[n]->viewport();
        m_lists[n] = lists[n];
        setupView(views[n]);
        bind(n);
    }
}

void TPlaylists::setupView(QTreeWidget* view)
{
    // Only widens the view: a window that already set more columns keeps them, and every column
    // that showRow fills exists.
    if (view->columnCount() < ListColumnCount)
        view->setColumnCount(ListColumnCount);
    view->setColumnHidden(ColSeconds, true);
    view->setRootIsDecorated(false);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setDragEnabled(true);
    view->setAcceptDrops(true);
    view->viewport()->setAcceptDrops(true);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    // A drop is answered as a copy so that the view never removes the dragged row
    // itself; the drop handler exchanges the rows.
    view->setDefaultDropAction(Qt::CopyAction);
    // Both the view and its viewport are filtered because key presses arrive at the view, while
    // mouse and drag events arrive at the viewport; eventFilter tells the two apart.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

void TPlaylists::bind(int n)
{
    QTreeWidget* view = m_views[n];
    TPlayList* list = m_lists[n];
    // Changes made to the view from its list do not come back to the list.
    auto quietly = [this](auto change) {
        const bool was = m_syncing;
        m_syncing = true;
        change();
        m_syncing = was;
    };
    connect(list, &TPlayList::Reset, this, [this, n, quietly] { quietly([&] { rebuild(n); }); });
    connect(list, &TPlayList::Added, this, [this, view, list, quietly](int row) {
        quietly([&] {
            // The new item goes to the list's row index, keeping view rows aligned one to one with
            // list rows, so a later Removed or RowChanged for that row finds the same item.
            auto* item = new QTreeWidgetItem;
            showRow(item, list->At(row));
            view->insertTopLevelItem(row, item);
        });
    });
    connect(list, &TPlayList::Removed, this,
            [view, quietly](int row) { quietly([&] { delete view->takeTopLevelItem(row); }); });
    connect(list, &TPlayList::RowChanged, this, [this, view, list, quietly](int row) {
        quietly([&] {
            // A row the view does not have is skipped, not created.
            if (QTreeWidgetItem* item = view->topLevelItem(row))
                showRow(item, list->At(row));
        });
    });
    connect(list, &TPlayList::SelectionMoved, this, [view, quietly](int row) {
        quietly([&] {
            if (QTreeWidgetItem* item = view->topLevelItem(row)) {
                view->setCurrentItem(item);
                view->scrollToItem(item);
            }
        });
    });
    connect(list, &TPlayList::SaveFailed, this, [this](const QString& fileName) {
        // The message box title is the dialog parent's window title, or the program title when
        // there is no parent or that title is empty.
        QString title = m_dialogParent ? m_dialogParent->window()->windowTitle() : QString();
        if (title.isEmpty())
            title = AppTitle;
        ShowMessageBox(m_dialogParent, title, MsgIcon::Warning,
                       QStringLiteral("无法保存播放列表 %1").arg(fileName));
    });
    // The operator's choice of a row is the list's selected row.
    connect(view, &QTreeWidget::currentItemChanged, this,
            [this, view, list](QTreeWidgetItem* current) {
                // Skipped while the view is changed from its list: otherwise setCurrentItem in
                // rebuild or in the SelectionMoved handler would call Select back into the list
                // that just chose the row. A null current item, as after clear, selects nothing.
                if (!m_syncing && current)
                    list->Select(view->indexOfTopLevelItem(current));
            });
    // Fills the view from the list's present state, so entries that existed before binding are
    // shown too.
    quietly([&] { rebuild(n); });
}

// Fills one row from an entry; the hidden seconds column holds the length clamped to at least
// zero, so a length of -1 is stored as "0".
void TPlaylists::showRow(QTreeWidgetItem* item, const TListEntry& entry)
{
    item->setText(ColCaption, entry.Caption());
    item->setText(ColLength, LengthText(entry.Seconds));
    item->setIcon(ColMode, m_modeIcons.Icon(int(entry.Mode)));
    item->setText(ColSeconds, QString::number(std::max(entry.Seconds, 0)));
}

// Rebuilds in one batch: clear deletes the old items, then all new items are added together. With
// no selected row, Selected gives -1, topLevelItem gives nullptr and no row becomes current.
void TPlaylists::rebuild(int n)
{
    QTreeWidget* view = m_views[n];
    view->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(m_lists[n]->Count());
    for (const TListEntry& entry : m_lists[n]->Entries()) {
        auto* item = new QTreeWidgetItem;
        showRow(item, entry);
        items.append(item);
    }
    view->addTopLevelItems(items);
    if (QTreeWidgetItem* item = view->topLevelItem(m_lists[n]->Selected()))
        view->setCurrentItem(item);
}

QTreeWidget* TPlaylists::View(int list) const
{
    // Like the other public wrappers, checks the list index first, so an index outside
    // 0..ListCount-1 gives a null or neutral result and never reaches the arrays.
    return validList(list) ? m_views[list] : nullptr;
}

TPlayList* TPlaylists::List(int list) const
{
    return validList(list) ? m_lists[list] : nullptr;
}

bool TPlaylists::validRow(int list, int row) const
{
    // A row counts only inside a valid list; the list itself decides its row range.
    return validList(list) && m_lists[list]->ValidRow(row);
}

int TPlaylists::PathCount(int list) const
{
    return validList(list) ? m_lists[list]->Count() : 0;
}

QStringList TPlaylists::Paths(int list) const
{
    return validList(list) ? m_lists[list]->Paths() : QStringList();
}

QString TPlaylists::PathAt(int list, int row) const
{
    return validRow(list, row) ? m_lists[list]->PathAt(row) : QString();
}

int TPlaylists::ModeAt(int list, int row) const
{
    // -1 stands for no mode, since mode indexes start at 0.
    return validRow(list, row) ? int(m_lists[list]->At(row).Mode) : -1;
}

int TPlaylists::SecondsAt(int list, int row) const
{
    return validRow(list, row) ? m_lists[list]->At(row).Seconds : 0;
}

int TPlaylists::SelectedRow(int list) const
{
    return validList(list) ? m_lists[list]->Selected() : -1;
}

void TPlaylists::SelectRow(int list, int row)
{
    if (validList(list))
        m_lists[list]->Select(row);
}

bool TPlaylists::AddFile(int list, const QString& path, int seconds, int mode)
{
    // The int mode is cast to TEntryMode without a check; an invalid list gives false without
    // touching any list.
    return validList(list) && m_lists[list]->Add(path, seconds, TEntryMode(mode));
}

int TPlaylists::AddPaths(int list, const QStringList& paths)
{
    // Re-entry is refused while an add runs, because processEvents below lets menus and dialogs
    // run meanwhile; the scope guard clears the flag on every way out.
    if (!validList(list) || m_adding)
        return 0;
    m_adding = true;
    const auto done = qScopeGuard([this] { m_adding = false; });
    std::unique_ptr<QProgressDialog> progress;
    // For example 4 paths exceed ProgressThreshold and get a dialog ranging 0..4, while 3 paths
    // are added with no dialog.
    if (paths.size() > ProgressThreshold) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("正在添加歌曲……"),
                                                     QStringLiteral("取消"), 0, int(paths.size()),
                                                     m_dialogParent);
        progress->setObjectName(QStringLiteral("AddFilesProgress"));
        // Window modality blocks the parent window while the dialog's Cancel stays usable; a
        // minimum duration of 0 shows the dialog at once instead of after Qt's default delay.
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        progress->setValue(0);
    }
    int added = 0;
    for (int i = 0; i < paths.size(); ++i) {
        // Cancelling stops before the next file; files already added stay in the list.
        if (progress && progress->wasCanceled())
            break;
        if (AddFile(list, paths[i]))
            ++added;
        if (progress)
            progress->setValue(i + 1);
        // Keeps the window repainting and lets a click on Cancel be seen between files, also when
        // no dialog is shown.
        QCoreApplication::processEvents();
    }
    return added;
}

void TPlaylists::RemoveRow(int list, int row)
{
    if (validList(list))
        m_lists[list]->Remove(row);
}

void TPlaylists::RemoveSelected(int list)
{
    // With no selected row this passes -1 on to the list's Remove.
    RemoveRow(list, SelectedRow(list));
}

void TPlaylists::Exchange(int list, int a, int b)
{
    if (validList(list))
        m_lists[list]->Exchange(a, b);
}

int TPlaylists::Find(int list, const QString& path)
{
    return validList(list) ? m_lists[list]->Find(path) : -1;
}

void TPlaylists::Clear(int list)
{
    if (validList(list))
        m_lists[list]->Clear();
}

void TPlaylists::SetModeAt(int list, int row, int mode)
{
    if (validList(list))
        m_lists[list]->SetMode(row, TEntryMode(mode));
}

void TPlaylists::Load(int list)
{
    if (validList(list))
        m_lists[list]->Load();
}

bool TPlaylists::Save(int list)
{
    return validList(list) && m_lists[list]->Save();
}

void TPlaylists::MenuAction(int tag, int list)
{
    // Every handled tag ends by saving the list and selecting its first row; an unknown tag, a
    // declined clear or an add still running returns without either.
    if (!validList(list) || m_adding)
        return;
    switch (tag) {
    case MenuAddFiles:
        AddPaths(list, ChooseFiles());
        break;
    case MenuRemove:
        RemoveSelected(list);
        break;
    case MenuClear:
        // An empty list is not asked about; it still goes on to the save and select below.
        if (PathCount(list) > 0) {
            if (ShowMessageBox(m_dialogParent, QStringLiteral("清除列表"), MsgIcon::Question,
                               QStringLiteral("是否要清空播放列表？"),
                               MsgButtons::YesNo) != MsgAnswer::Yes)
                return;
            Clear(list);
        }
        break;
    case MenuAddFolder: {
        QString folder = ChooseFolder();
        if (folder.isEmpty())
            break;
        // Ensures the folder ends with a slash before scanning; for example "/media/music" becomes
        // "/media/music/".
        if (!folder.endsWith(u'/'))
            folder += u'/';
        AddPaths(list, ScanAudioFolder(folder));
        break;
    }
    case MenuAllNormal:
        // PathCount is read on each round; setting a mode does not change the count.
        for (int row = 0; row < PathCount(list); ++row)
            SetModeAt(list, row, 0);
        break;
    default:
        return;
    }
    // Saved even when the file dialog was cancelled or nothing was added.
    Save(list);
    SelectRow(list, 0);
}

void TPlaylists::CdromScan(int list, const QString& mountPoint)
{
    // Scans first and leaves the list untouched when the disc yields nothing; otherwise the old
    // entries are cleared and the found files added. Unlike MenuAction, nothing is saved here.
    if (!validList(list) || m_adding)
        return;
    const QStringList found = ScanAudioFolder(mountPoint);
    if (found.isEmpty())
        return;
    Clear(list);
    AddPaths(list, found);
}

void TPlaylists::AddCdromItems(QMenu* menu, std::function<int()> menuList)
{
    // Nothing is added when no optical mount is found.
    const QStringList mounts = OpticalMountPoints();
    if (mounts.isEmpty())
        return;
    menu->addSeparator();
    for (const QString& mount : mounts) {
        QAction* item = menu->addAction(QStringLiteral("扫描光驱 [%1：]").arg(mount));
        item->setData(mount);
        // menuList is called when the item fires, not while the menu is built, so the list scanned
        // is the one the menu's Tag names at that moment.
        connect(item, &QAction::triggered, this,
                [this, mount, menuList] { CdromScan(menuList(), mount); });
    }
}

void TPlaylists::MoveUp(int list)
{
    const int row = SelectedRow(list);
    // Nothing moves without a selected row, in a list of fewer than two rows, or when the selected
    // row is already the first.
    if (row < 0 || PathCount(list) < 2 || row == 0)
        return;
    Exchange(list, row, row - 1);
    Save(list);
}

void TPlaylists::MoveDown(int list)
{
    const int row = SelectedRow(list);
    // Likewise nothing moves from the last row; with 5 rows and row 4 selected the call returns.
    if (row < 0 || PathCount(list) < 2 || row == PathCount(list) - 1)
        return;
    Exchange(list, row, row + 1);
    Save(list);
}

void TPlaylists::SetMode(int list, int mode)
{
    const int row = SelectedRow(list);
    // Without a selected row no mode is set and nothing is saved.
    if (row < 0)
        return;
    SetModeAt(list, row, mode);
    Save(list);
}

bool TPlaylists::CanDrop(int list, const QObject* source, int row) const
{
    // Only a drag from this list's own view onto an existing row fits; a point below the last row
    // gives row -1 and is refused.
    return validRow(list, row) && source == m_views[list];
}

bool TPlaylists::Drop(int list, const QObject* source, int row)
{
    // The dragged row is taken to be the selected row; it is exchanged with the target row, and
    // nothing is saved.
    const int selected = SelectedRow(list);
    if (!CanDrop(list, source, row) || selected < 0)
        return false;
    Exchange(list, selected, row);
    return true;
}

bool TPlaylists::CopyData(uint32_t wParam, const QString& path)
{
    // CopyDataToLists gets all ListCount lists together with wParam and the path.
    return CopyDataToLists(m_lists, wParam, path);
}

void TPlaylists::SetActivateHandler(ActivateFn onActivate)
{
    m_onActivate = std::move(onActivate);
}

void TPlaylists::WireButtons(int list, QAbstractButton* up, QAbstractButton* down,
                             QAbstractButton* normal, QAbstractButton* cycle,
                             QAbstractButton* breakpoint)
{
    connect(up, &QAbstractButton::clicked, this, [this, list] { MoveUp(list); });
    connect(down, &QAbstractButton::clicked, this, [this, list] { MoveDown(list); });
    // Buttons sit in mode order, so button i sets mode i and shows icon i; the loop relies on
    // EntryModeCount matching the three buttons passed in.
    QAbstractButton* modeButtons[EntryModeCount] = {normal, cycle, breakpoint};
    for (int mode = 0; mode < EntryModeCount; ++mode) {
        modeButtons[mode]->setIcon(m_modeIcons.Icon(mode));
        connect(modeButtons[mode], &QAbstractButton::clicked, this,
                [this, list, mode] { SetMode(list, mode); });
    }
}

QStringList TPlaylists::ChooseFiles()
{
    QFileDialog dialog(m_dialogParent);
    dialog.setObjectName(QStringLiteral("OpenFileDialog"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(openDialogFilters());
    dialog.setSizeGripEnabled(true);
    // A dialog that is not accepted gives an empty list, which AddPaths turns into adding nothing.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString TPlaylists::ChooseFolder()
{
    // Cancelling gives an empty string, which MenuAction treats as no folder chosen.
    return QFileDialog::getExistingDirectory(m_dialogParent, QStringLiteral("请选择歌曲目录"));
}

int TPlaylists::listOfObject(const QObject* object) const
{
    // Matches by pointer only, never calling the watched object; -1 for any object that is not one
    // of the views or viewports.
    for (int n = 0; n < ListCount; ++n)
        if (object == m_views[n] || object == m_viewports[n])
            return n;
    return -1;
}

bool TPlaylists::eventFilter(QObject* watched, QEvent* event)
{
    const int list = listOfObject(watched);
    // Events of other objects go to the default filter untouched.
    if (list < 0)
        return QObject::eventFilter(watched, event);
    QTreeWidget* view = m_views[list];
    const bool onViewport = watched == m_viewports[list];

    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        if (!onViewport)
            break;
        auto* drop = static_cast<QDropEvent*>(event);
        // itemAt gives nullptr over empty space, and its index -1 then never fits.
        const int row = view->indexOfTopLevelItem(view->itemAt(drop->position().toPoint()));
        // Entering is accepted for the list's own rows so that the moves that follow
        // are seen; whether a drop fits is decided over each row.
        bool fits = false;
        if (event->type() == QEvent::DragEnter)
            fits = drop->source() == view;
        else if (event->type() == QEvent::DragMove)
            fits = CanDrop(list, drop->source(), row);
        else
            fits = Drop(list, drop->source(), row);
        if (fits) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        // All three drag events on the viewport are consumed, so the view's own drag handling
        // never moves or removes rows.
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // A double click activates the list only when it has entries; the event still goes on to
        // the view afterwards.
        if (onViewport && m_onActivate && PathCount(list) > 0)
            m_onActivate(list);
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return and Enter arrive at the view, not its viewport; they are consumed even when the
        // list is empty or no handler is set.
        if (!onViewport && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            if (m_onActivate && PathCount(list) > 0)
                m_onActivate(list);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
