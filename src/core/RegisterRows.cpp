#include "core/RegisterRows.h"

#include "core/RegisterDatabase.h"
#include "core/SqliteBinding.h"
#include "core/TextFiles.h"

#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>

#include <sqlite3.h>

RegisterRows::RegisterRows(const QStringList &columns) : m_columns(columns) {}

int RegisterRows::columnIndex(const QString &column) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const RegisterRows::Cell &RegisterRows::cell(int row, int column) const
{
    const int place = m_order.empty() ? row : m_order[std::size_t(row)];
    return m_cells[std::size_t(place) * std::size_t(m_columns.size()) + std::size_t(column)];
}

RegisterRows::Kind RegisterRows::kind(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns.size())
        return Kind::Null;
    switch (cell(row, column).type) {
    case Cell::Integer:
    case Cell::Real:
        return Kind::Number;
    case Cell::Text:
        return Kind::Text;
    case Cell::Blob:
        return Kind::Blob;
    case Cell::Null:
        break;
    }
    return Kind::Null;
}

QByteArrayView RegisterRows::bytes(int row, int column) const
{
    const Kind k = kind(row, column);
    if (k != Kind::Text && k != Kind::Blob)
        return {};
    const Cell &c = cell(row, column);
    return QByteArrayView(m_bytes.constData() + c.offset, qsizetype(c.length));
}

void RegisterRows::reorder(std::vector<int> order)
{
    if (!m_order.empty())
        for (int &place : order)
            place = m_order[std::size_t(place)];
    m_order = std::move(order);
}

QVariant RegisterRows::value(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns.size())
        return {};
    const Cell &cell = this->cell(row, column);
    switch (cell.type) {
    case Cell::Integer:
        return qlonglong(cell.integer);
    case Cell::Real:
        return cell.real;
    case Cell::Text:
        return QString::fromUtf8(m_bytes.constData() + cell.offset, qsizetype(cell.length));
    case Cell::Blob:
        return QByteArray(m_bytes.constData() + cell.offset, qsizetype(cell.length));
    case Cell::Null:
        break;
    }
    return QVariant(QMetaType::fromType<QString>());
}

double RegisterRows::number(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns.size())
        return 0;
    const Cell &cell = this->cell(row, column);
    switch (cell.type) {
    case Cell::Integer:
        return double(cell.integer);
    case Cell::Real:
        return cell.real;
    case Cell::Text:
    case Cell::Blob:
        return cell.asNumber;
    case Cell::Null:
        break;
    }
    return 0;
}

QVariantList RegisterRows::row(int row) const
{
    QVariantList values;
    values.reserve(m_columns.size());
    for (int c = 0; c < m_columns.size(); ++c)
        values.append(value(row, c));
    return values;
}

void RegisterRows::appendRow(sqlite3_stmt *statement)
{
    for (int c = 0; c < m_columns.size(); ++c) {
        Cell cell;
        switch (sqlite3_column_type(statement, c)) {
        case SQLITE_INTEGER:
            cell.type = Cell::Integer;
            cell.integer = sqlite3_column_int64(statement, c);
            break;
        case SQLITE_FLOAT:
            cell.type = Cell::Real;
            cell.real = sqlite3_column_double(statement, c);
            break;
        case SQLITE_NULL:
            break;
        default: {
            const bool blob = sqlite3_column_type(statement, c) == SQLITE_BLOB;
            const void *bytes = blob ? sqlite3_column_blob(statement, c) : sqlite3_column_text(statement, c);
            cell.type = blob ? Cell::Blob : Cell::Text;
            cell.length = quint32(sqlite3_column_bytes(statement, c));
            cell.offset = quint64(m_bytes.size());
            m_bytes.append(static_cast<const char *>(bytes), qsizetype(cell.length));
            cell.asNumber = sqlite3_column_double(statement, c);
            break;
        }
        }
        m_cells.push_back(cell);
    }
    ++m_rows;
}

namespace {

QString failureReason(sqlite3 *handle, const QString &file)
{
    return registerFailureReason(QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(handle)),
                                           QSqlError::StatementError,
                                           QString::number(sqlite3_extended_errcode(handle))),
                                 file);
}

} // namespace

QVector<std::shared_ptr<const RegisterRows>> readRegisterRows(const QString &file,
                                                              const QVector<RegisterQuery> &queries)
{
    const QString operation = QStringLiteral("No se pudieron leer los datos del documento");
    const auto fail = [&](const QString &reason) {
        throw DatabaseError(QStringLiteral("%1 en la base de datos %2: %3").arg(operation, quotedPath(file), reason));
    };
    const QString connection = acquireRegisterConnection(file);
    const auto release = qScopeGuard([&connection] { releaseRegisterConnection(connection); });
    sqlite3 *db = registerConnectionHandle(QSqlDatabase::database(connection, false));
    if (!db)
        fail(QStringLiteral("la conexión con la base de datos no está abierta"));

    // One read transaction for every query: they all see one state of the
    // file. A transaction the connection already has open is that state.
    const bool ownTransaction = sqlite3_get_autocommit(db) != 0;
    if (ownTransaction && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(failureReason(db, file));
    auto end = qScopeGuard([db, ownTransaction] {
        if (ownTransaction && !sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    });

    QVector<std::shared_ptr<const RegisterRows>> results;
    for (const RegisterQuery &query : queries) {
        sqlite3_stmt *statement = nullptr;
        const QByteArray sql = query.sql.toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
            fail(failureReason(db, file));
        const auto finalize = qScopeGuard([statement] { sqlite3_finalize(statement); });
        for (int i = 0; i < query.parameters.size(); ++i)
            if (bindSqliteValue(statement, i + 1, query.parameters.at(i)) != SQLITE_OK)
                fail(failureReason(db, file));
        QStringList columns;
        for (int c = 0; c < sqlite3_column_count(statement); ++c)
            columns << QString::fromUtf8(sqlite3_column_name(statement, c));
        auto rows = std::make_shared<RegisterRows>(columns);
        int step;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW)
            rows->appendRow(statement);
        if (step != SQLITE_DONE)
            fail(failureReason(db, file));
        results.append(std::move(rows));
    }
    // Only read: ending the transaction gives up the file's read lock.
    if (ownTransaction && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(failureReason(db, file));
    end.dismiss();
    return results;
}
