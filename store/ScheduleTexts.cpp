/*
 * Registers calculated fields on the schedule tables; each field's lambda reads other fields of
 * the shown row, or of the master's current row, and maps them to names from the lists here or
 * from PlayerName, writing nothing back. Which fields are added depends only on the table's name.
 */
#include "ScheduleTexts.h"

#include "Table.h"

namespace
{
const QStringList LibraryTypeNames = {"日", "周", "月", "年"};

// Text is trimmed before parsing, so " 2" gives 2; other types go through QVariant::toInt. ok is
// false when there is no integer.
int integerOf(const QVariant& value, bool* ok)
{
    return value.typeId() == QMetaType::QString ? value.toString().trimmed().toInt(ok)
                                                : value.toInt(ok);
}
} // namespace

const QStringList PlayModeNames = {"时段正常播放", "时段随机播放", "时段循环播放"};

QString TimeModeCn(int playMode)
{
    // QStringList::value gives an empty string for any index out of range, negative ones included.
    return PlayModeNames.value(playMode);
}

QString LibCnName(const QString& eventType)
{
    bool ok = false;
    const int type = eventType.trimmed().toInt(&ok);
    // " 2" gives index 2 and that name with "库" appended; "4" or "x" gives an empty text.
    if (!ok || type < 0 || type >= LibraryTypeNames.size())
        return {};
    return LibraryTypeNames[type] + "库";
}

QString LibPlayNameCn(int playerId)
{
    return PlayerName(playerId);
}

void AddScheduleDisplayFields(TTable& table)
{
    const QString& name = table.tableName();
    if (name == "EventLib") {
        table.addCalcField("TimeModeCn", [](const TDataSet& ds, int row) {
            const QVariant mode = ds.value(row, "PlayMode");
            bool ok = false;
            const int n = integerOf(mode, &ok);
            // The null check keeps an unset PlayMode from showing as mode 0.
            return ok && !mode.isNull() ? TimeModeCn(n) : QString();
        });
    } else if (name == "FileLib") {
        // Every FileLib row shows the master's current record, not one chosen by row; the captured
        // table reference must stay valid while the field is used.
        table.addCalcField("stEventName", [&table](const TDataSet&, int) {
            const TTable* master = table.masterSource();
            return master ? master->value(master->recNo(), "EventName").toString() : QString();
        });
    } else if (name == "Timerlib") {
        table.addCalcField("LibCnName", [](const TDataSet& ds, int row) {
            return LibCnName(ds.value(row, "EventType").toString());
        });
        table.addCalcField("LibPlayNameCn", [](const TDataSet& ds, int row) {
            const QVariant id = ds.value(row, "PlayerId");
            bool ok = false;
            const int n = integerOf(id, &ok);
            return ok && !id.isNull() ? LibPlayNameCn(n) : QString();
        });
    }
}
