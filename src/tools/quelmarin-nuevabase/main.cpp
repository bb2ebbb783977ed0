// Creates an empty register database "boleta.mdb" in a data folder:
//   quelmarin-nuevabase <folder>
// Never replaces a file: an existing "boleta.mdb" is an error. Speaks
// Spanish, as the program does.
#include "core/DatabaseError.h"
#include "core/RegisterDatabase.h"
#include "core/TextFiles.h"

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
    // Exactly one non-empty argument is accepted; anything else prints the usage and exits with 2,
    // kept apart from 1, which means the tool failed.
    if (arguments.size() != 1 || arguments.first().isEmpty()) {
        say(stderr, QStringLiteral("uso: quelmarin-nuevabase <carpeta de datos>\n"
                                   "Crea una base de datos de registro vacía \"boleta.mdb\" en la carpeta."));
        return 2;
    }
    const QString folder = arguments.first();
    // Checked first so a missing folder gets its own message rather than a failure from creating
    // the file.
    if (!QFileInfo(folder).isDir()) {
        say(stderr, QStringLiteral("quelmarin-nuevabase: no existe la carpeta %1.").arg(quotedPath(folder)));
        return 1;
    }
    const QString file = registerDatabasePath(folder);
    // exists() follows a symbolic link and is false for a dangling one, so isSymLink() is also
    // checked to refuse a link left at that name.
    if (QFileInfo::exists(file) || QFileInfo(file).isSymLink()) {
        say(stderr, QStringLiteral("quelmarin-nuevabase: el archivo %1 ya existe; queda como estaba.").arg(quotedPath(file)));
        return 1;
    }
    try {
        createRegisterDatabase(file);
    } catch (const DatabaseError &error) {
        // The message names the file and the cause.
        say(stderr, QStringLiteral("quelmarin-nuevabase: ") + error.message());
        return 1;
    } catch (const std::exception &error) {
        // Any other exception's text is not relied on to name the file, so the path is added here.
        say(stderr, QStringLiteral("quelmarin-nuevabase: no se pudo crear la base de datos %1: %2")
                        .arg(quotedPath(file), QString::fromUtf8(error.what())));
        return 1;
    }
    // Only success writes to standard output; every failure message goes to standard error.
    say(stdout, QStringLiteral("Se creó la base de datos de registro vacía %1.").arg(quotedPath(file)));
    return 0;
}
