#pragma once
// The numeral names that name players and sound cards, shared by the console, the
// configuration file and the schedule tables.
#include <QString>
#include <QStringList>

// The numeral names of indexes 0..23: "一" … "二四". A function, so that other
// program-wide lists may be made from it at start.
const QStringList& PlayerNumerals();
// "播放器一", "播放器二", … for player or card index i; "播放器" alone out of range.
QString PlayerName(int index);
