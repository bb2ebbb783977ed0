// The program's per-user key store in place of the Windows registry, and the
// .reg files imported into it.
#include "platform/RegFile.h"

#include "core/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString decodeRegFile(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder utf16(QStringDecoder::Utf16LE);
        return utf16.decode(bytes.mid(2));
    }
    return decodeText(bytes);
}

// A quoted text starting at position *at (on the opening quote), with \\ and
// \" escapes; *at ends after the closing quote. No value when unterminated.
std::optional<QString> readQuoted(const QString &line, qsizetype *at)
{
    QString text;
    qsizetype i = *at + 1;
    for (; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            text.append(line.at(++i));
        } else if (c == QLatin1Char('"')) {
            *at = i + 1;
            return text;
        } else {
            text.append(c);
        }
    }
    return std::nullopt;
}

std::optional<RegChange> parseValueLine(const QString &key, const QString &line)
{
    RegChange change;
    change.key = key;
    qsizetype at = 0;
    if (line.startsWith(QLatin1Char('@'))) {
        change.name = QStringLiteral("@");
        at = 1;
    } else if (line.startsWith(QLatin1Char('"'))) {
        const auto name = readQuoted(line, &at);
        if (!name)
            return std::nullopt;
        change.name = *name;
    } else {
        return std::nullopt;
    }
    while (at < line.size() && line.at(at).isSpace())
        ++at;
    if (at >= line.size() || line.at(at) != QLatin1Char('='))
        return std::nullopt;
    ++at;
    while (at < line.size() && line.at(at).isSpace())
        ++at;
    const QString data = line.mid(at).trimmed();

    if (data == QLatin1String("-")) {
        change.kind = RegChange::DeleteValue;
        return change;
    }
    if (data.startsWith(QLatin1Char('"'))) {
        qsizetype quoteAt = 0;
        const auto text = readQuoted(data, &quoteAt);
        if (!text)
            return std::nullopt;
        change.value = *text;
        return change;
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        bool ok = false;
        const QString digits = data.mid(6).trimmed();
        const uint number = digits.toUInt(&ok, 16);
        if (!ok || digits.size() > 8)
            return std::nullopt;
        change.value = number;
        return change;
    }
    if (data.isEmpty())
        return std::nullopt;
    change.value = data;
    return change;
}

// The parts of a registry key as the store keeps them ("\\" and "/" both
// separate parts; empty parts are dropped).
QStringList keyParts(const QString &regKey)
{
    QString path = regKey;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// A value name that names one value of its key.
bool isValueName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/'));
}

// Removes the one setting key, keeping any settings below a key of the same
// name (QSettings::remove takes those too).
void removeExactly(QSettings &store, const QString &key)
{
    if (!store.contains(key))
        return;
    store.beginGroup(key);
    const QStringList below = store.allKeys();
    QVariantList values;
    for (const QString &child : below)
        values.append(store.value(child));
    store.endGroup();
    store.remove(key);
    for (qsizetype i = 0; i < below.size(); ++i)
        store.setValue(key + QLatin1Char('/') + below.at(i), values.at(i));
}

enum class ReadStatus { Ok, Missing, Failed };

// At most limit bytes of a file; a file with more fails without being read
// further (a device such as /dev/zero never ends).
ReadStatus readLimited(const QString &path, qint64 limit, QByteArray *bytes, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists())
        return ReadStatus::Missing;
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return ReadStatus::Failed;
    }
    bytes->clear();
    while (bytes->size() <= limit) {
        const QByteArray chunk = file.read(qMin<qint64>(64 * 1024, limit + 1 - bytes->size()));
        if (file.error() != QFileDevice::NoError) {
            if (error)
                *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
            return ReadStatus::Failed;
        }
        if (chunk.isEmpty())
            break;
        bytes->append(chunk);
    }
    if (bytes->size() > limit) {
        bytes->clear();
        if (error)
            *error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(limit);
        return ReadStatus::Failed;
    }
    return ReadStatus::Ok;
}

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// The lock of the key store: an exclusive flock on the file beside it. The
// kernel hands the lock to a waiter as soon as its holder lets it go (or
// ends, however it ends), so a tool waits only as long as the tools before
// it hold the store. The holder removes the file before letting the lock
// go; a waiter that then gets the lock of a removed file opens the file
// again.
class StoreLock
{
public:
    enum Outcome { Locked, Busy, Failed };

    StoreLock() = default;
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;
    ~StoreLock()
    {
        if (fd_ < 0)
            return;
        ::unlink(path_.constData());
        ::close(fd_);  // lets the lock go
    }

