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

#include <memory>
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
// that do not parse are skipped.
std::optional<QList<RegChange>> parseRegFile(const QByteArray &bytes);

// The store key of a registry value.
QString registryStoreKey(const QString &regKey, const QString &name);

// Applies the changes to the store, in order.
void applyRegChanges(QSettings &store, const QList<RegChange> &changes);

// The program's key store.
std::unique_ptr<QSettings> openRegistryStore();

// Imports a registry file into the store; false (and nothing written) when
// the file is missing, unreadable or not a registry file.
bool importRegFile(const QString &path, QSettings &store);

// Records (or, with unregister, forgets) a component file in the group
// "componentes", under its file name, with its absolute path as value;
// false when the file is missing.
bool recordComponent(const QString &path, QSettings &store, bool unregister = false);
