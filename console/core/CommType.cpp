/*
 * Fills the name tables and does the small conversions for the shared types. Stored mode and pan
 * numbers map to values, with a fallback for out-of-range input. The event file list is edited in
 * place, and each edit returns the new count.
 */
#include "CommType.h"

#include "ScheduleTexts.h"

#include <QRandomGenerator>

const QStringList NumeralNames = PlayerNumerals();
const QStringList TemplateTypeNames = {"日库模板", "星期模板", "月库模板", "年库模板"};
const QStringList PanNames = {"左声道", "右声道", "混合声道"};
const int PanValues[3] = {-10000, 10000, 0};
const QStringList StartModeNames = {"手动启动", "自动启动"};

TEntryMode EntryModeOf(int stored)
{
    // A stored 7 is out of range and plays as Normal.
    return stored >= 0 && stored < EntryModeCount ? TEntryMode(stored) : TEntryMode::Normal;
}

int PanValue(int panType)
{
    // Type 5 gives 0, the same as the mixed entry.
    return panType >= 0 && panType < 3 ? PanValues[panType] : 0;
}

int EventFileAdd(TPlayerInformation& player, const QString& path, int16_t playTimes)
{
    player.FileList.append({path, playTimes});
    return int(player.FileList.size());
}

void EventFileClear(TPlayerInformation& player)
{
    player.FileList.clear();
}

int EventFileDrop(TPlayerInformation& player, int index)
{
    // An out-of-range index leaves the list as it is and just returns its count.
    if (index >= 0 && index < player.FileList.size())
        player.FileList.removeAt(index);
    return int(player.FileList.size());
}

int EventFileShuffleStep(TPlayerInformation& player)
{
    auto& list = player.FileList;
    if (list.size() > 1) {
        // For [A, B, C] with pick 1: B moves to the end, giving [A, C, B]; then A moves to the
        // end, giving [C, B, A].
        const int pick = int(QRandomGenerator::global()->bounded(qint64(list.size())));
        list.append(list.takeAt(pick));
        list.append(list.takeFirst());
    }
    return int(list.size());
}

int EventFileRotate(TPlayerInformation& player)
{
    auto& list = player.FileList;
    // Lists of zero or one entry are left unchanged.
    if (list.size() > 1)
        list.append(list.takeFirst());
    return int(list.size());
}
