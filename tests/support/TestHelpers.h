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

#include <ostream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// The bytes of a file, or "<unreadable>".
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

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
