// Rows of the register read in one read transaction and kept compact: what a
// printed document keeps.
#include "core/RegisterRows.h"

#include "core/RegisterDatabase.h"
#include "core/SpanishOrder.h"
#include "core/SqliteBinding.h"
#include "core/SqliteStatement.h"
#include "core/TextFiles.h"

#include <QScopeGuard>
#include <QSqlDatabase>

#include <sqlite3.h>

#include <cstring>

RegisterRows::RegisterRows(const QStringList &columns) : m_columns(columns) {}

// Compares case-insensitively and returns the first match, so if two columns differ only in letter
// case, the earlier one wins.
int RegisterRows::columnIndex(const QString &column) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Maps a shown row through m_order, then indexes the flat row-by-row array: with 3 columns, shown
// row 2 ordered to place 5 reads m_cells[5 * 3 + column]. This does no bounds check, so callers
// check first.
const RegisterRows::Cell &RegisterRows::cell(int row, int column) const
{
    const int place = m_order.empty() ? row : m_order[std::size_t(row)];
    return m_cells[std::size_t(place) * std::size_t(m_columns.size()) + std::size_t(column)];
}

// cell() indexes the order by shown row, so it needs an entry for each of m_rows rows.
void RegisterRows::reorder(std::vector<int> order)
{
    m_order = std::move(order);
}

QVariant RegisterRows::value(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns.size())
        return {};
    // Bounds were checked above because cell() trusts its arguments.
    const Cell &cell = this->cell(row, column);
    switch (cell.type) {
    case Cell::Integer:
        return qlonglong(cell.integer);
    case Cell::Real:
        return cell.real;
    case Cell::Text:
        // A text's bytes begin after the 8-byte number stored ahead of them in m_bytes.
        return QString::fromUtf8(m_bytes.constData() + cell.offset + sizeof(double), qsizetype(cell.length));
    case Cell::Blob:
        return QByteArray(m_bytes.constData() + cell.offset + sizeof(double), qsizetype(cell.length));
    case Cell::Null:
        break;
    }
    // A column without value gives a null QString-typed QVariant, not an invalid one, so that it
    // stays apart from the empty QVariant returned for a place out of range.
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
    case Cell::Blob: {
        double number;
        // The number is copied out because the offset in m_bytes gives no alignment for a double.
        std::memcpy(&number, m_bytes.constData() + cell.offset, sizeof number);
        return number;
    }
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
    // Cells are pushed in column order, one full row at a time, which is the row-by-row layout
    // that cell() depends on.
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
            // Here the type is either text or blob, so it is read again to tell the two apart.
            const bool blob = sqlite3_column_type(statement, c) == SQLITE_BLOB;
            const void *bytes = blob ? sqlite3_column_blob(statement, c) : sqlite3_column_text(statement, c);
            cell.type = blob ? Cell::Blob : Cell::Text;
            cell.length = quint32(sqlite3_column_bytes(statement, c));
            // The offset is the buffer size before appending. With 40 bytes held, the text "abc"
            // gets offset 40, its number takes bytes 40 to 47, its text takes 48 to 50, and the
            // size becomes 51.
            cell.offset = quint64(m_bytes.size());
            // The number is taken now, as SQLite reads it, so number() never has to parse the text
            // again.
            const double number = sqlite3_column_double(statement, c);
            m_bytes.append(reinterpret_cast<const char *>(&number), sizeof number);
            m_bytes.append(static_cast<const char *>(bytes), qsizetype(cell.length));
            break;
        }
        }
        m_cells.push_back(cell);
    }
    ++m_rows;
}

void RegisterRows::reserve(int rows)
{
    // Cell room is exact: rows times columns.
    m_cells.reserve(std::size_t(rows) * std::size_t(m_columns.size()));
    // Byte room is scaled from the average of the rows so far plus a tenth. For example, 3200
    // bytes over 32 rows with 1000 expected gives 100 * 1000 * 1.1 = 110000. With no rows yet,
    // only the cells are reserved.
    if (m_rows > 0)
        m_bytes.reserve(qsizetype(double(m_bytes.size()) / m_rows * rows * 1.1));
}

namespace {

const QString readOperation = QStringLiteral("No se pudieron leer los datos del documento");

[[noreturn]] void fail(sqlite3 *db, const QString &file, const QString &reason = QString())
{
    // A reason that is given takes the place of the one read from SQLite.
    throw registerError(readOperation, file, !reason.isEmpty() ? reason : sqliteFailureReason(db, file));
}

} // namespace

sqlite3_stmt *RegisterRead::prepared(const QString &sql, const QVariantList &parameters)
{
    sqlite3_stmt *statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
        fail(m_db, m_file);
    for (int i = 0; i < parameters.size(); ++i)
        if (bindSqliteValue(statement, i + 1, parameters.at(i)) != SQLITE_OK) {
            // The statement is finalized here because the caller never receives it when this
            // throws.
            sqlite3_finalize(statement);
            fail(m_db, m_file);
        }
    return statement;
}

KeyList RegisterRead::keysInSpanishOrder(const QString &sql, const QVariantList &parameters)
{
    sqlite3_stmt *statement = prepared(sql, parameters);
    // The guard finalizes the statement even when the read fails and fail() throws.
    const auto finalize = qScopeGuard([statement] { sqlite3_finalize(statement); });
    KeyList keys;
    if (readKeysInSpanishOrder(statement, keys) != SQLITE_DONE)
        fail(m_db, m_file);
    return keys;
}

std::shared_ptr<RegisterRows> RegisterRead::rows(const QString &sql, const QVariantList &parameters,
                                                 int expectedRows)
{
    sqlite3_stmt *statement = prepared(sql, parameters);
    const auto finalize = qScopeGuard([statement] { sqlite3_finalize(statement); });
    QStringList columns;
    // Column names come from the statement itself, so appendRow reads them in the same order.
    for (int c = 0; c < sqlite3_column_count(statement); ++c)
        columns << QString::fromUtf8(sqlite3_column_name(statement, c));
    auto rows = std::make_shared<RegisterRows>(columns);
    // Before any row is read this reserves only the cells, since there is no byte average yet.
    if (expectedRows > 0)
        rows->reserve(expectedRows);
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        rows->appendRow(statement);
        // Room for the texts once a few rows tell how long they are.
        if (rows->rowCount() == 32 && expectedRows > 64)
            rows->reserve(expectedRows);
    }
    // An error step throws, and the rows read so far are dropped with the shared pointer.
    if (step != SQLITE_DONE)
        fail(m_db, m_file);
    return rows;
}

void readRegister(const QString &file, const std::function<void(RegisterRead &)> &reads)
{
    const QString connection = acquireRegisterConnection(file);
    // The guard releases the connection on every exit, including on throws from reads.
    const auto release = qScopeGuard([&connection] { releaseRegisterConnection(connection); });
    sqlite3 *db = registerConnectionHandle(QSqlDatabase::database(connection, false));
    if (!db)
        fail(db, file, RegisterReason::connectionClosed());

    // One read transaction for every query: they all see one state of the
    // file. A transaction the connection already has open is that state.
    const bool ownTransaction = sqlite3_get_autocommit(db) != 0;
    if (ownTransaction && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, file);
    // The guard rolls back only a transaction begun here and still open, which covers reads or
    // COMMIT throwing.
    auto end = qScopeGuard([db, ownTransaction] {
        if (ownTransaction && !sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    RegisterRead read(db, file);
    reads(read);
    // Only read: ending the transaction gives up the file's read lock.
    if (ownTransaction && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, file);
    // Once committed, the guard must not run.
    end.dismiss();
}
