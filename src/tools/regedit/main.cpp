// Stand-in for the registry editor of the first-run set-up:
//   regedit /s <file.reg>
// imports the registry file silently into the program's key store. A file
// that is missing or not a registry file is ignored; nothing is ever shown.
#include "platform/RegFile.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto store = openRegistryStore();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1Char('/')) && argument.size() == 2)
            continue;  // switches such as /s: this stand-in is always silent
        importRegFile(argument, *store);
    }
    return 0;
}
