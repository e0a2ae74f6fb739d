/*
 * Decodes a file's bytes. A leading byte-order mark from Marks picks the decoder and is sliced
 * off; otherwise the bytes are decoded as UTF-8 and, when that reports an error, decoded again as
 * GB18030.
 */
#include "LegacyText.h"

#include <QStringDecoder>

namespace
{
struct TByteOrderMark {
    QByteArrayView bytes;
    QStringConverter::Encoding encoding;
};
constexpr TByteOrderMark Marks[] = {
    {QByteArrayView("\xEF\xBB\xBF", 3), QStringConverter::Utf8},
    {QByteArrayView("\xFF\xFE", 2), QStringConverter::Utf16LE},
    {QByteArrayView("\xFE\xFF", 2), QStringConverter::Utf16BE},
};
} // namespace

QString DecodeLegacyText(const QByteArray& bytes)
{
    for (const TByteOrderMark& mark : Marks) {
        if (bytes.startsWith(mark.bytes)) {
            QStringDecoder decoder(mark.encoding);
            return decoder.decode(QByteArrayView(bytes).sliced(mark.bytes.size()));
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb("GB18030");
    // Without a GB18030 codec, the UTF-8 result is returned despite its errors.
    if (gb.isValid())
        text = gb.decode(bytes);
    return text;
}
