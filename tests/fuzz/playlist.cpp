// The playlist reader on any bytes; what it reads and the door lets in is written back
// and read again unchanged.
#include "FuzzFile.h"
#include "PlaylistFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString fileName = kvfuzz::writeInput(data, size, "fuzz.AUD");
    QList<TPlaylistEntry> kept;
    for (const TPlaylistEntry& e : ReadPlaylistFile(fileName)) {
        kvfuzz::require(e.Mode >= 0 && e.Mode <= 0xFFFF && e.Seconds >= 0 && e.Seconds <= 0xFFFF);
        if (PlaylistPathAcceptable(e.Path))
            kept.append(e);
    }
    if (!WritePlaylistFile(fileName, kept))
        return 0;
    const QList<TPlaylistEntry> back = ReadPlaylistFile(fileName);
    kvfuzz::require(back.size() == kept.size());
    for (qsizetype i = 0; i < back.size(); ++i) {
        kvfuzz::require(back[i].Path == kept[i].Path);
        kvfuzz::require(back[i].Mode == kept[i].Mode && back[i].Seconds == kept[i].Seconds);
    }
    return 0;
}
