// SQLite's connections and statements held by scope, and their failures in
// the program's words.
#include "core/SqliteStatement.h"

#include "core/RegisterDatabase.h"
#include "core/SqliteBinding.h"

#include <QFile>
#include <QSqlError>

#include <sqlite3.h>

// Wraps SQLite's C handles so that each is released by its owner's destructor. The connection
// keeps sqlite3_open_v2's result beside the handle, since a failed open may still leave a handle
// that tells why. A statement that fails to compile is finalized and left null. Failures reach the
// user through registerFailureReason, like those of Qt's driver.
SqliteConnection::SqliteConnection(const QString &path, int flags)
{
    m_openResult = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
}

SqliteConnection::~SqliteConnection()
{
    sqlite3_close_v2(m_db);
}

SqliteStatement::SqliteStatement(sqlite3 *db, const QByteArray &sql, unsigned flags)
{
    // A null db skips compiling and leaves the statement empty.
    if (db && sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), flags, &m_statement, nullptr) != SQLITE_OK) {
        // Prepare may leave a handle or null on failure; finalizing null does nothing, so nothing
        // leaks either way.
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

SqliteStatement::SqliteStatement(sqlite3 *db, const QString &sql, unsigned flags)
    : SqliteStatement(db, sql.toUtf8(), flags)
{
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

sqlite3 *SqliteStatement::connection() const
{
    return sqlite3_db_handle(m_statement);
}

int SqliteStatement::bind(int index, const QVariant &value)
{
    return bindSqliteValue(m_statement, index, value);
}

int SqliteStatement::bind(int index, qint64 value)
{
    return sqlite3_bind_int64(m_statement, index, value);
}

int SqliteStatement::step()
{
    return sqlite3_step(m_statement);
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_statement);
    // Reset alone keeps the bound values; clearing them makes every run start with all parameters
    // NULL.
    sqlite3_clear_bindings(m_statement);
}

void SqliteStatement::clear()
{
    sqlite3_finalize(std::exchange(m_statement, nullptr));
}

QString sqliteFailureReason(sqlite3 *db, const QString &file)
{
    // SQLite's message and extended code are put in a QSqlError as a statement error, so that the
    // driver's translation applies.
    return registerFailureReason(QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                                           QString::number(sqlite3_extended_errcode(db))),
                                 file);
}
