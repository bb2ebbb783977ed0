// A transaction on a register file's shared connection: every write of the
// process on the file in it, or none.
#include "core/RegisterTransaction.h"

#include "core/DatabaseError.h"
#include "core/RegisterDatabase.h"
#include "core/SqliteStatement.h"

#include <QSqlDatabase>

#include <sqlite3.h>

namespace {

sqlite3 *connectionHandle(const QString &connection)
{
    return registerConnectionHandle(QSqlDatabase::database(connection, false));
}

} // namespace

RegisterTransaction::RegisterTransaction(const QString &file, const QString &connection)
    : m_file(file), m_connection(connection)
{
    const QString operation = QStringLiteral("No se pudo comenzar la operación");
    if (m_file.isEmpty())
        throw noRegisterError(operation);
    if (registerIsDamaged(m_file))
        throw registerError(operation, m_file, damagedRegisterReason());
    if (m_connection.isEmpty() || !retainRegisterConnection(m_connection))
        m_connection = acquireRegisterConnection(m_file);
    sqlite3 *handle = connectionHandle(m_connection);
    QString reason;
    if (!handle)
        reason = RegisterReason::connectionClosed();
    else if (!sqlite3_get_autocommit(handle))
        reason = RegisterReason::otherOperation();
    // IMMEDIATE: the write lock now, so that no other program writes
    // between what this operation reads and what it writes.
    else if (sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        reason = sqliteFailureReason(handle, m_file);
    if (!reason.isEmpty()) {
        releaseRegisterConnection(m_connection);
        throw registerError(operation, m_file, reason);
    }
    m_open = true;
}

RegisterTransaction::~RegisterTransaction()
{
    rollback();
}

void RegisterTransaction::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    // SQLite may have rolled back on its own already (a full disk, an I/O
    // error): then there is nothing left to undo.
    if (sqlite3 *handle = connectionHandle(m_connection); handle && !sqlite3_get_autocommit(handle))
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
    releaseRegisterConnection(m_connection);
}

void RegisterTransaction::commit()
{
    const QString operation = QStringLiteral("No se pudieron grabar los cambios");
    if (!m_open)
        throw DatabaseError(QStringLiteral("%1: %2.").arg(operation, RegisterReason::alreadyEnded()));
    sqlite3 *handle = connectionHandle(m_connection);
    QString reason;
    if (!handle)
        reason = RegisterReason::connectionClosed();
    else if (sqlite3_get_autocommit(handle))
        reason = RegisterReason::rolledBack();
    else if (sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        reason = sqliteFailureReason(handle, m_file);
    if (!reason.isEmpty()) {
        rollback();
        throw registerError(operation, m_file, reason);
    }
    m_open = false;
    releaseRegisterConnection(m_connection);
}
