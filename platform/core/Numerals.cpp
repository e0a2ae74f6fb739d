/*
 * Keeps the 24 numeral names in one list built on first call, and puts a player's numeral after a
 * fixed prefix.
 */
#include "Numerals.h"

const QStringList& PlayerNumerals()
{
    static const QStringList numerals = {"一",   "二",   "三",   "四",   "五",   "六",
                                         "七",   "八",   "九",   "十",   "十一", "十二",
                                         "十三", "十四", "十五", "十六", "十七", "十八",
                                         "十九", "二十", "二一", "二二", "二三", "二四"};
    return numerals;
}

QString PlayerName(int index)
{
    // Out of range, value() gives an empty text, so the name is the prefix alone.
    return QStringLiteral("播放器%1").arg(PlayerNumerals().value(index));
}
