#pragma once
// INI files: sections and keys matched without regard to letter case, values read up
// to 2047 bytes, integers with "0x" hexadecimal, Booleans as "1"/"0". Files are read
// as UTF-8, or as GB18030 when they come from an older installation; they are written
// as UTF-8, whole, through a temporary file and a rename.
#include "KvError.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class EIniWriteError : public EKvError {
public:
    using EKvError::EKvError;
};

class TIniFile {
public:
    explicit TIniFile(const QString& fileName);

    const QString& fileName() const { return m_fileName; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // A value that is not an integer yields def.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // Any integer other than 0 is true; a value that is not an integer yields def.
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    // Key names of a section, in file order.
    QStringList ReadSection(const QString& section) const;
    // Keys with their values, in file order.
    QList<QPair<QString, QString>> ReadSectionValues(const QString& section) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;

    // Each write stores the whole file at once; a refused write raises
    // EIniWriteError("Unable to write to <file>") and leaves the file as it was.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);
    void DeleteKey(const QString& section, const QString& key);
    void EraseSection(const QString& section);

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };
    void load();
    void save() const;
    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);

    QString m_fileName;
    QList<Section> m_sections;
};
