#pragma once
// The texts shown for the rows of the schedule tables, computed when shown and never
// stored, and the names they are made of.
#include "Numerals.h"

#include <QString>
#include <QStringList>

class TTable;

// By PlayMode: "时段正常播放", "时段随机播放", "时段循环播放".
extern const QStringList PlayModeNames;

// EventLib.TimeModeCn: the name of the play mode; empty for an unknown mode.
QString TimeModeCn(int playMode);
// Timerlib.LibCnName: "日库", "周库", "月库" or "年库" for EventType "0".."3" read as a
// number; empty otherwise.
QString LibCnName(const QString& eventType);
// Timerlib.LibPlayNameCn: "播放器一" … "播放器二四" for player index 0..23.
QString LibPlayNameCn(int playerId);

// Adds the calculated fields of an open schedule table: TimeModeCn to EventLib,
// stEventName (the master's EventName) to FileLib, LibCnName and LibPlayNameCn to
// Timerlib.
void AddScheduleDisplayFields(TTable& table);
