// Holiday calendars read into day rules: the dates each kind of event covers, names and
// UIDs, the events left out, and files refused with the line where they went wrong.
#include "HolidayCalendar.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>

namespace
{
// Reads a fixture from the holidays folder; a file that cannot be opened gives an empty array, so
// the test goes on and fails on what the reader makes of it.
QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(KV_FIXTURES_DIR "/holidays/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A calendar around the events' lines (LF line ends, as many files have).
QByteArray calendar(const QByteArray& events)
{
    return "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Test//Holidays//ZH\n" + events +
           "END:VCALENDAR\n";
}

// "first..last[ yearly] uid name", in the table's date format.
std::string describe(const TDayRule& rule)
{
    // ISO dates, for example "2027-10-01..2027-10-07", let each case compare plain strings and
    // print every rule readably when it fails.
    QString text = rule.First.toString(Qt::ISODate) + ".." + rule.Last.toString(Qt::ISODate);
    if (rule.Yearly)
        text += " yearly";
    text += ' ' + rule.Uid + ' ' + rule.Name;
    // Checked here so every case also checks that a calendar rule is for all players, a day off,
    // and has no RuleID, without listing these in each expectation.
    EXPECT_EQ(rule.PlayerId, AllPlayers);
    EXPECT_EQ(rule.Kind, TDayRuleKind::DayOff);
    EXPECT_TRUE(rule.RuleID.isEmpty());
    return text.toStdString();
}

// Keeps the reader's order, so the comparisons also fix the order in which rules come out.
std::vector<std::string> describe(const QList<TDayRule>& rules)
{
    std::vector<std::string> texts;
    for (const TDayRule& rule : rules)
        texts.push_back(describe(rule));
    return texts;
}
} // namespace

TEST(HolidayCalendar, APublishedSchoolCalendarBecomesDayRules)
{
    QStringList skipped;
    const QList<TDayRule> rules = ReadHolidayCalendar(fixture("school-2026-2027.ics"), &skipped);
    // The expected list is not in date order: the winter break comes before the gala of 31
    // December, so this pins the reader's own order.
    EXPECT_EQ(describe(rules),
              (std::vector<std::string>{
                  "2026-10-01..2026-10-07 yearly national-day@school.example 国庆节",
                  // The name was folded twice, each time inside a character.
                  "2027-01-18..2027-02-21 winter-break-2027@school.example "
                  "寒假（全体师生放假，一月十八日返校，请各年级注意假期安全）",
                  "2026-12-31..2027-01-01 new-year-gala@school.example 新年联欢晚会",
                  // 16:30 to 17:30 UTC is after midnight in the calendar's zone.
                  "2027-04-16..2027-04-16 sports-day@school.example 春季运动会 Sports Day",
                  "2027-09-10..2027-09-10 teachers-day-2027@school.example 教师节",
              }));
    EXPECT_TRUE(skipped.isEmpty()) << skipped.join('\n').toStdString();
}

TEST(HolidayCalendar, EachKindOfEventCoversItsDates)
{
    // A zone named Eastern at -0500, or -0400 from the second Sunday of March to the first Sunday
    // of November. For example, 23:00 on 4 July is 03:00 UTC on 5 July, and 06:00 in Berlin at
    // +0200 is 04:00 UTC, which is 00:00 in Eastern.
    const QByteArray zones = "BEGIN:VTIMEZONE\nTZID:Eastern\nBEGIN:DAYLIGHT\n"
                             "DTSTART:19700308T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\n"
                             "TZOFFSETFROM:-0500\nTZOFFSETTO:-0400\nEND:DAYLIGHT\n"
                             "BEGIN:STANDARD\nDTSTART:19701101T020000\n"
                             "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\nTZOFFSETFROM:-0400\n"
                             "TZOFFSETTO:-0500\nEND:STANDARD\nEND:VTIMEZONE\n";
    // Each case is what comes after UID u and SUMMARY 假, and the rules it should give. End dates
    // are exclusive: DTEND 20271008 gives a last day of 10-07. A yearly rule without COUNT or
    // UNTIL stays one rule marked yearly. A bounded repetition gives one rule per date, with
    // uid#yyyymmdd. FREQ=HOURLY;COUNT=3 gives 08:00, 09:00 and 10:00, all on 1 May, so one rule.
    // COUNT=3 from 29 February lands only in leap years: 2028, 2032 and 2036.
    const struct {
        const char* what;
        QByteArray event;
        std::vector<std::string> rules;
    } cases[] = {
        {"all-day range: DTEND is the day after",
         "DTSTART;VALUE=DATE:20271001\nDTEND;VALUE=DATE:20271008\n",
         {"2027-10-01..2027-10-07 u 假"}},
        {"one day without DTEND", "DTSTART;VALUE=DATE:20270501\n", {"2027-05-01..2027-05-01 u 假"}},
        {"one day as DURATION",
         "DTSTART;VALUE=DATE:20270501\nDURATION:P3D\n",
         {"2027-05-01..2027-05-03 u 假"}},
        {"timed across midnight",
         "DTSTART:20271231T220000\nDTEND:20280101T020000\n",
         {"2027-12-31..2028-01-01 u 假"}},
        {"timed to midnight: the end is not in it",
         "DTSTART:20270501T200000\nDTEND:20270502T000000\n",
         {"2027-05-01..2027-05-01 u 假"}},
        {"timed without end", "DTSTART:20270501T235959\n", {"2027-05-01..2027-05-01 u 假"}},
        // 23:00 in New York on 4 July until 06:00 in Berlin, which is midnight in New
        // York: the dates are counted in the start's zone.
        {"end in another zone",
         "DTSTART;TZID=Eastern:20270704T230000\nDTEND;TZID=Europe/Berlin:20270705T060000\n",
         {"2027-07-04..2027-07-04 u 假"}},
        {"DURATION from a time of a zone",
         "DTSTART;TZID=Eastern:20271231T230000\nDURATION:PT2H\n",
         {"2027-12-31..2028-01-01 u 假"}},
        // Without the calendar's zone UTC counts in this machine's: midday is on the same
        // date in every zone the tests may run in.
        {"UTC without the calendar's zone",
         "DTSTART:20270501T120000Z\nDTEND:20270501T130000Z\n",
         {"2027-05-01..2027-05-01 u 假"}},
        {"a date without VALUE=DATE", "DTSTART:20270501\n", {"2027-05-01..2027-05-01 u 假"}},
        {"yearly",
         "DTSTART;VALUE=DATE:20271001\nDTEND;VALUE=DATE:20271004\nRRULE:FREQ=YEARLY\n",
         {"2027-10-01..2027-10-03 yearly u 假"}},
        {"yearly restating month and day",
         "DTSTART;VALUE=DATE:20271001\nRRULE:FREQ=YEARLY;BYMONTH=10;BYMONTHDAY=1;INTERVAL=1\n",
         {"2027-10-01..2027-10-01 yearly u 假"}},
        {"yearly from 29 February",
         "DTSTART;VALUE=DATE:20280229\nRRULE:FREQ=YEARLY\n",
         {"2028-02-29..2028-02-29 yearly u 假"}},
        {"yearly from 29 February, three times: in leap years",
         "DTSTART;VALUE=DATE:20280229\nRRULE:FREQ=YEARLY;COUNT=3\n",
         {"2028-02-29..2028-02-29 u#20280229 假", "2032-02-29..2032-02-29 u#20320229 假",
          "2036-02-29..2036-02-29 u#20360229 假"}},
        {"repetition until a date, one left out",
         "DTSTART;VALUE=DATE:20270501\nDTEND;VALUE=DATE:20270504\n"
         "RRULE:FREQ=YEARLY;UNTIL=20291231\nEXDATE;VALUE=DATE:20280501\n",
         {"2027-05-01..2027-05-03 u#20270501 假", "2029-05-01..2029-05-03 u#20290501 假"}},
        {"several occurrences on one date are one rule",
         "DTSTART:20270501T080000\nDTEND:20270501T090000\nRRULE:FREQ=HOURLY;COUNT=3\n",
         {"2027-05-01..2027-05-01 u#20270501 假"}},
        {"dates added to one",
         "DTSTART;VALUE=DATE:20270501\nRDATE;VALUE=DATE:20270601,20270701\n",
         {"2027-05-01..2027-05-01 u#20270501 假", "2027-06-01..2027-06-01 u#20270601 假",
          "2027-07-01..2027-07-01 u#20270701 假"}},
        {"DTEND before DTSTART in the file",
         "DTEND;VALUE=DATE:20270504\nDTSTART;VALUE=DATE:20270501\n",
         {"2027-05-01..2027-05-03 u 假"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The zone's lines come before the event, so TZID=Eastern can be resolved; every case
        // shares the UID and name, so only the dates differ.
        const QByteArray text =
            calendar(zones + "BEGIN:VEVENT\nUID:u\nSUMMARY:假\n" + c.event + "END:VEVENT\n");
        QStringList skipped;
        // A case passes only if the rules match and no event was left out.
        EXPECT_EQ(describe(ReadHolidayCalendar(text, &skipped)), c.rules);
        EXPECT_TRUE(skipped.isEmpty()) << skipped.join('\n').toStdString();
    }
}

TEST(HolidayCalendar, NamesAndUidsFitTheTable)
{
    // One visible character made of two code points: e followed by a combining acute mark.
    const QString combining = QStringLiteral("e\u0301");
    // One code point beyond 16 bits, stored as two UTF-16 units.
    const QString emoji = QStringLiteral("\U0001F389");
    // The name limit is counted in code points. "a" plus 30 e-and-mark pairs is 61; 24 pairs give
    // 49, and a 25th e alone would part it from its mark, so the cut stops at 49. 49 x's plus one
    // emoji is 50 code points but 51 UTF-16 units. "a" plus 60 bare marks is cut inside that one
    // character, to 50. A 300-character UID becomes "sha256-" and the hex digest, which is 71
    // characters.
    const struct {
        const char* what;
        QByteArray lines;
        QString name;
        QString uid; // empty: checked below
    } cases[] = {
        {"escapes", "UID:a\nSUMMARY:劳动节\\, 五一\\; 放假\n", "劳动节, 五一; 放假", "a"},
        {"no SUMMARY", "UID:a\n", "节假日", "a"},
        {"blanks made single", "UID:a\nSUMMARY:  端午节 \\n 放假 \n", "端午节 放假", "a"},
        {"cut at 50 characters", "UID:a\nSUMMARY:" + QByteArray(60, 'x') + "\n", QString(50, 'x'),
         "a"},
        {"a letter is not parted from its mark",
         "UID:a\nSUMMARY:a" + combining.repeated(30).toUtf8() + "\n", "a" + combining.repeated(24),
         "a"},
        {"a character of more marks than the table holds",
         "UID:a\nSUMMARY:a" + QString(60, QChar(0x0301)).toUtf8() + "\n",
         "a" + QString(49, QChar(0x0301)), "a"},
        {"a character beyond 16 bits counts once",
         "UID:a\nSUMMARY:" + QByteArray(49, 'x') + (emoji + emoji).toUtf8() + "\n",
         QString(49, 'x') + emoji, "a"},
        {"a UID too long for the table", "UID:" + QByteArray(300, 'u') + "\nSUMMARY:假\n", "假",
         "sha256-" +
             QCryptographicHash::hash(QByteArray(300, 'u'), QCryptographicHash::Sha256).toHex()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<TDayRule> rules = ReadHolidayCalendar(
            calendar("BEGIN:VEVENT\n" + c.lines + "DTSTART;VALUE=DATE:20270501\nEND:VEVENT\n"));
        // ASSERT ends the case before rules[0] is read from an empty list.
        ASSERT_EQ(rules.size(), 1);
        EXPECT_EQ(rules[0].Name, c.name);
        EXPECT_EQ(rules[0].Uid, c.uid);
    }

    // Without a UID: one made from the summary and the dates, the same on every read,
    // another for another date.
    const auto uidOf = [](const QByteArray& start) {
        const QList<TDayRule> rules = ReadHolidayCalendar(
            calendar("BEGIN:VEVENT\nSUMMARY:校庆\nDTSTART;VALUE=DATE:" + start + "\nEND:VEVENT\n"));
        // value(0) gives a default rule when nothing was read, so an empty Uid fails startsWith
        // instead of indexing past the end.
        return rules.value(0).Uid;
    };
    EXPECT_TRUE(uidOf("20270520").startsWith("nouid-")) << uidOf("20270520").toStdString();
    EXPECT_LE(uidOf("20270520").size(), DayRuleUidLength);
    EXPECT_EQ(uidOf("20270520"), uidOf("20270520"));
    EXPECT_NE(uidOf("20270520"), uidOf("20270521"));
}

TEST(HolidayCalendar, EventsADayRuleCannotHoldAreLeftOutWithTheirReason)
{
    const QByteArray kept = "BEGIN:VEVENT\nUID:kept\nDTSTART;VALUE=DATE:20270501\nEND:VEVENT\n";
    const struct {
        const char* what;
        QByteArray lines;
    } cases[] = {
        {"weekly without end", "UID:x\nDTSTART;VALUE=DATE:20270503\nRRULE:FREQ=WEEKLY\n"},
        {"yearly on a weekday", "UID:x\nDTSTART;VALUE=DATE:20271125\n"
                                "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=4TH\n"},
        {"yearly with a date left out",
         "UID:x\nDTSTART;VALUE=DATE:20271001\nRRULE:FREQ=YEARLY\nEXDATE;VALUE=DATE:20281001\n"},
        {"cancelled", "UID:x\nDTSTART;VALUE=DATE:20270503\nSTATUS:CANCELLED\n"},
        {"one occurrence changed",
         "UID:kept\nRECURRENCE-ID;VALUE=DATE:20270501\nDTSTART;VALUE=DATE:20270502\n"},
        {"a UID that came before", "UID:kept\nDTSTART;VALUE=DATE:20270601\n"},
        {"past the year 9999", "UID:x\nDTSTART;VALUE=DATE:20270501\nDURATION:P500000W\n"},
        {"too many occurrences",
         "UID:x\nDTSTART;VALUE=DATE:20270101\nRRULE:FREQ=DAILY;COUNT=5000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList skipped;
        // The kept event must survive every case, so leaving one event out never aborts the read.
        // P500000W is 3,500,000 days, about 9,580 years past 2027. "One occurrence changed" and "a
        // UID that came before" both reuse the kept UID.
        const QList<TDayRule> rules = ReadHolidayCalendar(
            calendar(kept + "BEGIN:VEVENT\nSUMMARY:例外\n" + c.lines + "END:VEVENT\n"), &skipped);
        ASSERT_EQ(rules.size(), 1);
        EXPECT_EQ(rules[0].Uid, "kept");
        // Exactly one reason per left-out event.
        ASSERT_EQ(skipped.size(), 1);
        // The event's line and name, then why.
        EXPECT_TRUE(skipped[0].startsWith("第 8 行 “例外”: ")) << skipped[0].toStdString();
    }
}

TEST(HolidayCalendar, AFileThatIsNotICalendarIsRefusedWithItsLine)
{
    const struct {
        const char* what;
        QByteArray text;
        int line;
    } cases[] = {
        {"END:VEVENT missing", fixture("broken-missing-end.ics"), 13},
        {"a line that is no content line", fixture("broken-garbage-line.ics"), 11},
        {"31 February", fixture("broken-bad-date.ics"), 11},
        {"not UTF-8 (on a folded line)", fixture("broken-not-utf8.ics"), 13},
        {"no VCALENDAR", fixture("broken-no-vcalendar.ics"), 1},
        {"empty", "\r\n\r\n", 0},
        {"too large", QByteArray(MaxCalendarBytes + 1, 'x'), 0},
        {"never ended", calendar("BEGIN:VEVENT\nUID:a\nDTSTART;VALUE=DATE:20270501\n").chopped(14),
         4},
        {"END of another component",
         calendar("BEGIN:VEVENT\nUID:a\nDTSTART;VALUE=DATE:20270501\nEND:VTODO\n"), 7},
        {"no DTSTART", calendar("BEGIN:VEVENT\nUID:a\nSUMMARY:x\nEND:VEVENT\n"), 4},
        {"a date-time for a date",
         calendar("BEGIN:VEVENT\nDTSTART;VALUE=DATE:20270501T080000\nEND:VEVENT\n"), 5},
        {"25 o'clock", calendar("BEGIN:VEVENT\nDTSTART:20270501T250000\nEND:VEVENT\n"), 5},
        {"ends before it starts",
         calendar("BEGIN:VEVENT\nDTSTART;VALUE=DATE:20270501\nDTEND;VALUE=DATE:20270430\n"
                  "END:VEVENT\n"),
         6},
        {"a date-time end of a date",
         calendar("BEGIN:VEVENT\nDTSTART;VALUE=DATE:20270501\n"
                  "DTEND:20270502T000000\nEND:VEVENT\n"),
         6},
        {"DTSTART twice",
         calendar("BEGIN:VEVENT\nDTSTART;VALUE=DATE:20270501\n"
                  "DTSTART;VALUE=DATE:20270502\nEND:VEVENT\n"),
         6},
        {"a value libical cannot read",
         calendar("BEGIN:VEVENT\nDTSTART;VALUE=DATE:20270501\nRRULE:FREQ=SOMETIMES\nEND:VEVENT\n"),
         6},
        {"an unclosed quote", calendar("BEGIN:VEVENT\nSUMMARY;ALTREP=\"cid:x:假\nEND:VEVENT\n"), 5},
        {"a control character", calendar("BEGIN:VEVENT\nSUMMARY:a\x01z\nEND:VEVENT\n"), 5},
        {"a continuation first", " BEGIN:VCALENDAR\n", 1},
        {"after the calendar", calendar("") + "SUMMARY:x\n", 5},
        {"a VEVENT in a VEVENT",
         calendar("BEGIN:VEVENT\nDTSTART;VALUE=DATE:20270501\nBEGIN:VEVENT\n"), 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ReadHolidayCalendar(c.text);
            // Reached only when nothing was thrown, so a file that reads counts as a failure.
            ADD_FAILURE() << "read";
        } catch (const EHolidayCalendar& e) {
            EXPECT_EQ(e.line(), c.line) << e.message().toStdString();
            // Only errors tied to a line carry the line prefix in their message.
            if (c.line > 0) {
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("第 %1 行: ").arg(c.line)))
                    << e.message().toStdString();
            }
        }
    }
}
