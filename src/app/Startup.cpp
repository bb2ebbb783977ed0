#include "app/Startup.h"

#include "core/Conversions.h"
#include "core/SharedValues.h"
#include "core/TextFiles.h"
#include "companies/EP.h"
#include "platform/Dialogs.h"
#include "platform/ProcessStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QSaveFile>

const QStringList firstRunCommands = {
    QStringLiteral("regedit.exe  /s c:\\Quelmarin\\barras.reg"),
    QStringLiteral("regedit.exe  /s c:\\Quelmarin\\form.reg"),
    QStringLiteral("regsvr32.exe /s c:\\Quelmarin\\Numletras.ocx"),
};

const QString firstRunMarkerName = QStringLiteral("contrreg.dll");

namespace {

// How much of "unidad.txt" and of the marker is read: their first line must
// end within it. A folder path is far shorter (4096 bytes at most here), and
// so is a number.
constexpr qint64 firstLineLimit = 8 * 1024;

StartupResult stopped(const QString &error)
{
    StartupResult result;
    result.error = error;
    return result;
}

bool writeMarkerDone(const QString &path)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write("1\r\n", 3) != 3)
        return false;
    return file.commit();
}

}  // namespace

StartupResult runStartup(const QString &programFolder, ProcessStarter &starter)
{
    carpetaprograma = programFolder;
    const QDir folder(programFolder);

    // 1. The data folder.
    const QString unidadPath = folder.filePath(QStringLiteral("unidad.txt"));
    const TextFileContents unidad = readTextFile(unidadPath, firstLineLimit);
    if (unidad.status == TextFileContents::Missing)
        return stopped(QStringLiteral("No se encuentra el archivo %1, que indica la carpeta de datos.")
                           .arg(quotedPath(unidadPath)));
    if (unidad.status == TextFileContents::Unreadable)
        return stopped(QStringLiteral("No se puede leer el archivo %1, que indica la carpeta de datos.")
                           .arg(quotedPath(unidadPath)));
    const auto folderLine = firstLine(unidad.text);
    if (!folderLine)
        return stopped(QStringLiteral("El archivo %1 está vacío: su primera línea debe indicar la carpeta de datos.")
                           .arg(quotedPath(unidadPath)));
    if (!unidad.complete && !unidad.text.contains(QLatin1Char('\r')))
        return stopped(QStringLiteral("La primera línea del archivo %1 es demasiado larga para indicar una carpeta "
                                      "(más de %2 bytes): \"%3\".")
                           .arg(quotedPath(unidadPath), QString::number(firstLineLimit),
                                shortenedForMessage(recortar(*folderLine))));
    carpetadatos = recortar(*folderLine);

    // 2. and 3. The first-run marker.
    const QString markerPath = folder.filePath(firstRunMarkerName);
    const TextFileContents marker = readTextFile(markerPath, firstLineLimit);
    if (marker.status == TextFileContents::Missing)
        return stopped(QStringLiteral("No se encuentra el archivo de control %1.").arg(quotedPath(markerPath)));
    if (marker.status == TextFileContents::Unreadable)
        return stopped(QStringLiteral("No se puede leer el archivo de control %1.").arg(quotedPath(markerPath)));
    const auto markerLine = firstLine(marker.text);
    if (!markerLine)
        return stopped(QStringLiteral("El archivo de control %1 está vacío: debe contener un número.")
                           .arg(quotedPath(markerPath)));
    const QString markerText = recortar(*markerLine);
    if (!marker.complete && !marker.text.contains(QLatin1Char('\r')))
        return stopped(QStringLiteral("La primera línea del archivo de control %1 es demasiado larga para ser un "
                                      "número (más de %2 bytes): \"%3\".")
                           .arg(quotedPath(markerPath), QString::number(firstLineLimit),
                                shortenedForMessage(markerText)));
    bool isNumber = false;
    const double markerValue = numeroregional(markerText, &isNumber);
    if (!isNumber)
        return stopped(QStringLiteral("La primera línea del archivo de control %1 no es un número: \"%2\".")
                           .arg(quotedPath(markerPath), shortenedForMessage(markerText)));

    StartupResult result;
    result.ok = true;
    if (markerValue != 0)
        return result;

    // 4. First-run set-up: start the three commands, never waiting for them,
    // then mark the set-up as done.
    for (const QString &command : firstRunCommands) {
        if (!starter.start(command))
            return stopped(QStringLiteral("No se puede iniciar el programa de la configuración inicial: %1")
                               .arg(command));
    }
    if (!writeMarkerDone(markerPath))
        return stopped(QStringLiteral("No se puede escribir el archivo de control %1; la configuración inicial "
                                      "se repetirá en el próximo inicio.")
                           .arg(quotedPath(markerPath)));
    result.ranSetUp = true;
    return result;
}

bool Main()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    SystemProcessStarter starter(programFolder, programFolder);
    const StartupResult result = runStartup(programFolder, starter);
    if (!result.ok) {
        dialogs().error(nullptr, result.error);
        return false;
    }
    auto *window = new EP();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return true;
}

bool installQtTranslations()
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Spanish, QLocale::Argentina), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
