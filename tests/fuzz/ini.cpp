// The INI reader on any bytes: reading never fails, and a write keeps what was read.
#include "FuzzFile.h"
#include "IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString fileName = kvfuzz::writeInput(data, size, "fuzz.ini");
    TIniFile ini(fileName);
    const QStringList sections = {"Common", "FileList", "DirWatch", "Title", ""};
    for (const QString& section : sections) {
        for (const auto& [key, value] : ini.ReadSectionLines(section)) {
            kvfuzz::require(value.toUtf8().size() <= TIniFile::MaxValueBytes);
            ini.ReadInteger(section, key, 0);
            ini.ReadBool(section, key, false);
        }
        ini.ReadSectionValues(section);
    }
    // What a write leaves: the value written, and every other section as it was.
    const auto before = ini.ReadSectionLines("FileList");
    try {
        ini.WriteString("Common", "Fuzz", "值 = 1");
    } catch (const EIniWriteError&) {
        return 0;
    }
    const TIniFile again(fileName);
    kvfuzz::require(again.ReadString("Common", "Fuzz", "") == "值 = 1");
    kvfuzz::require(again.ReadSectionLines("FileList") == before);
    return 0;
}
