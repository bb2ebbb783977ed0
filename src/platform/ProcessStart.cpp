// Starts outside programs as separate processes, mapping the set-up's Windows
// names onto this platform.
#include "platform/ProcessStart.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

// Compared without regard to case, so "C:\QUELMARIN\" matches as well.
const QString fixedFolder = QStringLiteral("c:\\Quelmarin\\");

// A path under the fixed folder is moved under the install folder, e.g. "c:\Quelmarin\datos\a.txt"
// with "/opt/q" gives "/opt/q/datos/a.txt"; any other argument is returned unchanged.
QString mapPath(const QString &argument, const QString &installFolder)
{
    if (!argument.startsWith(fixedFolder, Qt::CaseInsensitive))
        return argument;
    QString rest = argument.mid(fixedFolder.size());
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir(installFolder).filePath(rest);
}

}  // namespace

std::optional<MappedCommand> mapCommandLine(const QString &commandLine,
                                            const QString &toolFolder,
                                            const QString &installFolder)
{
    // splitCommand honours quotes; a blank command gives no words and so no command.
    const QStringList words = QProcess::splitCommand(commandLine);
    if (words.isEmpty())
        return std::nullopt;

    MappedCommand mapped;
    QString program = words.first();
    // A bare name such as "Report.EXE" becomes "report" in the tool folder; a name with a path
    // keeps its case and is only mapped.
    if (program.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        program.chop(4);
    if (!program.contains(QLatin1Char('/')) && !program.contains(QLatin1Char('\\')))
        program = QDir(toolFolder).filePath(program.toLower());
    else
        program = mapPath(program, installFolder);
    mapped.program = program;
    for (qsizetype i = 1; i < words.size(); ++i)
        mapped.arguments.append(mapPath(words.at(i), installFolder));
    return mapped;
}

SystemProcessStarter::SystemProcessStarter(const QString &toolFolder, const QString &installFolder)
    : toolFolder_(toolFolder), installFolder_(installFolder)
{
}

bool SystemProcessStarter::start(const QString &commandLine)
{
    const auto mapped = mapCommandLine(commandLine, toolFolder_, installFolder_);
    if (!mapped)
        return false;
    const QFileInfo program(mapped->program);
    // A missing or non-executable program fails here, before any start is tried.
    if (!program.isFile() || !program.isExecutable())
        return false;
    // The process runs detached in the install folder; the result tells only whether it started,
    // not how it ended.
    return QProcess::startDetached(mapped->program, mapped->arguments, installFolder_);
}
