#pragma once
// The program's own per-user key store, in place of the Windows registry,
// and the registry files (.reg) that the registry editor stand-in imports
// into it.
//
// The store is QSettings(IniFormat, UserScope, "Quelmarin", "registro"):
// on this platform $XDG_CONFIG_HOME/Quelmarin/registro.ini (by default
// ~/.config). A registry key "HKEY_CURRENT_USER\Software\X" and a value
// "Name" become the store key "HKEY_CURRENT_USER/Software/X/Name"; the
// default value of a key ("@") is stored under the name "@". Components
// that the registration stand-in records lie in the group "componentes".
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QSettings;

struct RegChange
{
    enum Kind { SetValue, DeleteValue, DeleteKey };
    Kind kind = SetValue;
    QString key;    // as written in the file, "\" between its parts
    QString name;   // "@" for the default value; empty for DeleteKey
    QVariant value; // QString for "text" values, uint for dword:, the text
                    // after "=" for every other kind (hex:, hex(2):, ...)
    bool operator==(const RegChange &other) const
    {
        return kind == other.kind && key == other.key && name == other.name && value == other.value;
    }
};

// Reads a registry file: "Windows Registry Editor Version 5.00" (UTF-16LE
// with byte order mark, or UTF-8) or "REGEDIT4" (the ANSI code page).
// Lines end at LF or CR LF; a value line ending in "\" goes on in the next
// line; ";" starts a comment line; "[-Key]" deletes a key and "Name"=- a
// value. No value when the header is missing (not a registry file). Lines
// that do not parse are skipped, and so is a deletion that names no key
// ("[-]", "[- ]", "[-\]").
std::optional<QList<RegChange>> parseRegFile(const QByteArray &bytes);

// The store key of a registry value.
QString registryStoreKey(const QString &regKey, const QString &name);

// Applies the changes to the store, in order (without syncing it). A change
// whose key or value name names nothing is skipped, so that nothing else is
// touched: a key with no part, a value name that is empty or holds "/", and
// the deletion of a root key (a key of one part, such as HKEY_CURRENT_USER),
// which the registry refuses as well. Deleting a value removes that value
// only, never the keys below a key of the same name.
void applyRegChanges(QSettings &store, const QList<RegChange> &changes);

// The file of the program's key store.
QString registryStorePath();

// How long a tool waits for the lock of the key store, in milliseconds.
inline constexpr int registryLockWaitMs = 20000;

// Changes the key store file at storePath as one whole, safe against other
// processes that change it at the same time: takes the lock beside it
// (an flock on storePath + ".lock", the file QSettings itself locks for the
// store), waiting at most waitMs; a waiter gets the lock as soon as its
// holder lets it go. Then reads the store, hands change a QSettings over a
// copy of it, and writes the result whole in place of the store through
// QSaveFile, all under the lock. The folder is created when missing. False,
// with the reason in *error, when the lock is not had in time, the store
// cannot be read or does not read as a key store, or the result cannot be
// written; the store then stays as it was.
bool changeRegistryStore(const QString &storePath, const std::function<void(QSettings &)> &change,
                         QString *error = nullptr, int waitMs = registryLockWaitMs);

// What a tool did with one file.
enum class StoreOutcome {
    Done,    // the store holds the change
    Ignored, // nothing to do: the file is missing, is not a registry file,
             // or does not name a component; the store is untouched
    Failed,  // the file could not be read or the store not changed; *error says why
};

// The largest registry file read; a larger one is refused unread.
inline constexpr qint64 maxRegFileSize = 4 * 1024 * 1024;

// Imports a registry file into the store at storePath (changeRegistryStore).
// A file over maxRegFileSize (or one that never ends, such as /dev/zero)
// fails without being read whole.
StoreOutcome importRegFile(const QString &path, const QString &storePath, QString *error = nullptr,
                           int waitMs = registryLockWaitMs);

// Records (or, with unregister, forgets) a component file in the group
// "componentes", under its file name, with its absolute path as value.
// Ignored when the file is missing (to record it) or the path names no file
// (ends in "/"): then no component is touched.
StoreOutcome recordComponent(const QString &path, const QString &storePath, bool unregister = false,
                             QString *error = nullptr, int waitMs = registryLockWaitMs);
