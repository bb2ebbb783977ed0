#pragma once
// Real processes beside a test: the test programs' own child programs, the
// sqlite3 shell of the system, and a shell that holds a lock on a register
// file until it is told to let go.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

struct ProcessResult
{
    int exitCode = -1;
    QString output;  // standard output and error, trimmed
};

// A child program built beside the test programs (tests/<folder>/child_<name>.cpp).
QString childProgram(const QString &name);

// Runs a program to its end (at most a minute), with input on its standard input.
ProcessResult run(const QString &program, const QStringList &arguments, const QByteArray &input = {});

// The sqlite3 shell of the system, as any other program on the file.
QString sqlite(const QString &file, const QString &sql);

// The sqlite3 shell holding a lock until it is told to let go.
class LockHolder
{
public:
    // Runs statements (say, "BEGIN IMMEDIATE;") and waits until they hold.
    LockHolder(const QString &file, const QString &statements);
    ~LockHolder();
    bool holds() const;
    // Rolls back and ends the shell.
    void release();
    QByteArray output;

private:
    QProcess shell;
};