    // Takes the lock of the file at path, waiting at most waitMs.
    Outcome take(const QString &path, int waitMs)
    {
        path_ = QFile::encodeName(path);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
        for (;;) {
            const int fd = ::open(path_.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0)
                return Failed;
            const Outcome outcome = lockBefore(fd, deadline);
            if (outcome != Locked)
                return outcome;  // lockBefore has closed the file, or left it to its waiter
            struct stat held, named;
            if (::fstat(fd, &held) == 0 && ::stat(path_.constData(), &named) == 0 && held.st_dev == named.st_dev
                && held.st_ino == named.st_ino) {
                fd_ = fd;
                return Locked;
            }
            ::close(fd);  // the lock of a file its holder had removed
        }
    }

private:
    // What a waiting thread and the caller share: the waiter keeps the
    // file open until the caller takes the lock from it or gives up.
    struct Wait
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        bool locked = false;
    };

    // Locks fd (blocking, in a thread of its own) unless the deadline comes
    // first. On Busy and Failed fd is closed, now or by the waiting thread
    // once its flock returns.
    static Outcome lockBefore(int fd, std::chrono::steady_clock::time_point deadline)
    {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return Locked;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            const Outcome outcome = errno == EWOULDBLOCK ? Busy : Failed;
            ::close(fd);
            return outcome;
        }
        auto wait = std::make_shared<Wait>();
        std::thread([wait, fd] {
            int result;
            do
                result = ::flock(fd, LOCK_EX);
            while (result != 0 && errno == EINTR);
            const std::lock_guard guard(wait->mutex);
            if (wait->abandoned) {
                ::close(fd);  // the caller gave up: the lock, if had, goes at once
                return;
            }
            wait->finished = true;
            wait->locked = result == 0;
            wait->done.notify_one();
        }).detach();
        std::unique_lock guard(wait->mutex);
        if (!wait->done.wait_until(guard, deadline, [&] { return wait->finished; })) {
            wait->abandoned = true;
            return Busy;
        }
        if (!wait->locked) {
            ::close(fd);
            return Failed;
        }
        return Locked;
    }

    QByteArray path_;
    int fd_ = -1;
};

}  // namespace

std::optional<QList<RegChange>> parseRegFile(const QByteArray &bytes)
{
    QString text = decodeRegFile(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList rawLines = text.split(QLatin1Char('\n'));

    qsizetype index = 0;
    while (index < rawLines.size() && rawLines.at(index).trimmed().isEmpty())
        ++index;
    if (index >= rawLines.size())
        return std::nullopt;
    const QString header = rawLines.at(index).trimmed();
    if (header != QLatin1String("Windows Registry Editor Version 5.00") && header != QLatin1String("REGEDIT4"))
        return std::nullopt;
    ++index;

    QList<RegChange> changes;
    QString key;
    for (; index < rawLines.size(); ++index) {
        QString line = rawLines.at(index).trimmed();
        // A value that goes on in the following lines.
        while (line.endsWith(QLatin1Char('\\')) && !line.startsWith(QLatin1Char('['))
               && index + 1 < rawLines.size()) {
            line.chop(1);
            line += rawLines.at(++index).trimmed();
        }
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
            if (close < 0) {
                key.clear();
                continue;
            }
            QString name = line.mid(1, close - 1).trimmed();
            if (name.startsWith(QLatin1Char('-'))) {
                key.clear();  // values below a deleted key are not written
                // "[-]", "[- ]": a deletion that names no key deletes nothing.
                if (keyParts(name.mid(1)).isEmpty())
                    continue;
                RegChange change;
                change.kind = RegChange::DeleteKey;
                change.key = name.mid(1).trimmed();
                changes.append(change);
            } else {
                key = name;
            }
            continue;
        }
        if (key.isEmpty())
            continue;
        if (const auto change = parseValueLine(key, line))
            changes.append(*change);
    }
    return changes;
}

QString registryStoreKey(const QString &regKey, const QString &name)
{
    QString path = regKey;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty())
        return path;
    return path + QLatin1Char('/') + name;
}

void applyRegChanges(QSettings &store, const QList<RegChange> &changes)
{
    for (const RegChange &change : changes) {
        const QStringList parts = keyParts(change.key);
        switch (change.kind) {
        case RegChange::SetValue:
            if (!parts.isEmpty() && isValueName(change.name))
                store.setValue(registryStoreKey(change.key, change.name), change.value);
            break;
        case RegChange::DeleteValue:
            if (!parts.isEmpty() && isValueName(change.name))
                removeExactly(store, parts.join(QLatin1Char('/')) + QLatin1Char('/') + change.name);
            break;
        case RegChange::DeleteKey:
            // A root key is never deleted, and a key of no part would be the
            // whole store.
            if (parts.size() >= 2)
                store.remove(parts.join(QLatin1Char('/')));
            break;
        }
    }
}

