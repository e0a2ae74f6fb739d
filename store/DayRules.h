#pragma once
// Day rules, kept with the schedule in its table DayRule: holidays (a day off: the
// players they concern play no timed events) and make-up days (a week-template player
// reads another weekday's week library), and which of them applies to a player on a
// date.
#include "Database.h"
#include "ScheduleKeys.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

enum class TDayRuleKind { DayOff = 0, MakeUp = 1 };

// PlayerId of a rule for every player.
constexpr int AllPlayers = -1;

struct TDayRule {
    QString RuleID; // "%.8d"
    QString Name;
    QDate First;
    QDate Last;
    bool Yearly = false; // every year from First's on
    int PlayerId = AllPlayers;
    TDayRuleKind Kind = TDayRuleKind::DayOff;
    int WeekDay = 0; // a make-up day's weekday, 1 = Sunday … 7 = Saturday
    QString Uid;     // the iCalendar UID of an imported rule
    bool operator==(const TDayRule&) const = default;
};

// Whether the rule covers the date. A yearly rule covers First to Last moved by whole
// years, from First's year on; in a year without 29 February a yearly rule that starts
// on it does not occur (as an iCalendar yearly rule), and one that ends on it ends on
// 28 February.
bool RuleCovers(const TDayRule& rule, const QDate& date);
// The rules that concern the player (or every player, for player AllPlayers: only
// those for all) on the date, the one that applies first: a rule for one player beats
// one for all, a rule of one year beats a yearly one, and a make-up day beats a day off;
// among equals the one with the later first date, then the higher number.
QList<TDayRule> RulesOnDate(const QList<TDayRule>& rules, int player, const QDate& date);
// The rule that applies, if any.
std::optional<TDayRule> RuleOfDate(const QList<TDayRule>& rules, int player, const QDate& date);

// Whether two rules meet: they concern a common player (a rule for all concerns every
// one) and cover a common date, in any year.
bool RulesOverlap(const TDayRule& a, const TDayRule& b);

// The library a player of the template type reads under the rule on a date given by its
// parts (as LibraryOfDate: weekday 1 = Sunday … 7 = Saturday): none on a day off; the
// named weekday's week library for a week-template player on a make-up day; else the
// library of the date.
std::optional<TLibraryRef> LibraryUnderRule(int templateType, int weekDay, int day, int month,
                                            const std::optional<TDayRule>& rule);
// A date's weekday as the week libraries count it, 1 = Sunday … 7 = Saturday.
int LibraryWeekDay(const QDate& date);

// "星期日" … "星期六" for weekday 1 … 7 (1 = Sunday).
QString WeekDayName(int weekDay);
// What the console shows for the day: "今日休息: 国庆节", "今日调休: 按星期五上课".
QString DayRuleText(const TDayRule& rule);
// "休息" or "调休".
QString DayRuleKindName(TDayRuleKind kind);

// Every rule of the table DayRule, by number.
QList<TDayRule> ReadDayRules(const TDatabase& schedule);
// Adds the rule under a new number (which it gives) within the caller's transaction.
QString InsertDayRule(const TDatabase& schedule, const TDayRule& rule);
// Writes the rule's fields over the row of its number.
void UpdateDayRule(const TDatabase& schedule, const TDayRule& rule);
void DeleteDayRule(const TDatabase& schedule, const QString& ruleId);
// The fields of a rule from a row of the table's columns.
TDayRule DayRuleFromRow(const class QSqlRecord& row);
