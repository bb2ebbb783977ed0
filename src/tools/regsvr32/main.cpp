// Stand-in for the component registration tool of the first-run set-up:
//   regsvr32 /s <file>      records the component file in the key store
//   regsvr32 /s /u <file>   forgets it
// Silent; a missing file is ignored.
#include "platform/RegFile.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto store = openRegistryStore();
    bool unregister = false;
    QStringList files;
    for (const QString &argument : QCoreApplication::arguments().mid(1)) {
        if (argument.compare(QLatin1String("/u"), Qt::CaseInsensitive) == 0)
            unregister = true;
        else if (!argument.startsWith(QLatin1Char('/')) || argument.size() != 2)
            files.append(argument);
    }
    for (const QString &file : files)
        recordComponent(file, *store, unregister);
    return 0;
}
