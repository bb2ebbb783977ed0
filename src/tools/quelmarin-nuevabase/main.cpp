// Creates an empty register database "boleta.mdb" in a data folder:
//   quelmarin-nuevabase <folder>
// Never replaces a file: an existing "boleta.mdb" is an error.
#include "core/RegisterDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <exception>

static void say(FILE *stream, const QString &text)
{
    std::fputs(qUtf8Printable(text + QLatin1Char('\n')), stream);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() != 1 || arguments.first().isEmpty()) {
        say(stderr, QStringLiteral("usage: quelmarin-nuevabase <data folder>\n"
                                   "Creates an empty register database \"boleta.mdb\" in the folder."));
        return 2;
    }
    const QString folder = arguments.first();
    if (!QFileInfo(folder).isDir()) {
        say(stderr, QStringLiteral("quelmarin-nuevabase: the folder \"%1\" does not exist.").arg(folder));
        return 1;
    }
    const QString file = registerDatabasePath(folder);
    if (QFileInfo::exists(file)) {
        say(stderr, QStringLiteral("quelmarin-nuevabase: \"%1\" already exists; it is left as it is.").arg(file));
        return 1;
    }
    try {
        createRegisterDatabase(file);
    } catch (const std::exception &error) {
        say(stderr, QStringLiteral("quelmarin-nuevabase: cannot create \"%1\": %2")
                        .arg(file, QString::fromUtf8(error.what())));
        return 1;
    }
    say(stdout, QStringLiteral("Created the empty register database \"%1\".").arg(file));
    return 0;
}
