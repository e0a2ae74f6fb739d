#include "SkinFile.h"

#include "WidgetsLog.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QWidget>
#include <QtEndian>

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
    const QByteArray packed = image.mid(HeaderSize, count);
    // qUncompress answers bad data with an empty result; the only image of an empty
    // style sheet is qCompress's four zero bytes.
    const QByteArray plain = qUncompress(packed);
    if (plain.isEmpty() && packed != QByteArray(4, '\0'))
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
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray image = EncodeSkin(styleSheet);
    if (file.write(image) != image.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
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
