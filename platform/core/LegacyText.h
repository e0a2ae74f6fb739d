#pragma once
// Text files from this system: UTF-8, or GB18030 (which contains GB2312) when they come
// from an older installation. A byte-order mark in front (UTF-8, UTF-16 little- or
// big-endian), as editors on other systems write, decides the encoding and is not part
// of the text.
#include <QByteArray>
#include <QString>

QString DecodeLegacyText(const QByteArray& bytes);
