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
// The start of the skin's name after the style sheet.
constexpr QByteArrayView NameMark("NAME");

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
// What follows the style sheet: the skin's name, when it is well formed; else nothing.
QString nameAfter(QByteArrayView rest)
{
    if (rest.size() < NameMark.size() + 4 || !rest.startsWith(NameMark))
        return {};
    const quint32 bytes = qFromLittleEndian<quint32>(rest.data() + NameMark.size());
    const QByteArrayView text = rest.sliced(NameMark.size() + 4);
    if (bytes == 0 || bytes > MaxSkinNameBytes || bytes != quint64(text.size()))
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString name = utf8(text);
    if (utf8.hasError())
        return {};
    // One line of text for a menu item.
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return {};
    return name;
}
} // namespace

QByteArray EncodeSkin(const QString& styleSheet, const QString& name)
{
    const QByteArray packed = qCompress(styleSheet.toUtf8(), 9);
    QByteArray image(HeaderSize, Qt::Uninitialized);
    qToLittleEndian<quint32>(SkinFileVersion, image.data());
    qToLittleEndian<quint32>(quint32(packed.size()), image.data() + 4);
    image += packed;
    // A name too long is cut at a whole character.
    QString kept = name;
    while (kept.toUtf8().size() > qsizetype(MaxSkinNameBytes))
        kept.chop(1);
    const QByteArray nameBytes = kept.toUtf8();
    if (!nameBytes.isEmpty()) {
        QByteArray count(4, Qt::Uninitialized);
        qToLittleEndian<quint32>(quint32(nameBytes.size()), count.data());
        image += NameMark.toByteArray();
        image += count;
        image += nameBytes;
    }
    return image;
}

bool DecodeSkin(const QByteArray& image, QString& styleSheet, QString* name)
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
    if (name)
        *name = nameAfter(QByteArrayView(image).sliced(HeaderSize + count));
    return true;
}

bool ReadSkinFile(const QString& fileName, QString& styleSheet, QString* name)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxSkinFileSize)
        return false;
    return DecodeSkin(file.readAll(), styleSheet, name);
}

bool WriteSkinFile(const QString& fileName, const QString& styleSheet, const QString& name)
{
    return WriteWholeFile(fileName, EncodeSkin(styleSheet, name));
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
