#pragma once
// "调整歌曲播放次序": the order of the current event's files, moved one row at a time.
#include "DesignDialog.h"
#include "EventFileOrder.h"

class QTreeWidget;

class TAdjustOrderForm : public TDesignDialog
{
    Q_OBJECT
public:
    explicit TAdjustOrderForm(QWidget* parent = nullptr);

    // Fills the list: per file its path, play count and place, shown from 0001 as the file
    // grid shows the play order.
    void SetFiles(const QList<TEventFileRow>& files);
    // The files in the list's order.
    QList<TEventFileRow> Files() const;
    // "向上" (tag 1) and "向下" (tag 2).
    void spSkinButtonUpClick(int tag);

    QTreeWidget* ListViewPlayList = nullptr;
    QAbstractButton* spSkinButtonUp = nullptr;
    QAbstractButton* spSkinButtonDown = nullptr;

protected:
    void Remember() override {}
    void OkClick() override;
};
