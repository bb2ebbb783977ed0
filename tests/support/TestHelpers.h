#pragma once
// Small helpers shared by the tests.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <thread>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Sets the regional settings for one scope and puts the previous ones back.
class LocaleScope
{
public:
    explicit LocaleScope(const QLocale &locale) : previous_(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

// Writes a file with exactly these bytes.
inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Removes whatever stands at a path: a file, a link, a FIFO or a folder.
inline void clearPath(const QString &path)
{
    QDir(path).removeRecursively();
    QFile::remove(path);
}

// The bytes of a file, or "<unreadable>".
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// A FIFO in place of a file the program reads, with nothing writing into it:
// an ordinary open of it waits for a writer for ever. Should the code under
// test wait so, after a few seconds the watchdog opens the FIFO for writing,
// which frees that open, and fired() tells the test.
class UnwrittenFifo
{
public:
    explicit UnwrittenFifo(const QString &path, int seconds = 5)
        : path_(QFile::encodeName(path))
    {
        made_ = ::mkfifo(path_.constData(), 0644) == 0;
        watchdog_ = std::thread([this, seconds] {
            std::unique_lock lock(mutex_);
            if (cancel_.wait_for(lock, std::chrono::seconds(seconds), [this] { return stopped_; }))
                return;
            // Only a reader waiting in its open lets a non-blocking writer in.
            while (!stopped_) {
                const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    fired_ = true;
                    ::close(fd);
                    return;
                }
                cancel_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopped_; });
            }
        });
    }
    ~UnwrittenFifo()
    {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        cancel_.notify_all();
        watchdog_.join();
    }
    bool made() const { return made_; }
    bool fired() const { return fired_; }

private:
    QByteArray path_;
    bool made_ = false;
    std::atomic<bool> fired_{false};
    bool stopped_ = false;
    std::mutex mutex_;
    std::condition_variable cancel_;
    std::thread watchdog_;
};

// The command line that runs a program without root's rights, since root
// passes every permission check: as the user nobody when this process is
// root, else as it is.
inline std::pair<QString, QStringList> withoutRootRights(const QString &program, const QStringList &arguments)
{
    if (::geteuid() != 0)
        return {program, arguments};
    return {QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                   QStringLiteral("--clear-groups"), program} +
                                           arguments};
}

// An empty folder "datos" in a temporary folder, both open to every user (a
// program run without root's rights reaches them); returns its path.
inline QString openDataFolder(const QTemporaryDir &parent)
{
    ::chmod(QFile::encodeName(parent.path()).constData(), 0755);
    const QString folder = parent.filePath(QStringLiteral("datos"));
    EXPECT_TRUE(QDir().mkdir(folder)) << qPrintable(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    return folder;
}
