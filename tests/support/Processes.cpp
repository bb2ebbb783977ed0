/*
 * Starts real processes for tests. run feeds optional input, closes standard input, waits up to a
 * minute and returns merged, trimmed output. LockHolder keeps one sqlite3 shell alive with its
 * statements applied until release or the destructor rolls back and quits it.
 */
#include "support/Processes.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

QString childProgram(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/child_") + name;
}

ProcessResult run(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return {};
    }
    if (!input.isEmpty())
        process.write(input);
    // Closing standard input even when there is no input lets a program that reads to the end of
    // its input, such as sqlite3, finish.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()).trimmed()};
}

QString sqlite(const QString &file, const QString &sql)
{
    return run(QStringLiteral("sqlite3"), {file, sql}).output;
}

LockHolder::LockHolder(const QString &file, const QString &statements)
{
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(QStringLiteral("sqlite3"), {file});
    shell.waitForStarted();
    // The marker SELECT runs only after the statements, so seeing "held" in the output shows they
    // have completed; polling gives up after 20 seconds.
    shell.write((statements + QStringLiteral("\nSELECT 'held';\n")).toUtf8());
    QElapsedTimer waited;
    waited.start();
    while (!output.contains("held") && waited.elapsed() < 20000) {
        shell.waitForReadyRead(200);
        output += shell.readAll();
    }
}

LockHolder::~LockHolder()
{
    release();
}

bool LockHolder::holds() const
{
    return output.contains("held") && !output.contains("Error");
}

void LockHolder::release()
{
    if (shell.state() == QProcess::NotRunning)
        return;
    shell.write("ROLLBACK;\n.quit\n");
    shell.closeWriteChannel();
    shell.waitForFinished(20000);
}
