#include "LegacyText.h"

#include <QStringDecoder>

QString DecodeLegacyText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb("GB18030");
    if (gb.isValid())
        text = gb.decode(bytes);
    return text;
}