QString registryStorePath()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quelmarin"),
                     QStringLiteral("registro"))
        .fileName();
}

bool changeRegistryStore(const QString &storePath, const std::function<void(QSettings &)> &change,
                         QString *error, int waitMs)
{
    const QString folder = QFileInfo(storePath).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(error, QStringLiteral("cannot create the folder %1").arg(folder));

    StoreLock lock;
    switch (lock.take(storePath + QStringLiteral(".lock"), waitMs)) {
    case StoreLock::Locked:
        break;
    case StoreLock::Busy:
        return fail(error, QStringLiteral("the key store %1 stayed locked by another process").arg(storePath));
    case StoreLock::Failed:
        return fail(error, QStringLiteral("cannot lock the key store %1").arg(storePath));
    }

    // The store as it is now, under the lock.
    QByteArray before;
    const bool existed = QFileInfo::exists(storePath);
    if (existed) {
        QFile file(storePath);
        if (!file.open(QIODevice::ReadOnly))
            return fail(error, QStringLiteral("cannot read the key store %1").arg(storePath));
        before = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return fail(error, QStringLiteral("cannot read the key store %1").arg(storePath));
    }

    // The change, made on a copy; QSettings writes the copy in its own form.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return fail(error, QStringLiteral("cannot make a temporary folder"));
    const QString copyPath = scratch.filePath(QStringLiteral("registro.ini"));
    if (existed) {
        QFile copy(copyPath);
        if (!copy.open(QIODevice::WriteOnly) || copy.write(before) != before.size() || !copy.flush())
            return fail(error, QStringLiteral("cannot copy the key store %1").arg(storePath));
    }
    {
        QSettings copy(copyPath, QSettings::IniFormat);
        if (copy.status() != QSettings::NoError)
            return fail(error, QStringLiteral("the key store %1 does not read as a key store; it is left as it is")
                                   .arg(storePath));
        change(copy);
        copy.sync();
        if (copy.status() != QSettings::NoError)
            return fail(error, QStringLiteral("cannot write the changed key store"));
    }
    QByteArray after;
    if (QFileInfo::exists(copyPath)) {
        QFile copy(copyPath);
        if (!copy.open(QIODevice::ReadOnly))
            return fail(error, QStringLiteral("cannot read the changed key store"));
        after = copy.readAll();
    }
    if (after == before)
        return true;  // nothing changed (and no store made for nothing)

    // The whole store at once: the old file stays until the new one is complete.
    QSaveFile out(storePath);
    if (!out.open(QIODevice::WriteOnly) || out.write(after) != after.size() || !out.commit())
        return fail(error, QStringLiteral("cannot write the key store %1: %2").arg(storePath, out.errorString()));
    return true;
}

StoreOutcome importRegFile(const QString &path, const QString &storePath, QString *error, int waitMs)
{
    QByteArray bytes;
    switch (readLimited(path, maxRegFileSize, &bytes, error)) {
    case ReadStatus::Missing:
        return StoreOutcome::Ignored;
    case ReadStatus::Failed:
        return StoreOutcome::Failed;
    case ReadStatus::Ok:
        break;
    }
    const auto changes = parseRegFile(bytes);
    if (!changes)
        return StoreOutcome::Ignored;
    const bool done = changeRegistryStore(
        storePath, [&](QSettings &store) { applyRegChanges(store, *changes); }, error, waitMs);
    return done ? StoreOutcome::Done : StoreOutcome::Failed;
}

StoreOutcome recordComponent(const QString &path, const QString &storePath, bool unregister, QString *error,
                             int waitMs)
{
    const QFileInfo file(path);
    const QString name = file.fileName();
    // A path that ends in "/" names no file, so no component.
    if (!isValueName(name))
        return StoreOutcome::Ignored;
    if (!unregister && !file.isFile())
        return StoreOutcome::Ignored;
    const QString key = QStringLiteral("componentes/") + name;
    const bool done = changeRegistryStore(
        storePath,
        [&](QSettings &store) {
            if (unregister)
                removeExactly(store, key);
            else
                store.setValue(key, file.absoluteFilePath());
        },
        error, waitMs);
    return done ? StoreOutcome::Done : StoreOutcome::Failed;
}
