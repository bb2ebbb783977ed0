#include "core/DatabaseError.h"

DatabaseError::DatabaseError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString DatabaseError::message() const
{
    return QString::fromStdString(what());
}

StaleRecordError::StaleRecordError()
    : DatabaseError(QStringLiteral("Otro usuario modificó o borró este registro; se vuelve a leer la lista."))
{
}

RecordDeletedError::RecordDeletedError(const QString &message)
    : DatabaseError(message)
{
}

DiskFullError::DiskFullError(const QString &message)
    : DatabaseError(message)
{
}
