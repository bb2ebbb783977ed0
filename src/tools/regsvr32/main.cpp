// Stand-in for the component registration tool of the first-run set-up:
//   regsvr32 /s <file>      records the component file in the key store
//   regsvr32 /s /u <file>   forgets it
// Silent; a missing file, or a path that names no file (such as one ending
// in "/"), is ignored. Several of these tools may run at once: each change of
// the store is made whole under the store's lock (changeRegistryStore). A
// store that cannot be changed ends the tool with exit code 1 and one line on
// standard error.
#include "platform/RegFile.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString store = registryStorePath();
    bool unregister = false;
    QStringList files;
    for (const QString &argument : QCoreApplication::arguments().mid(1)) {
        if (argument.compare(QLatin1String("/u"), Qt::CaseInsensitive) == 0)
            unregister = true;
        else if (!argument.startsWith(QLatin1Char('/')) || argument.size() != 2)
            files.append(argument);
    }
    int exitCode = 0;
    for (const QString &file : files) {
        QString error;
        if (recordComponent(file, store, unregister, &error) == StoreOutcome::Failed) {
            std::fprintf(stderr, "regsvr32: %s\n", qPrintable(error));
            exitCode = 1;
        }
    }
    return exitCode;
}
