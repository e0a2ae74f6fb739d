/*
 * Keeps an INI file as a list of lines, each holding its original text and its parsed kind, name
 * and value, so writes keep comments, blank lines and order. The constructor loads the file once;
 * reads search those lines case-insensitively, and the first matching section or key wins. Every
 * write goes through update(). Outside a BeginUpdate/EndUpdate pair, it reloads the file, applies
 * the change and saves. Inside one, changes apply in memory and EndUpdate saves once; if that save
 * fails, the lines roll back and the error is rethrown. Values are stored on one line, quoted
 * where reading would otherwise alter them.
 */
#include "IniFile.h"

#include "CoreLog.h"

#include "LegacyText.h"
#include "WholeFile.h"

#include <QFile>

#include <algorithm>
#include <climits>

namespace
{

// Cuts a value longer than MaxValueBytes of UTF-8 to a whole character. It steps back over
// continuation bytes (10xxxxxx), so a character that straddles the limit is dropped entirely. For
// example, a 3-byte character at bytes limit-1 to limit+1 makes the cut limit-1.
QString truncated(const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    if (utf8.size() <= TIniFile::MaxValueBytes)
        return value;
    qsizetype cut = TIniFile::MaxValueBytes;
    while (cut > 0 && (uchar(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    return QString::fromUtf8(utf8.left(cut));
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

bool isQuoted(const QString& value)
{
    // A value counts as quoted only when it has at least two characters and the same quote at both
    // ends, so a lone "'" is not.
    return value.size() >= 2 && isQuote(value.front()) && value.back() == value.front();
}

// The stored form of a value: one line, quoted where reading would otherwise trim or
// unquote it.
QString storedValue(QString value)
{
    // Line breaks become spaces because each value must fit on one line.
    value.replace(QLatin1String("\r\n"), QLatin1String(" "));
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    // " a" is stored as "\" a\"", and a value already in quotes such as "\"x\"" gains another
    // pair, so parseLine strips only the outer pair and returns it unchanged.
    if (value != value.trimmed() || isQuoted(value))
        value = u'"' + value + u'"';
    return value;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : m_fileName(fileName)
{
    load(m_lines);
}

bool TIniFile::load(Lines& lines) const
{
    lines.clear();
    QFile file(m_fileName);
    // A missing file loads as no lines and counts as a success, so the first write creates it. A
    // file that cannot be opened returns false.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = DecodeLegacyText(file.readAll());
    QStringList rows = text.split(u'\n');
    // The empty row after the final newline is dropped, so save does not add a blank line each
    // time the file is written.
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    lines.reserve(rows.size());
    for (QString& row : rows) {
        // The CR of CRLF line endings is removed; save writes LF only.
        if (row.endsWith(u'\r'))
            row.chop(1);
        lines.append(parseLine(row));
    }
    return true;
}

TIniFile::Line TIniFile::parseLine(const QString& text)
{
    Line line;
    line.text = text;
    const QString t = text.trimmed();
    // A "[" without a closing "]" keeps the default kind and is kept only as text.
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close > 0) {
            line.kind = LineKind::Section;
            line.name = t.mid(1, close - 1).trimmed();
        }
        return line;
    }
    if (t.startsWith(u';'))
        return line;
    const qsizetype eq = t.indexOf(u'=');
    // A line without "=" or starting with it is not a key.
    if (eq <= 0)
        return line;
    line.name = t.left(eq).trimmed();
    if (line.name.isEmpty())
        return line;
    line.kind = LineKind::Key;
    line.value = t.mid(eq + 1).trimmed();
    // One pair of matching quotes is removed, undoing storedValue.
    if (isQuoted(line.value))
        line.value = line.value.mid(1, line.value.size() - 2);
    return line;
}

qsizetype TIniFile::findSection(const Lines& lines, const QString& section)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == LineKind::Section && sameName(lines[i].name, section))
            return i;
    }
    return -1;
}

qsizetype TIniFile::sectionEnd(const Lines& lines, qsizetype index)
{
    // Returns the index of the next section header, or lines.size() for the last section.
    qsizetype i = index + 1;
    while (i < lines.size() && lines[i].kind != LineKind::Section)
        ++i;
    return i;
}

qsizetype TIniFile::findKey(const Lines& lines, const QString& section, const QString& key)
{
    // Only the first section of that name is searched.
    const qsizetype s = findSection(lines, section);
    if (s < 0)
        return -1;
    const qsizetype end = sectionEnd(lines, s);
    for (qsizetype i = s + 1; i < end; ++i) {
        if (lines[i].kind == LineKind::Key && sameName(lines[i].name, key))
            return i;
    }
    return -1;
}

const TIniFile::Line* TIniFile::findKeyLine(const QString& section, const QString& key) const
{
    const qsizetype i = findKey(m_lines, section, key);
    return i < 0 ? nullptr : &m_lines[i];
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const Line* line = findKeyLine(section, key);
    return line ? truncated(line->value) : def;
}

bool TIniFile::ParseInteger(const QString& text, int& value)
{
    const QString t = text.trimmed();
    // A hex value may take up to 32 bits and is read as a two's-complement int: "0xFFFFFFFF" gives
    // -1, and "0x100000000" is refused.
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QStringView digits = QStringView(t).mid(2);
        if (digits.isEmpty())
            return false;
        quint64 v = 0;
        for (const QChar ch : digits) {
            const char16_t c = ch.unicode();
            int d = 0;
            if (c >= u'0' && c <= u'9')
                d = c - u'0';
            else if (c >= u'a' && c <= u'f')
                d = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                d = c - u'A' + 10;
            else
                return false;
            v = v * 16 + quint64(d);
            if (v > 0xFFFFFFFFu)
                return false;
        }
        value = int(quint32(v));
        return true;
    }
    qsizetype i = 0;
    const bool negative = t.startsWith(u'-');
    if (negative || t.startsWith(u'+'))
        i = 1;
    if (i >= t.size())
        return false;
    qint64 v = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        // INT_MAX + 1 is allowed so that "-2147483648" parses; "2147483648" is then refused by the
        // range check below.
        if (v > qint64(INT_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX || v < INT_MIN)
        return false;
    value = int(v);
    return true;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    int value = 0;
    // A missing or unparsable value, such as "abc", gives def.
    return ParseInteger(ReadString(section, key, QString()), value) ? value : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    // Any nonzero integer is true. A word such as "true" does not parse, so it gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    for (const auto& [key, value] : ReadSectionValues(section))
        keys.append(key);
    return keys;
}

QList<QPair<QString, QString>> TIniFile::ReadSectionValues(const QString& section) const
{
    QList<QPair<QString, QString>> values;
    for (const auto& line : ReadSectionLines(section)) {
        // Duplicate keys keep their first value, matching what ReadString returns.
        const bool seen = std::any_of(values.cbegin(), values.cend(), [&](const auto& kv) {
            return sameName(kv.first, line.first);
        });
        if (!seen)
            values.append(line);
    }
    return values;
}

// Every key line of the first section of that name, duplicates included, in file order.
QList<QPair<QString, QString>> TIniFile::ReadSectionLines(const QString& section) const
{
    QList<QPair<QString, QString>> lines;
    const qsizetype s = findSection(m_lines, section);
    if (s < 0)
        return lines;
    const qsizetype end = sectionEnd(m_lines, s);
    for (qsizetype i = s + 1; i < end; ++i) {
        const Line& line = m_lines[i];
        if (line.kind == LineKind::Key)
            lines.append({line.name, truncated(line.value)});
    }
    return lines;
}

bool TIniFile::SectionExists(const QString& section) const
{
    return findSection(m_lines, section) >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    return findKeyLine(section, key) != nullptr;
}

void TIniFile::raiseWriteError() const
{
    throw EIniWriteError(QStringLiteral("Unable to write to %1").arg(m_fileName));
}

void TIniFile::save(const Lines& lines) const
{
    QString text;
    for (const Line& line : lines) {
        // Saved as UTF-8, whatever encoding DecodeLegacyText read.
        text += line.text;
        text += u'\n';
    }
    if (!WriteWholeFile(m_fileName, text.toUtf8()))
        raiseWriteError();
}

template <typename Change> void TIniFile::update(Change change)
{
    // Inside an update, the change waits for EndUpdate.
    if (m_updating) {
        change(m_lines);
        return;
    }
    BeginUpdate();
    change(m_lines);
    EndUpdate();
}

void TIniFile::BeginUpdate()
{
    Lines disk;
    // Reloading applies the changes to the file as it is now, not to the constructor's copy. A
    // file that cannot be read stops the update before anything is saved.
    if (!load(disk))
        raiseWriteError(); // never replace a file that could not be read
    m_lines = disk;
    // m_before keeps the disk's lines for EndUpdate's rollback.
    m_before = std::move(disk);
    m_updating = true;
}

void TIniFile::EndUpdate()
{
    // Cleared before saving, so a failed save still leaves the object out of update mode.
    m_updating = false;
    try {
        save(m_lines);
    } catch (const std::exception& e) {
        // The file on disk is as it was; the lines go back to it.
        qCInfo(kvCore) << "cannot write" << m_fileName << ":" << e.what();
        m_lines = std::move(m_before);
        m_before.clear();
        throw;
    }
    m_before.clear();
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString stored = storedValue(value);
    update([&](Lines& lines) {
        const qsizetype k = findKey(lines, section, key);
        if (k >= 0) {
            // The key keeps its stored spelling, but the line is rebuilt, so its original spacing
            // is lost.
            lines[k] = parseLine(lines[k].name + u'=' + stored);
            return;
        }
        const Line line = parseLine(key + u'=' + stored);
        const qsizetype s = findSection(lines, section);
        if (s < 0) {
            // A missing section is appended at the end of the file together with the key.
            lines.append(parseLine(u'[' + section + u']'));
            lines.append(line);
            return;
        }
        // After the section's last line that is not blank.
        qsizetype at = sectionEnd(lines, s);
        // The key goes before the section's trailing blank lines, keeping the gap before the next
        // section.
        while (at > s + 1 && lines[at - 1].text.trimmed().isEmpty())
            --at;
        lines.insert(at, line);
    });
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::DeleteKey(const QString& section, const QString& key)
{
    update([&](Lines& lines) {
        // Searches again after each removal, so every copy of the key in the first matching
        // section goes.
        for (qsizetype k = findKey(lines, section, key); k >= 0; k = findKey(lines, section, key))
            lines.removeAt(k);
    });
}

void TIniFile::EraseSection(const QString& section)
{
    update([&](Lines& lines) {
        // Removes every section of that name, each from its header up to the next header.
        for (qsizetype s = findSection(lines, section); s >= 0; s = findSection(lines, section))
            lines.remove(s, sectionEnd(lines, s) - s);
    });
}
