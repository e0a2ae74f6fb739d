#pragma once
// Skin files (*.skn): a header of version (1) and byte count, both 32-bit
// little-endian, followed by that many bytes of a qCompress'ed UTF-8 style sheet. The
// skin's name as the operator sees it may follow: "NAME", its byte count (32-bit
// little-endian) and the name in UTF-8. A reader that does not know the name reads only
// the counted bytes, and a file without it (written before names were kept) is read as
// before, its name left empty.
#include <QByteArray>
#include <QString>

class QWidget;

constexpr quint32 SkinFileVersion = 1;
// The largest style sheet a skin may hold; skins are a few kilobytes.
constexpr quint32 MaxStyleSheetBytes = 4 * 1024 * 1024;

// Style sheets draw arrows and check marks with the images under ":/skin/"
// (arrow-up|down|left|right-, check- with dark, light, grey or white, e.g.
// ":/skin/arrow-down-dark.png"); decoding a skin makes them available.
void RegisterSkinImages();

// The longest name a skin file may give its skin, in UTF-8 bytes.
constexpr quint32 MaxSkinNameBytes = 256;

// The whole file image of a style sheet, with the skin's name when one is given.
QByteArray EncodeSkin(const QString& styleSheet, const QString& name = QString());
// False, leaving styleSheet untouched, for a short image, a version other than 1, a
// byte count beyond the image, data that does not decompress to UTF-8 text, or a
// style sheet larger than MaxStyleSheetBytes (refused before it is expanded). The name,
// when asked for, is empty unless a well-formed one follows the style sheet (anything
// else there is ignored, as a reader that knows no names ignores it).
bool DecodeSkin(const QByteArray& image, QString& styleSheet, QString* name = nullptr);

// False when the file cannot be read or DecodeSkin refuses it.
bool ReadSkinFile(const QString& fileName, QString& styleSheet, QString* name = nullptr);
// Writes the file whole through a temporary file and a rename; false when refused,
// and the old file, if any, stays as it was.
bool WriteSkinFile(const QString& fileName, const QString& styleSheet,
                   const QString& name = QString());

// A loaded library's windows: gives the skin file's style sheet to the widget (a dialog
// and its children). A file that does not exist or cannot be read leaves the default
// look and gives false.
bool ApplySkinFileTo(QWidget* widget, const QString& fileName);
