#pragma once
// INI files: sections and keys matched without regard to letter case, values read up
// to 2047 bytes, integers with "0x" hexadecimal, Booleans as "1"/"0". Files are read
// as UTF-8, or as GB18030 when they come from an older installation; they are written
// as UTF-8, whole, through a temporary file and a rename.
//
// The object reads the file when it is created. Each write starts again from the file
// on disk, changes one thing and stores the whole file, so that writes made meanwhile
// through another object are kept. Lines the object does not understand (comments,
// lines without "=", junk) are kept as they are; of a key given twice in a section the
// first one counts.
#include "KvError.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class EIniWriteError : public EKvError
{
public:
    using EKvError::EKvError;
};

class TIniFile
{
public:
    // Longest value a read returns, in bytes of UTF-8; a longer one is cut at the last
    // whole character that fits.
    static constexpr int MaxValueBytes = 2047;

    explicit TIniFile(const QString& fileName);

    const QString& fileName() const { return m_fileName; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // "0x"/"0X" introduces hexadecimal; a value that is not an integer yields def.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // Any integer other than 0 is true; a value that is not an integer yields def.
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    // Key names of a section, in file order.
    QStringList ReadSection(const QString& section) const;
    // Keys with their values, in file order.
    QList<QPair<QString, QString>> ReadSectionValues(const QString& section) const;
    // Every key line of a section with its value, in file order, keys that differ only
    // in letter case or are given twice included: for sections whose keys are paths.
    QList<QPair<QString, QString>> ReadSectionLines(const QString& section) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;

    // Each write stores the whole file at once; a refused write raises
    // EIniWriteError("Unable to write to <file>") and leaves the file as it was.
    // Line breaks in a value are stored as spaces: a value is one line.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);
    void DeleteKey(const QString& section, const QString& key);
    void EraseSection(const QString& section);

    // Between BeginUpdate and EndUpdate the writes change the file's text in memory
    // only; EndUpdate stores it whole, once. BeginUpdate starts from the file on disk
    // and raises EIniWriteError when it exists but cannot be read; EndUpdate raises it
    // when the file cannot be stored, leaving the file on disk as it was.
    void BeginUpdate();
    void EndUpdate();

    // Parses an integer as the reads do; false when text is not one.
    static bool ParseInteger(const QString& text, int& value);

private:
    enum class LineKind { Other, Section, Key };
    struct Line {
        LineKind kind = LineKind::Other;
        QString text;  // the line as stored
        QString name;  // section name or key
        QString value; // key lines: the value, trimmed and unquoted
    };
    using Lines = QList<Line>;

    // Reads the file; false when it exists but cannot be read.
    bool load(Lines& lines) const;
    void save(const Lines& lines) const;
    template <typename Change> void update(Change change);
    [[noreturn]] void raiseWriteError() const;

    static Line parseLine(const QString& text);
    // Index of the first section line of that name, or -1.
    static qsizetype findSection(const Lines& lines, const QString& section);
    // End of the section that starts at index (the next section line, or the end).
    static qsizetype sectionEnd(const Lines& lines, qsizetype index);
    // Index of the first line of key in section, or -1.
    static qsizetype findKey(const Lines& lines, const QString& section, const QString& key);
    const Line* findKeyLine(const QString& section, const QString& key) const;

    QString m_fileName;
    Lines m_lines;
    Lines m_before; // between BeginUpdate and EndUpdate: the file as it was on disk
    bool m_updating = false;
};
