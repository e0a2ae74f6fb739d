#pragma once
// Text files from this system: UTF-8, or GB18030 (which contains GB2312) when they come
// from an older installation.
#include <QByteArray>
#include <QString>

QString DecodeLegacyText(const QByteArray& bytes);
