/*
 * Shows an event's files in a single-select list, each with its play count and place, and moves
 * the selected row one step with 向上 or 向下. SetFiles fills the list and stores each row's starting
 * index in column 2's user data. That data moves with the row, so OkClick can tell whether any row
 * left its starting place, and only then asks whether to set the save flag. Files reads the rows
 * back in list order.
 */
#include "AdjustOrderUnit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TAdjustOrderForm::TAdjustOrderForm(QWidget* parent)
    : TDesignDialog(parent, "TAdjustOrderForm", "调整歌曲播放次序")
{
    resize(560, 360);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    ListViewPlayList = new QTreeWidget(this);
    ListViewPlayList->setObjectName("ListViewPlayList");
    ListViewPlayList->setRootIsDecorated(false);
    ListViewPlayList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewPlayList->setSelectionMode(QAbstractItemView::SingleSelection);
    ListViewPlayList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewPlayList->setHeaderLabels({"音频文件", "次数", "顺序"});
    ListViewPlayList->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    ListViewPlayList->headerItem()->setTextAlignment(2, Qt::AlignCenter);
    ListViewPlayList->header()->setStretchLastSection(false);
    ListViewPlayList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListViewPlayList->setColumnWidth(1, 60);
    ListViewPlayList->setColumnWidth(2, 60);
    row->addWidget(ListViewPlayList, 1);
    auto* side = new QVBoxLayout;
    auto* up = new QPushButton("向上", this);
    up->setObjectName("spSkinButtonUp");
    // Both buttons call spSkinButtonUpClick, and the Tag property read in the lambda gives the
    // direction: 1 for up, 2 for down.
    up->setProperty("Tag", 1);
    auto* down = new QPushButton("向下", this);
    down->setObjectName("spSkinButtonDown");
    down->setProperty("Tag", 2);
    spSkinButtonUp = up;
    spSkinButtonDown = down;
    for (QPushButton* b : {up, down}) {
        b->setAutoDefault(false);
        side->addWidget(b);
        connect(b, &QPushButton::clicked, this,
                [this, b] { spSkinButtonUpClick(b->property("Tag").toInt()); });
    }
    side->addStretch(1);
    row->addLayout(side);
    layout->addLayout(row, 1);
    layout->addLayout(ButtonRow());
}

void TAdjustOrderForm::SetFiles(const QList<TEventFileRow>& files)
{
    ListViewPlayList->clear();
    for (int i = 0; i < files.size(); ++i) {
        // Counted as the file grid shows the play order: 0001 first.
        auto* item = new QTreeWidgetItem(ListViewPlayList,
                                         {files[i].AudioFile, QString::number(files[i].PlayTimes),
                                          QString::asprintf("%04d", i + 1)});
        // The starting index stays on the item when it is taken out and put back, so OkClick can
        // compare it with the row's new position.
        item->setData(2, Qt::UserRole, i);
        item->setTextAlignment(1, Qt::AlignCenter);
        item->setTextAlignment(2, Qt::AlignCenter);
    }
}

QList<TEventFileRow> TAdjustOrderForm::Files() const
{
    QList<TEventFileRow> files;
    for (int i = 0; i < ListViewPlayList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = ListViewPlayList->topLevelItem(i);
        // The play count is parsed back from the column text, so it is whatever SetFiles wrote
        // there.
        files.append({item->text(0), item->text(1).toInt()});
    }
    return files;
}

void TAdjustOrderForm::spSkinButtonUpClick(int tag)
{
    QTreeWidget* list = ListViewPlayList;
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    const int row = selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.first());
    // Any tag other than 1 moves down. For example, row 2 with tag 1 gives target 1. Row 0 with
    // tag 1 gives -1 and nothing moves, as with the last row moving down or no selection (row -1).
    const int target = tag == 1 ? row - 1 : row + 1;
    if (row < 0 || target < 0 || target >= list->topLevelItemCount()) {
        list->setFocus();
        return;
    }
    QTreeWidgetItem* item = list->takeTopLevelItem(row);
    list->insertTopLevelItem(target, item);
    // Taking the item out drops its selection, so it is made current and selected again; the next
    // click can then move it further.
    list->setCurrentItem(item);
    item->setSelected(true);
    list->setFocus();
}

void TAdjustOrderForm::OkClick()
{
    bool moved = false;
    for (int i = 0; i < ListViewPlayList->topLevelItemCount() && !moved; ++i)
        moved = ListViewPlayList->topLevelItem(i)->data(2, Qt::UserRole).toInt() != i;
    if (moved && AskYes("播放次序已经改变，是否要保存？"))
        SetSaveFlag();
    // TDesignDialog::done ignores its argument: the dialog ends Accepted exactly when SetSaveFlag
    // ran.
    done(Rejected);
}
