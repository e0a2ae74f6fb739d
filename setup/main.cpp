// kelmarvoxen-setup: makes the data folder beside the program (or the one given) with
// the schedule and operator databases and their tables, where they are missing. Rows
// that exist are left as they are, so it is safe to run again.
#include "DataFolderSetup.h"
#include "Database.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName("kelmarvoxen-setup");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Creates the data folder of a Kelmarvoxen installation and the tables missing in it.");
    parser.addHelpOption();
    const QCommandLineOption dataDirOption(
        "data-dir", "The data folder (default: data/ beside this program).", "folder");
    parser.addOption(dataDirOption);
    parser.process(app);

    const QString dataDir = parser.isSet(dataDirOption)
                                ? parser.value(dataDirOption)
                                : QDir(QCoreApplication::applicationDirPath()).filePath("data");
    try {
        const QStringList created = SetupDataFolder(dataDir);
        for (const QString& file : created)
            std::printf("created %s\n", qPrintable(QDir::toNativeSeparators(file)));
        std::printf("data folder ready: %s\n",
                    qPrintable(QDir::toNativeSeparators(QDir(dataDir).absolutePath())));
    } catch (const EDatabaseError& e) {
        std::fprintf(stderr, "kelmarvoxen-setup: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
