// Stand-in for the registry editor of the first-run set-up:
//   regedit /s <file.reg>
// imports the registry file silently into the program's key store. A file
// that is missing or not a registry file is ignored; nothing is ever shown.
// Several of these tools may run at once: each change of the store is made
// whole under the store's lock (changeRegistryStore). A file that cannot be
// read, or is larger than a registry file can be (maxRegFileSize), or a
// store that cannot be changed ends the tool with exit code 1 and one line
// on standard error.
#include "platform/RegFile.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString store = registryStorePath();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    int exitCode = 0;
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1Char('/')) && argument.size() == 2)
            continue;  // switches such as /s: this stand-in is always silent
        QString error;
        if (importRegFile(argument, store, &error) == StoreOutcome::Failed) {
            std::fprintf(stderr, "regedit: %s\n", qPrintable(error));
            exitCode = 1;
        }
    }
    return exitCode;
}
