#include "SkinFile.h"

#include "WholeFile.h"
#include "WidgetsLog.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QWidget>
#include <QtEndian>

#include <zlib.h>

// The resources of a static library are registered by hand, outside any namespace.
void RegisterSkinImages()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(SkinImages);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace
{
constexpr qsizetype HeaderSize = 8;
// Style sheets are a few kilobytes; anything far larger is not a skin.
constexpr qint64 MaxSkinFileSize = 16 * 1024 * 1024;

// qCompress's image: the plain size (32-bit big-endian), then a zlib stream. The size
// in front is checked against the cap before anything is made, and the stream is
// inflated a piece at a time, so that a small file cannot claim or expand to more.
// False, with the cause logged, for a size beyond the cap, a stream that is broken,
// cut short, followed by more bytes, or that expands to another size.
bool inflateStyleSheet(QByteArrayView packed, QByteArray& plain)
{
    if (packed.size() < 4)
        return false;
    const quint32 size = qFromBigEndian<quint32>(packed.data());
    if (size > MaxStyleSheetBytes) {
        qCWarning(kvWidgets) << "skin refused: its style sheet claims" << size << "bytes";
        return false;
    }
    const QByteArrayView stream = packed.sliced(4);
    if (size == 0 && stream.isEmpty()) // qCompress's image of nothing
        return true;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    const auto end = qScopeGuard([&] { inflateEnd(&z); });
    QByteArray out(qsizetype(size) + 1, Qt::Uninitialized); // one byte more shows excess
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    int result = Z_OK;
    while (result == Z_OK && z.avail_out > 0)
        result = inflate(&z, Z_NO_FLUSH);
    if (result != Z_STREAM_END || z.total_out != size || z.avail_in != 0) {
        qCWarning(kvWidgets) << "skin refused: its style sheet does not expand to the"
                             << size << "bytes it claims";
        return false;
    }
    out.truncate(qsizetype(size));
    plain = std::move(out);
    return true;
}
} // namespace

QByteArray EncodeSkin(const QString& styleSheet)
{
    const QByteArray packed = qCompress(styleSheet.toUtf8(), 9);
    QByteArray image(HeaderSize, Qt::Uninitialized);
    qToLittleEndian<quint32>(SkinFileVersion, image.data());
    qToLittleEndian<quint32>(quint32(packed.size()), image.data() + 4);
    return image + packed;
}

bool DecodeSkin(const QByteArray& image, QString& styleSheet)
{
    RegisterSkinImages();
    if (image.size() < HeaderSize)
        return false;
    if (qFromLittleEndian<quint32>(image.constData()) != SkinFileVersion)
        return false;
    const quint32 count = qFromLittleEndian<quint32>(image.constData() + 4);
    if (count > quint64(image.size() - HeaderSize))
        return false;
    QByteArray plain;
    if (!inflateStyleSheet(QByteArrayView(image).sliced(HeaderSize, count), plain))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(plain);
    if (utf8.hasError())
        return false;
    styleSheet = text;
    return true;
}

bool ReadSkinFile(const QString& fileName, QString& styleSheet)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxSkinFileSize)
        return false;
    return DecodeSkin(file.readAll(), styleSheet);
}

bool WriteSkinFile(const QString& fileName, const QString& styleSheet)
{
    return WriteWholeFile(fileName, EncodeSkin(styleSheet));
}

bool ApplySkinFileTo(QWidget* widget, const QString& fileName)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    QString styleSheet;
    if (!ReadSkinFile(fileName, styleSheet)) {
        qCWarning(kvWidgets) << "Skin file" << fileName << "cannot be read; default look kept";
        return false;
    }
    widget->setStyleSheet(styleSheet);
    return true;
}
