#include "core/DocumentSettings.h"

#include "core/SharedValues.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

QString fileForTests;

QString programFolder()
{
    return carpetaprograma.isEmpty() ? QCoreApplication::applicationDirPath() : carpetaprograma;
}

const QString cuentaboletaKey = QStringLiteral("documentos/cuentaboleta");
const QString cuentacorrienteKey = QStringLiteral("documentos/cuentacorriente");
const QString logoKey = QStringLiteral("documentos/logo");

} // namespace

DocumentSettings::DocumentSettings() : file_(programFile()) {}

DocumentSettings::DocumentSettings(const QString &file) : file_(file) {}

QString DocumentSettings::programFile()
{
    if (!fileForTests.isEmpty())
        return fileForTests;
    return QDir(programFolder()).filePath(QStringLiteral("quelmarin.ini"));
}

void DocumentSettings::useFileForTests(const QString &file)
{
    fileForTests = file;
}

QString DocumentSettings::value(const QString &key, const QString &fallback) const
{
    const QSettings settings(file_, QSettings::IniFormat);
    if (!settings.contains(key))
        return fallback;
    const QVariant stored = settings.value(key);
    // An unquoted value with commas in it comes back as a list.
    if (stored.typeId() == QMetaType::QStringList)
        return stored.toStringList().join(u',');
    return stored.toString();
}

bool DocumentSettings::setValue(const QString &key, const QString &value)
{
    QSettings settings(file_, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString DocumentSettings::cuentaboleta() const
{
    return value(cuentaboletaKey, defaultCuentaboleta);
}

QString DocumentSettings::cuentacorriente() const
{
    return value(cuentacorrienteKey, defaultCuentacorriente);
}

QString DocumentSettings::logo() const
{
    return value(logoKey, defaultLogo);
}

QString DocumentSettings::logoFile() const
{
    const QString stored = logo();
    if (stored.isEmpty())
        return {};
    return QFileInfo(stored).isAbsolute() ? stored : QDir(programFolder()).filePath(stored);
}

bool DocumentSettings::setCuentaboleta(const QString &value)
{
    return setValue(cuentaboletaKey, value);
}

bool DocumentSettings::setCuentacorriente(const QString &value)
{
    return setValue(cuentacorrienteKey, value);
}

bool DocumentSettings::setLogo(const QString &value)
{
    return setValue(logoKey, value);
}
