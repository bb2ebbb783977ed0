#pragma once
// Starting outside programs as separate processes, without waiting for them.
// The first-run set-up names Windows programs and the fixed folder
// "c:\Quelmarin\"; the system starter maps them onto this platform.
#include <QString>
#include <QStringList>

#include <optional>

class ProcessStarter
{
public:
    virtual ~ProcessStarter() = default;
    // Starts the command line as a separate process and returns at once;
    // false when it cannot be started. The outcome of the process is never
    // looked at.
    virtual bool start(const QString &commandLine) = 0;
};

// A command line mapped onto this platform.
struct MappedCommand
{
    QString program;
    QStringList arguments;
};

// Maps a Windows command line: it is split at blanks (runs of blanks count
// as one; double quotes group); a program named "<name>.exe" becomes the
// program "<name>" in toolFolder; an argument in the fixed folder
// "c:\Quelmarin\" (any case) becomes the same file name in installFolder,
// with "\" turned into "/". No value for a blank command line.
std::optional<MappedCommand> mapCommandLine(const QString &commandLine,
                                            const QString &toolFolder,
                                            const QString &installFolder);

// Starts the mapped command detached from the program (QProcess::startDetached),
// in installFolder.
class SystemProcessStarter final : public ProcessStarter
{
public:
    SystemProcessStarter(const QString &toolFolder, const QString &installFolder);
    bool start(const QString &commandLine) override;

private:
    QString toolFolder_;
    QString installFolder_;
};
