// The audio file reader on any bytes, from memory: it opens or refuses with its own
// error, reads whole frames, and seeks within the file. The bytes go through the same
// doors as the console's files (the reader's protocol and container whitelists), so a
// playlist-type input that names another file is refused here as it is there.
#include "FuzzFile.h"
#include "cbAudioFileRead.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        TcbAudioFileReader reader(bytes, QStringLiteral("fuzz"));
        const TWaveFormat& format = reader.Format();
        kvfuzz::require(format.BlockAlign > 0 && format.SamplesPerSec > 0);
        std::vector<uint8_t> block(16384);
        // Enough to pass the first frames of any format, not a whole long file.
        qint64 total = 0;
        for (int i = 0; i < 64 && total < (1 << 20); ++i) {
            const uint32_t got = reader.Read(block.data(), uint32_t(block.size()));
            kvfuzz::require(got % format.BlockAlign == 0 && got <= block.size());
            if (got == 0)
                break;
            total += got;
        }
        reader.Seek(reader.Length() / 2);
        reader.Read(block.data(), uint32_t(block.size()));
        reader.Seek(0);
        reader.Read(block.data(), uint32_t(block.size()));
    } catch (const EAudioReadError&) {
    }
    return 0;
}
