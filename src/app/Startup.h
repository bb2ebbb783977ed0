#pragma once
// The start of the program: the data folder from "unidad.txt", the
// first-run set-up asked for by the marker "contrreg.dll", and the
// companies window.
#include <QString>
#include <QStringList>

class ProcessStarter;

// The three command lines of the first-run set-up, in the order they run.
extern const QStringList firstRunCommands;

// Name of the first-run marker; it lies in the program's folder, beside
// "unidad.txt".
extern const QString firstRunMarkerName;

struct StartupResult
{
    bool ok = false;       // true: show the companies window
    bool ranSetUp = false; // the first-run set-up ran (all three started, marker rewritten)
    QString error;         // what stopped the start, when ok is false
};

// Everything of the start before the first window: sets carpetaprograma to
// programFolder and carpetadatos to the trimmed first line of "unidad.txt",
// reads the marker and, when it reads zero, starts the set-up's commands
// through starter (never waiting) and rewrites the marker as "1" CR LF.
// Only the first 8 KB of "unidad.txt" and of the marker are read: a first
// line that does not end within them stops the start. Shows nothing; a start
// that stops says why in error, which quotes at most the first 200
// characters of a line it names.
StartupResult runStartup(const QString &programFolder, ProcessStarter &starter);

// The program's entry: runStartup on the folder of the program file with
// the system's process starter; when the start stops, one error box through
// dialogs() and false; otherwise the companies window EP is shown (it
// deletes itself when closed) and true.
bool Main();

// Qt's own dialogs (printing, files) in the program's language: Qt's Spanish
// translations, installed on the application. False when they are not on
// this machine; the dialogs then speak English.
bool installQtTranslations();
