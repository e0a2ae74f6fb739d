#pragma once
// The views of the three lists the operator edits (0, 1: the players' manual lists; 2:
// the all-call list). Each list view shows its list (TPlayList, owned by the console
// core) and follows its signals; the list is saved to its playlist file after every
// change made through the list operations. The main window hands over its list views,
// buttons and menu and forwards its handlers here.
#include "CommType.h"
#include "ModeIcons.h"
#include "PlayList.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QAbstractButton;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// Columns of a list view. The mode column shows the mode's icon and keeps the mode as
// an int in its Qt::UserRole data; the seconds column is hidden.
enum TListColumn { ColCaption = 0, ColLength = 1, ColMode = 2, ColSeconds = 3, ListColumnCount };

// Tags of the items of the list-operations menu PopupMenuOP.
enum TListMenuTag {
    MenuAddFiles = 1,
    MenuRemove = 2,
    MenuClear = 3,
    MenuAddFolder = 4,
    MenuAllNormal = 5
};

class TPlaylists : public QObject
{
    Q_OBJECT
public:
    // A double click or Enter in a list that is not empty.
    using ActivateFn = std::function<void(int list)>;

    // Sets the views up: the hidden seconds column, single selection, dragging within
    // one list, and binds each to its list. Header texts and widths stay as the window
    // set them.
    TPlaylists(QTreeWidget* const views[ListCount], TPlayList* const lists[ListCount],
               QWidget* dialogParent, QObject* parent = nullptr);

    QTreeWidget* View(int list) const;
    TPlayList* List(int list) const;

    // Entries. Out-of-range rows give an empty path, mode -1, 0 seconds.
    int PathCount(int list) const;
    QStringList Paths(int list) const;
    QString PathAt(int list, int row) const;
    int ModeAt(int list, int row) const;
    int SecondsAt(int list, int row) const;
    int SelectedRow(int list) const; // -1 when none
    // Selects the row, makes it current and scrolls it into view.
    void SelectRow(int list, int row);

    // List operations. None of them saves the list file; the actions below do.
    // False when the path is already in the list (paths are compared exactly) or is
    // one a playlist cannot hold (PlaylistPathAcceptable; logged). A length of 0 is
    // measured. Every way into a list (dialogs, folder watcher, loading) comes here.
    bool AddFile(int list, const QString& path, int seconds = 0, int mode = 0);
    // Adds each path (measured, mode 0), keeping the window live; for more than a few
    // files a progress dialog offers to cancel (files added so far stay). Returns the
    // number added.
    int AddPaths(int list, const QStringList& paths);
    void RemoveRow(int list, int row);
    void RemoveSelected(int list);
    // Exchanges two rows with their paths, renumbers their captions and selects row b.
    void Exchange(int list, int a, int b);
    // The first row from the second on, then the first, whose caption begins with path;
    // failing that the row of path in the path list. The row found is selected and
    // scrolled into view. -1 when none, or for an empty path.
    int Find(int list, const QString& path);
    // Empties the list, entries of missing files included.
    void Clear(int list);
    void SetModeAt(int list, int row, int mode);

    // The list's playlist file (PlaylistFileName). Loading replaces the list; files
    // that do not exist are not shown, but their entries are saved again after the
    // shown ones until the list is cleared or the folder watcher removes them, so that
    // a stick mounted late finds its entries. Lengths measured while loading are saved
    // back. A failed save is reported to the operator and gives false.
    void Load(int list);
    bool Save(int list);

    // Handlers of the main window.
    // A PopupMenuOP item by its Tag, list = the menu's Tag.
    void MenuAction(int tag, int list);
    // Replaces the list with the audio files of an optical disc; not saved.
    void CdromScan(int list, const QString& mountPoint);
    // Appends a separator and one "扫描光驱 [%s：]" item per mounted optical disc;
    // menuList gives the menu's Tag when an item is chosen.
    void AddCdromItems(QMenu* menu, std::function<int()> menuList);
    // Up ("上移", Tag 0) and down ("下移", Tag 1): with a selected row that can move,
    // exchanges it with its neighbour and saves.
    void MoveUp(int list);
    void MoveDown(int list);
    // A mode button: the selected row's mode becomes mode, and the list is saved.
    void SetMode(int list, int mode);
    // Drag and drop: a row dragged from view source may be dropped on row of list only
    // when source is that list's own view. Drop exchanges the selected row with row,
    // without saving.
    bool CanDrop(int list, const QObject* source, int row) const;
    bool Drop(int list, const QObject* source, int row);
    // The folder watcher's copy-data message (CopyDataToLists).
    bool CopyData(uint32_t wParam, const QString& path);

    void SetActivateHandler(ActivateFn onActivate);
    // Connects a list's up/down and mode buttons ("正常", "循环", "断点") and gives the
    // mode buttons their icons.
    void WireButtons(int list, QAbstractButton* up, QAbstractButton* down, QAbstractButton* normal,
                     QAbstractButton* cycle, QAbstractButton* breakpoint);

protected:
    // The open dialog OpenFileDialog and the folder dialog; tests replace them.
    virtual QStringList ChooseFiles();
    virtual QString ChooseFolder();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool validList(int list) const { return list >= 0 && list < ListCount; }
    bool validRow(int list, int row) const;
    int listOfObject(const QObject* object) const;
    void setupView(QTreeWidget* view);
    // The view follows its list.
    void bind(int list);
    void showRow(QTreeWidgetItem* item, const TListEntry& entry);
    void rebuild(int list);

    QTreeWidget* m_views[ListCount] = {};
    // Kept apart so that events of a view being destroyed are matched without calling
    // into it.
    QWidget* m_viewports[ListCount] = {};
    TPlayList* m_lists[ListCount] = {};
    QWidget* m_dialogParent;
    bool m_syncing = false; // the views are being changed from their lists
    TModeIcons m_modeIcons;
    ActivateFn m_onActivate;
    bool m_adding = false;
};
