#include "CalendarLines.h"
#include "HolidayCalendar.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <QTime>
#include <libical/ical.h>
#include <optional>
#include <utility>

namespace
{
// A line of content, unfolded: its bytes, the file's line where it begins, and where
// each continuation of it begins.
struct TLogicalLine {
    QByteArray bytes;
    int line = 0;
    QList<std::pair<qsizetype, int>> folds; // offset in bytes, line of the file

    int lineAt(qsizetype offset) const
    {
        int at = line;
        for (const auto& [start, fileLine] : folds)
            if (start <= offset)
                at = fileLine;
        return at;
    }
};

// The offset of the first byte that is not part of well-formed UTF-8 (no overlong
// forms, no surrogates, nothing past U+10FFFF), or -1.
qsizetype firstInvalidUtf8(const QByteArray& s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.constData());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        char32_t cp = 0;
        char32_t least = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2, cp = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, cp = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, cp = c & 0x07, least = 0x10000;
        } else {
            return i;
        }
        if (i + length > n)
            return i;
        for (int k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return i;
        i += length;
    }
    return -1;
}

// The offset of the first control character but the tab, or -1.
qsizetype firstControl(const QByteArray& s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return i;
    }
    return -1;
}

// The file's lines unfolded: a line that begins with a blank continues the one before,
// without the line end and the blank. Lines end with CRLF or LF; empty lines are passed
// over.
QList<TLogicalLine> unfold(const QByteArray& file)
{
    QList<TLogicalLine> lines;
    qsizetype start = 0;
    if (file.startsWith("\xEF\xBB\xBF"))
        start = 3; // the byte-order mark some writers put first
    for (int number = 1; start < file.size(); ++number) {
        qsizetype end = file.indexOf('\n', start);
        if (end < 0)
            end = file.size();
        QByteArray line = file.mid(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (line[0] == ' ' || line[0] == '\t') {
            if (lines.isEmpty())
                throw EHolidayCalendar(number, "以空格开头的续行前面没有可接续的行");
            TLogicalLine& last = lines.last();
            last.folds.append({last.bytes.size(), number});
            last.bytes.append(line.mid(1));
            continue;
        }
        lines.append({line, number, {}});
    }
    return lines;
}

// A content line: name, parameters, value.
struct TContentLine {
    QByteArray name;                      // upper case
    QHash<QByteArray, QByteArray> params; // upper-case name → values as written
    QByteArray value;
};

bool isNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// The name of a content line or a parameter, from pos on; empty when there is none.
QByteArray readName(const QByteArray& s, qsizetype& pos)
{
    const qsizetype begin = pos;
    while (pos < s.size() && isNameChar(s[pos]))
        ++pos;
    return s.mid(begin, pos - begin).toUpper();
}

// name *(";" param) ":" value, with param = name "=" value *("," value) and a value
// quoted or free of ";:,\"". Nothing when the line is not of that form.
std::optional<TContentLine> parseContentLine(const QByteArray& s)
{
    TContentLine content;
    qsizetype pos = 0;
    content.name = readName(s, pos);
    if (content.name.isEmpty())
        return std::nullopt;
    while (pos < s.size() && s[pos] == ';') {
        ++pos;
        const QByteArray param = readName(s, pos);
        if (param.isEmpty() || pos >= s.size() || s[pos] != '=')
            return std::nullopt;
        const qsizetype valueBegin = ++pos;
        for (;;) {
            if (pos < s.size() && s[pos] == '"') {
                const qsizetype close = s.indexOf('"', pos + 1);
                if (close < 0)
                    return std::nullopt;
                pos = close + 1;
            } else {
                while (pos < s.size() && !QByteArray(";:,\"").contains(s[pos]))
                    ++pos;
            }
            if (pos < s.size() && s[pos] == ',') {
                ++pos;
                continue;
            }
            break;
        }
        content.params.insert(param, s.mid(valueBegin, pos - valueBegin));
    }
    if (pos >= s.size() || s[pos] != ':')
        return std::nullopt;
    content.value = s.mid(pos + 1);
    return content;
}

bool allDigits(const QByteArray& s)
{
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return !s.isEmpty();
}

bool validDate(const QByteArray& s)
{
    return s.size() == 8 && allDigits(s) &&
           QDate(s.left(4).toInt(), s.mid(4, 2).toInt(), s.mid(6, 2).toInt()).isValid();
}

bool validDateTime(QByteArray s)
{
    if (s.endsWith('Z'))
        s.chop(1);
    if (s.size() != 15 || s[8] != 'T' || !validDate(s.left(8)) || !allDigits(s.mid(9)))
        return false;
    // A leap second (60) is allowed, as iCalendar allows it.
    const int hour = s.mid(9, 2).toInt();
    const int minute = s.mid(11, 2).toInt();
    const int second = s.mid(13, 2).toInt();
    return hour < 24 && minute < 60 && second <= 60;
}

// The properties whose dates place an event, checked strictly (libical takes
// "20261301" and "2026-10-01" alike).
bool datesValid(const TContentLine& content)
{
    static const QSet<QByteArray> dated = {"DTSTART",       "DTEND",  "DUE",
                                           "RECURRENCE-ID", "EXDATE", "RDATE"};
    if (content.name == "RRULE") {
        for (const QByteArray& part : content.value.split(';'))
            if (part.toUpper().startsWith("UNTIL=")) {
                const QByteArray until = part.mid(6);
                return validDate(until) || validDateTime(until);
            }
        return true;
    }
    if (!dated.contains(content.name))
        return true;
    const QByteArray type = content.params.value("VALUE").toUpper();
    for (const QByteArray& item : content.value.split(',')) {
        if (type == "DATE") {
            if (!validDate(item))
                return false;
        } else if (type == "PERIOD") {
            if (!validDateTime(item.split('/').first()))
                return false;
        } else if (!validDateTime(item) && !(type.isEmpty() && validDate(item))) {
            // A date without VALUE=DATE, as some writers put it, is still a date.
            return false;
        }
    }
    return true;
}

// Whether a component of that name may stand in the parent (none: at the top).
bool allowedIn(const QByteArray& component, const QByteArray& parent)
{
    static const QSet<QByteArray> calendarParts = {"VEVENT", "VTODO", "VJOURNAL", "VFREEBUSY",
                                                   "VTIMEZONE"};
    if (component == "VCALENDAR")
        return parent.isEmpty();
    if (parent.isEmpty())
        return false;
    if (calendarParts.contains(component))
        return parent == "VCALENDAR";
    if (component == "VALARM")
        return parent == "VEVENT" || parent == "VTODO";
    if (component == "STANDARD" || component == "DAYLIGHT")
        return parent == "VTIMEZONE";
    return true; // components of other names, which nothing here reads
}

// A line as the operator may recognise it in a message.
QString excerpt(const QByteArray& line)
{
    const QString text = QString::fromUtf8(line);
    return text.size() > 60 ? text.left(60) + "…" : text;
}

struct TOpen {
    QByteArray name;
    int line;
};

class TReader
{
public:
    QList<TCalendarText> read(const QByteArray& file)
    {
        for (const TLogicalLine& line : unfold(file))
            take(line);
        if (!m_open.isEmpty())
            throw EHolidayCalendar(m_open.last().line,
                                   QStringLiteral("BEGIN:%1 没有对应的 END:%1")
                                       .arg(QString::fromLatin1(m_open.last().name)));
        if (m_calendars.isEmpty())
            throw EHolidayCalendar(m_lastLine, "文件里没有 VCALENDAR");
        return m_calendars;
    }

private:
    void take(const TLogicalLine& logical)
    {
        const QByteArray& bytes = logical.bytes;
        const int line = logical.line;
        m_lastLine = line;
        if (const qsizetype at = firstInvalidUtf8(bytes); at >= 0)
            throw EHolidayCalendar(logical.lineAt(at), "不是 UTF-8 文本");
        if (const qsizetype at = firstControl(bytes); at >= 0)
            throw EHolidayCalendar(logical.lineAt(at), "含有控制字符");
        const std::optional<TContentLine> content = parseContentLine(bytes);
        if (!content)
            throw EHolidayCalendar(
                line, QStringLiteral("不是 iCalendar 的内容行: “%1”").arg(excerpt(bytes)));
        if (content->name == "BEGIN" || content->name == "END") {
            component(*content, line);
            return;
        }
        if (m_open.isEmpty())
            throw EHolidayCalendar(
                line, m_calendars.isEmpty()
                          ? QStringLiteral("不是 iCalendar 文件: 应以 "
                                           "BEGIN:VCALENDAR 开头")
                          : QStringLiteral("在 VCALENDAR 之外: “%1”").arg(excerpt(bytes)));
        property(*content, bytes, line);
    }

    void component(const TContentLine& content, int line)
    {
        qsizetype pos = 0;
        const QByteArray name = readName(content.value, pos);
        if (name.isEmpty() || pos != content.value.size())
            throw EHolidayCalendar(
                line, QStringLiteral("%1 后面应是组件名: “%2”")
                          .arg(QString::fromLatin1(content.name), excerpt(content.value)));
        const QByteArray parent = m_open.isEmpty() ? QByteArray() : m_open.last().name;
        if (content.name == "BEGIN") {
            // A component that would stand beside the open one: that one was not ended.
            const QByteArray grandparent =
                m_open.size() > 1 ? m_open[m_open.size() - 2].name : QByteArray();
            if (!allowedIn(name, parent) && !parent.isEmpty() && allowedIn(name, grandparent))
                throw EHolidayCalendar(line, QStringLiteral("第 %1 行的 BEGIN:%2 缺少 END:%2")
                                                 .arg(m_open.last().line)
                                                 .arg(QString::fromLatin1(parent)));
            if (!allowedIn(name, parent))
                throw EHolidayCalendar(
                    line, parent.isEmpty() ? QStringLiteral("BEGIN:%1 不在 VCALENDAR 里")
                                                 .arg(QString::fromLatin1(name))
                                           : QStringLiteral("BEGIN:%1 不能放在第 %2 行开始的 %3 里")
                                                 .arg(QString::fromLatin1(name))
                                                 .arg(m_open.last().line)
                                                 .arg(QString::fromLatin1(parent)));
            m_open.append({name, line});
            if (name == "VCALENDAR")
                m_calendar = TCalendarText{line, {}, {}};
            else if (name == "VEVENT" && parent == "VCALENDAR")
                m_calendar.events.append(TEventLines{line, {}});
        } else {
            if (m_open.isEmpty())
                throw EHolidayCalendar(
                    line,
                    QStringLiteral("END:%1 前面没有对应的 BEGIN").arg(QString::fromLatin1(name)));
            if (name != parent)
                throw EHolidayCalendar(
                    line, QStringLiteral("遇到 END:%1, 但第 %2 行的 BEGIN:%3 还没有结束")
                              .arg(QString::fromLatin1(name))
                              .arg(m_open.last().line)
                              .arg(QString::fromLatin1(parent)));
            if (name == "VEVENT" && inEvent(1))
                eventEnds();
            m_open.removeLast();
        }
        m_calendar.text.append(content.name + ':' + name + "\r\n");
        if (m_open.isEmpty())
            m_calendars.append(std::exchange(m_calendar, {}));
    }

    // Whether the innermost open component, `depth` levels down from the calendar, is
    // one of its VEVENTs.
    bool inEvent(int depth) const
    {
        return m_open.size() == depth + 1 && m_open.last().name == "VEVENT";
    }

    void eventEnds() const
    {
        const TEventLines& event = m_calendar.events.last();
        if (!event.properties.contains("DTSTART"))
            throw EHolidayCalendar(event.begin, "VEVENT 没有 DTSTART");
        if (event.properties.contains("DTEND") && event.properties.contains("DURATION"))
            throw EHolidayCalendar(event.lineOf("DURATION"),
                                   "DTEND 和 DURATION 不能在同一个 VEVENT 里");
    }

    void property(const TContentLine& content, const QByteArray& bytes, int line)
    {
        if (!datesValid(content))
            throw EHolidayCalendar(
                line, QStringLiteral("%1 的日期或时间无效: “%2”")
                          .arg(QString::fromLatin1(content.name), excerpt(content.value)));
        // What libical does not know (a name of a later standard) and an empty value
        // say nothing to this reader; it would only mark them as faults.
        if (content.value.isEmpty() ||
            icalproperty_string_to_kind(content.name.constData()) == ICAL_NO_PROPERTY)
            return;
        icalproperty* checked = icalproperty_new_from_string(bytes.constData());
        if (!checked)
            throw EHolidayCalendar(line,
                                   QStringLiteral("无法读取 %1: “%2”")
                                       .arg(QString::fromLatin1(content.name), excerpt(bytes)));
        icalproperty_free(checked);
        if (inEvent(1)) {
            static const QSet<QByteArray> once = {"DTSTART", "DTEND", "DURATION", "UID",
                                                  "RECURRENCE-ID"};
            QHash<QByteArray, int>& seen = m_calendar.events.last().properties;
            if (once.contains(content.name) && seen.contains(content.name))
                throw EHolidayCalendar(line, QStringLiteral("%1 在第 %2 行已经出现过")
                                                 .arg(QString::fromLatin1(content.name))
                                                 .arg(seen.value(content.name)));
            seen.insert(content.name, line);
        }
        m_calendar.text.append(bytes + "\r\n");
    }

    QList<TOpen> m_open;
    TCalendarText m_calendar;
    QList<TCalendarText> m_calendars;
    int m_lastLine = 1;
};
} // namespace

QList<TCalendarText> ReadCalendarLines(const QByteArray& file)
{
    if (file.size() > MaxCalendarBytes)
        throw EHolidayCalendar(0, QStringLiteral("文件大于 %1 MiB, 不是节假日日历")
                                      .arg(MaxCalendarBytes / (1024 * 1024)));
    if (file.trimmed().isEmpty())
        throw EHolidayCalendar(0, "文件是空的");
    return TReader().read(file);
}
