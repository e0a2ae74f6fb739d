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
#include <memory>

namespace
{

// Adding more files than this at once shows a progress dialog.
constexpr int ProgressThreshold = 3;

QString captionOf(int number, const QString& path)
{
    return QStringLiteral("%1、%2").arg(number).arg(ShownFileName(path));
}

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

QString ShownFileName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return name;
    return name.left(name.indexOf(name.mid(dot), 0, Qt::CaseInsensitive));
}

QString LengthText(int seconds)
{
    if (seconds < 3600)
        return QString::asprintf("%.2d:%.2d", seconds / 60, seconds % 60);
    return QString::asprintf("%.2d:%.2d:%.2d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

TPlaylists::TPlaylists(QTreeWidget* const views[ListCount], MeasureFn measure,
                       QWidget* dialogParent, QObject* parent)
    : QObject(parent), m_measure(std::move(measure)), m_dialogParent(dialogParent)
{
    for (int n = 0; n < ListCount; ++n) {
        m_views[n] = views[n];
        setupView(views[n]);
    }
}

void TPlaylists::setupView(QTreeWidget* view)
{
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
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

QTreeWidget* TPlaylists::View(int list) const
{
    return validList(list) ? m_views[list] : nullptr;
}

bool TPlaylists::validRow(int list, int row) const
{
    return validList(list) && row >= 0 && row < m_views[list]->topLevelItemCount() &&
           row < PathLists[list].size();
}

int TPlaylists::PathCount(int list) const
{
    return validList(list) ? int(PathLists[list].size()) : 0;
}

QString TPlaylists::PathAt(int list, int row) const
{
    return validRow(list, row) ? PathLists[list].at(row) : QString();
}

int TPlaylists::ModeAt(int list, int row) const
{
    if (!validRow(list, row))
        return -1;
    return m_views[list]->topLevelItem(row)->data(ColMode, Qt::UserRole).toInt();
}

int TPlaylists::SecondsAt(int list, int row) const
{
    if (!validRow(list, row))
        return 0;
    return m_views[list]->topLevelItem(row)->text(ColSeconds).toInt();
}

int TPlaylists::StepRow(int list, TStep step, bool random)
{
    const int count = PathCount(list);
    if (count == 0)
        return -1;
    int selected = SelectedRow(list);
    if (selected < 0) {
        selected = 0;
        SelectRow(list, 0);
    }
    switch (step) {
    case TStep::Same:
        return selected;
    case TStep::Next:
        return random ? int(QRandomGenerator::global()->bounded(count)) : (selected + 1) % count;
    case TStep::Previous:
        return selected > 0 ? selected - 1 : count - 1;
    }
    return selected;
}

int TPlaylists::SelectedRow(int list) const
{
    if (!validList(list))
        return -1;
    int row = -1;
    for (QTreeWidgetItem* item : m_views[list]->selectedItems()) {
        const int r = m_views[list]->indexOfTopLevelItem(item);
        if (r >= 0 && (row < 0 || r < row))
            row = r;
    }
    return row;
}

void TPlaylists::SelectRow(int list, int row)
{
    if (!validRow(list, row))
        return;
    QTreeWidgetItem* item = m_views[list]->topLevelItem(row);
    m_views[list]->setCurrentItem(item);
    m_views[list]->scrollToItem(item);
}

bool TPlaylists::AddFile(int list, const QString& path, int seconds, int mode)
{
    if (!validList(list) || PathLists[list].contains(path))
        return false;
    if (!PlaylistPathAcceptable(path)) {
        qCWarning(kvConsole) << "not added to list" << list << ": a path a playlist cannot hold"
                             << path;
        return false;
    }
    if (seconds == 0 && m_measure) {
        try {
            seconds = std::max(0, m_measure(path));
        } catch (...) {
            seconds = 0;
        }
    }
    QTreeWidget* view = m_views[list];
    auto* item = new QTreeWidgetItem;
    item->setText(ColCaption, captionOf(view->topLevelItemCount() + 1, path));
    item->setText(ColLength, LengthText(seconds));
    item->setIcon(ColMode, ModeIcon(mode));
    item->setData(ColMode, Qt::UserRole, mode);
    item->setText(ColSeconds, QString::number(seconds));
    view->addTopLevelItem(item);
    PathLists[list].append(path);
    return true;
}

int TPlaylists::AddPaths(int list, const QStringList& paths)
{
    if (!validList(list) || m_adding)
        return 0;
    m_adding = true;
    const auto done = qScopeGuard([this] { m_adding = false; });
    std::unique_ptr<QProgressDialog> progress;
    if (paths.size() > ProgressThreshold) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("正在添加歌曲……"),
                                                     QStringLiteral("取消"), 0, int(paths.size()),
                                                     m_dialogParent);
        progress->setObjectName(QStringLiteral("AddFilesProgress"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        progress->setValue(0);
    }
    int added = 0;
    for (int i = 0; i < paths.size(); ++i) {
        if (progress && progress->wasCanceled())
            break;
        if (AddFile(list, paths[i]))
            ++added;
        if (progress)
            progress->setValue(i + 1);
        QCoreApplication::processEvents();
    }
    return added;
}

void TPlaylists::RemoveRow(int list, int row)
{
    if (!validRow(list, row))
        return;
    delete m_views[list]->takeTopLevelItem(row);
    PathLists[list].removeAt(row);
}

void TPlaylists::RemoveSelected(int list)
{
    RemoveRow(list, SelectedRow(list));
}

void TPlaylists::Exchange(int list, int a, int b)
{
    if (!validRow(list, a) || !validRow(list, b))
        return;
    QTreeWidgetItem* itemA = m_views[list]->topLevelItem(a);
    QTreeWidgetItem* itemB = m_views[list]->topLevelItem(b);
    for (int col = 0; col < ListColumnCount; ++col) {
        for (int role : {int(Qt::DisplayRole), int(Qt::DecorationRole), int(Qt::UserRole)}) {
            const QVariant value = itemA->data(col, role);
            itemA->setData(col, role, itemB->data(col, role));
            itemB->setData(col, role, value);
        }
    }
    PathLists[list].swapItemsAt(a, b);
    itemA->setText(ColCaption, captionOf(a + 1, PathLists[list].at(a)));
    itemB->setText(ColCaption, captionOf(b + 1, PathLists[list].at(b)));
    SelectRow(list, b);
}

int TPlaylists::Find(int list, const QString& path)
{
    if (!validList(list) || path.isEmpty())
        return -1;
    const QTreeWidget* view = m_views[list];
    const int count = view->topLevelItemCount();
    int found = -1;
    for (int i = 1; i <= count && found < 0; ++i) {
        const int row = i % count;
        if (view->topLevelItem(row)->text(ColCaption).startsWith(path))
            found = row;
    }
    if (found < 0)
        found = int(PathLists[list].indexOf(path));
    if (found >= 0)
        SelectRow(list, found);
    return validRow(list, found) ? found : -1;
}

void TPlaylists::Clear(int list)
{
    if (!validList(list))
        return;
    m_views[list]->clear();
    PathLists[list].clear();
    m_missing[list].clear();
}

void TPlaylists::SetModeAt(int list, int row, int mode)
{
    if (!validRow(list, row))
        return;
    QTreeWidgetItem* item = m_views[list]->topLevelItem(row);
    item->setIcon(ColMode, ModeIcon(mode));
    item->setData(ColMode, Qt::UserRole, mode);
}

void TPlaylists::Load(int list)
{
    if (!validList(list))
        return;
    Clear(list);
    bool measured = false;
    for (const TPlaylistEntry& e : ReadPlaylistFile(PlaylistFileName(list))) {
        if (e.Path.contains(QChar(0)))
            continue;
        // A file that is missing now (a stick not mounted yet) is not shown, but its
        // entry stays in the file.
        if (!QFileInfo(e.Path).isFile()) {
            m_missing[list].append(e);
            continue;
        }
        // A mode this console does not know plays as a normal entry.
        const int mode = e.Mode < EntryModeCount ? e.Mode : 0;
        if (AddFile(list, e.Path, e.Seconds, mode) && e.Seconds == 0)
            measured = true;
    }
    if (measured)
        Save(list);
}

bool TPlaylists::Save(int list)
{
    if (!validList(list))
        return false;
    QList<TPlaylistEntry> entries;
    const int count = std::min(int(PathLists[list].size()), m_views[list]->topLevelItemCount());
    for (int row = 0; row < count; ++row)
        entries.append({PathLists[list].at(row), ModeAt(list, row), SecondsAt(list, row)});
    for (const TPlaylistEntry& e : std::as_const(m_missing[list])) {
        if (!PathLists[list].contains(e.Path))
            entries.append(e);
    }
    const QString fileName = PlaylistFileName(list);
    if (WritePlaylistFile(fileName, entries))
        return true;
    QString title = m_dialogParent ? m_dialogParent->window()->windowTitle() : QString();
    if (title.isEmpty())
        title = AppTitle;
    ShowMessageBox(m_dialogParent, title, MsgIcon::Warning,
                   QStringLiteral("无法保存播放列表 %1").arg(fileName));
    return false;
}

void TPlaylists::MenuAction(int tag, int list)
{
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
        if (!folder.endsWith(u'/'))
            folder += u'/';
        AddPaths(list, ScanAudioFolder(folder));
        break;
    }
    case MenuAllNormal:
        for (int row = 0; row < PathCount(list); ++row)
            SetModeAt(list, row, 0);
        break;
    default:
        return;
    }
    Save(list);
    SelectRow(list, 0);
}

void TPlaylists::CdromScan(int list, const QString& mountPoint)
{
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
    const QStringList mounts = OpticalMountPoints();
    if (mounts.isEmpty())
        return;
    menu->addSeparator();
    for (const QString& mount : mounts) {
        QAction* item = menu->addAction(QStringLiteral("扫描光驱 [%1：]").arg(mount));
        item->setData(mount);
        connect(item, &QAction::triggered, this,
                [this, mount, menuList] { CdromScan(menuList(), mount); });
    }
}

void TPlaylists::MoveUp(int list)
{
    const int row = SelectedRow(list);
    if (row < 0 || PathCount(list) < 2 || row == 0)
        return;
    Exchange(list, row, row - 1);
    Save(list);
}

void TPlaylists::MoveDown(int list)
{
    const int row = SelectedRow(list);
    if (row < 0 || PathCount(list) < 2 || row == PathCount(list) - 1)
        return;
    Exchange(list, row, row + 1);
    Save(list);
}

void TPlaylists::SetMode(int list, int mode)
{
    const int row = SelectedRow(list);
    if (row < 0)
        return;
    SetModeAt(list, row, mode);
    Save(list);
}

bool TPlaylists::CanDrop(int list, const QObject* source, int row) const
{
    return validRow(list, row) && source == m_views[list];
}

bool TPlaylists::Drop(int list, const QObject* source, int row)
{
    const int selected = SelectedRow(list);
    if (!CanDrop(list, source, row) || selected < 0)
        return false;
    Exchange(list, selected, row);
    return true;
}

bool TPlaylists::CopyData(uint32_t wParam, const QString& path)
{
    const int operation = int(wParam & 0xFFFF);
    const int list = std::min(int(wParam >> 16), int(AllCallList));
    if (operation == 0) {
        if (QFileInfo(path).isFile())
            AddFile(list, path);
    } else if (operation == 1) {
        RemoveRow(list, Find(list, path));
        m_missing[list].removeIf([&](const TPlaylistEntry& e) { return e.Path == path; });
        SelectRow(list, 0);
    } else {
        return false;
    }
    Save(list);
    return true;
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
    QAbstractButton* modeButtons[EntryModeCount] = {normal, cycle, breakpoint};
    for (int mode = 0; mode < EntryModeCount; ++mode) {
        modeButtons[mode]->setIcon(ModeIcon(mode));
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
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString TPlaylists::ChooseFolder()
{
    return QFileDialog::getExistingDirectory(m_dialogParent, QStringLiteral("请选择歌曲目录"));
}

int TPlaylists::listOfObject(const QObject* object) const
{
    for (int n = 0; n < ListCount; ++n)
        if (object == m_views[n] || object == m_views[n]->viewport())
            return n;
    return -1;
}

bool TPlaylists::eventFilter(QObject* watched, QEvent* event)
{
    const int list = listOfObject(watched);
    if (list < 0)
        return QObject::eventFilter(watched, event);
    QTreeWidget* view = m_views[list];
    const bool onViewport = watched == view->viewport();

    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        if (!onViewport)
            break;
        auto* drop = static_cast<QDropEvent*>(event);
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
        return true;
    }
    case QEvent::MouseButtonDblClick:
        if (onViewport && m_onActivate && PathCount(list) > 0)
            m_onActivate(list);
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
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
