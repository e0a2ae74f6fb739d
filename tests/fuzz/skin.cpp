// The skin decoder on any file image: it refuses or gives a style sheet within the cap
// and a name within its cap, which encode and decode back to themselves.
#include "FuzzFile.h"
#include "SkinFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray image(reinterpret_cast<const char*>(data), qsizetype(size));
    QString sheet;
    QString name;
    if (!DecodeSkin(image, sheet, &name))
        return 0;
    kvfuzz::require(sheet.toUtf8().size() <= qsizetype(MaxStyleSheetBytes));
    kvfuzz::require(name.toUtf8().size() <= qsizetype(MaxSkinNameBytes));
    QString again;
    QString nameAgain;
    kvfuzz::require(DecodeSkin(EncodeSkin(sheet, name), again, &nameAgain) && again == sheet &&
                    nameAgain == name);
    return 0;
}
