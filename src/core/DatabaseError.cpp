// The errors of the register database and the texts they are made of.
#include "core/DatabaseError.h"

#include "core/TextFiles.h"

DatabaseError::DatabaseError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString DatabaseError::message() const
{
    // Turns back the text the constructor stored; toStdString and fromStdString both use UTF-8, so
    // the accented letters of the Spanish messages survive the round trip.
    return QString::fromStdString(what());
}

// A fixed sentence: unlike registerError, it names neither the operation nor the file.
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

DatabaseError registerError(const QString &operation, const QString &file, const QString &reason)
{
    // For example, operation "Leer" with reason connectionClosed() gives "Leer en la base de datos
    // ", then the path as quotedPath writes it, then ": la conexión con la base de datos no está
    // abierta".
    return DatabaseError(QStringLiteral("%1 en la base de datos %2: %3").arg(operation, quotedPath(file), reason));
}

DatabaseError noRegisterError(const QString &operation)
{
    // For example, "Leer" gives "Leer: no se indicó la base de datos."
    return DatabaseError(QStringLiteral("%1: no se indicó la base de datos.").arg(operation));
}

namespace RegisterReason {

QString connectionClosed()
{
    return QStringLiteral("la conexión con la base de datos no está abierta");
}

QString otherOperation()
{
    return QStringLiteral("hay otra operación en curso en ella");
}

QString rolledBack()
{
    return QStringLiteral("la base de datos deshizo la operación");
}

QString alreadyEnded()
{
    return QStringLiteral("la operación ya terminó");
}

} // namespace RegisterReason
