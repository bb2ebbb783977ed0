// The start of the program: reads "unidad.txt" and the first-run marker, runs
// the set-up when asked, opens the companies window.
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

#include <optional>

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

// A line as a message shows it: its control characters visible by name
// ("[LF]", "[TAB]") or code ("[0x1A]"), never breaking the message.
QString withVisibleControls(const QString &line)
{
    QString shown;
    for (const QChar c : line) {
        if (c == u'\n')
            shown += QStringLiteral("[LF]");
        else if (c == u'\r')
            shown += QStringLiteral("[CR]");
        else if (c == u'\t')
            shown += QStringLiteral("[TAB]");
        else if (c.category() == QChar::Other_Control)
            shown += QStringLiteral("[0x%1]").arg(QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0'));
        else
            shown += c;
    }
    return shown;
}

// A line feed alone does not end a line of "unidad.txt" or of the marker
// (a file written by an editor that ends its lines so holds one long line
// of its own): the start stops and says so, rather than take the line
// feed into a folder or a number.
std::optional<QString> lineFeedInFirstLine(const QString &file, const QString &line)
{
    if (!line.contains(u'\n'))
        return std::nullopt;
    return QStringLiteral("La primera línea del %1 contiene un salto de línea (LF) que no sigue a un retorno de "
                          "carro (CR): \"%2\". La línea debe terminar en CR LF (retorno de carro y salto de línea) "
                          "o en el final del archivo.")
        .arg(file, shortenedForMessage(withVisibleControls(line)));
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
    if (const auto error = lineFeedInFirstLine(QStringLiteral("archivo %1").arg(quotedPath(unidadPath)), *folderLine))
        return stopped(*error);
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
    if (const auto error = lineFeedInFirstLine(QStringLiteral("archivo de control %1").arg(quotedPath(markerPath)),
                                               *markerLine))
        return stopped(*error);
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
