// The skin decoder on any file image: it refuses or gives a style sheet within the cap,
// which encodes and decodes back to itself.
#include "FuzzFile.h"
#include "SkinFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray image(reinterpret_cast<const char*>(data), qsizetype(size));
    QString sheet;
    if (!DecodeSkin(image, sheet))
        return 0;
    kvfuzz::require(sheet.toUtf8().size() <= qsizetype(MaxStyleSheetBytes));
    QString again;
    kvfuzz::require(DecodeSkin(EncodeSkin(sheet), again) && again == sheet);
    return 0;
}
