// skinpack STYLE.qss SKIN.skn [NAME]: packs a style sheet into a skin file, with the name
// the skin menu shows for it.
#include "SkinFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 && args.size() != 4) {
        std::fprintf(stderr, "usage: skinpack STYLE.qss SKIN.skn [NAME]\n");
        return 2;
    }
    QFile source(args[1]);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "skinpack: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString styleSheet = utf8(source.readAll());
    if (utf8.hasError()) {
        std::fprintf(stderr, "skinpack: %s is not UTF-8\n", qPrintable(args[1]));
        return 1;
    }
    if (!WriteSkinFile(args[2], styleSheet, args.value(3))) {
        std::fprintf(stderr, "skinpack: cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
