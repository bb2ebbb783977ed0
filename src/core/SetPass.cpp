// Passes over a data source's records: the aggregates of its records
// (aggregateRecords), and the pass of a refresh that gives, besides the
// aggregates read with the set, a print of its records and their order:
// after another connection wrote, refresh() keeps the set's keys when the
// print is the one the set was read with (note 13 of DataSource.cpp).
#include "core/ChangeJournal.h"
#include "core/DataSourceImpl.h"
#include "core/SqliteBinding.h"

#include <QStringList>

#include <sqlite3.h>

bool DataSource::Impl::readsWholeTable(const QString &operation, qint64 records) const
{
    // Without statistics SQLite reads a narrowed set through an index, one
    // look-up a record; when the set is a good part of the table, one pass
    // over the table costs less.
    if (where.isEmpty())
        return true;
    SqliteStatement highest = compiled(operation, QStringLiteral("SELECT max(rowid) FROM ") + quotedTable());
    return highest.step() == SQLITE_ROW && records * 4 >= sqlite3_column_int64(highest.handle(), 0);
}

DataSource::Impl::Pass DataSource::Impl::passOver(const QString &operation, const QString &print,
                                                  const QStringList &expressions, bool wholeTable) const
{
    const SqliteStatement pass = compiled(
        operation, QStringLiteral("SELECT count(*), %1, %2 FROM %3%4%5")
                       .arg(print, expressions.join(QStringLiteral(", ")), quotedTable(),
                            wholeTable && !where.isEmpty() ? QStringLiteral(" NOT INDEXED") : QString(),
                            whereClause()));
    sqlite3_stmt *statement = pass.handle();
    bindParameters(operation, statement);
    if (sqlite3_step(statement) != SQLITE_ROW)
        failOn(operation, sqlite3_db_handle(statement));
    Pass found;
    found.count = sqlite3_column_int64(statement, 0);
    found.print = quint64(sqlite3_column_int64(statement, 1));
    RepeatedText none;
    for (int i = 0; i < expressions.size(); ++i)
        found.values.append(sqliteColumnValue(statement, i + 2, none));
    return found;
}

std::optional<DataSource::Impl::Pass> DataSource::Impl::passOverRecords(const QString &operation) const
{
    // The order of the set is that of the rowids, or of one column and then
    // the rowids: the same rowids with the same values of that column are
    // the same set in the same order.
    if (readAggregates.isEmpty() || (!orderBy.isEmpty() && spanishColumn.isEmpty()))
        return std::nullopt;
    const QString ordered = spanishColumn.isEmpty() ? QStringLiteral("NULL") : quotedName(spanishColumn);
    const bool wholeTable = loaded && readsWholeTable(operation, qint64(keys.size()) - qint64(deleted.size()));
    return passOver(operation, QStringLiteral("huellaclaves(rowid, %1)").arg(ordered), readAggregates, wholeTable);
}

bool DataSource::Impl::passFindsTheSet(const Pass &pass) const
{
    return lastPass && passAt == refreshed && journal.position() == 0 && deleted.empty()
           && pass.count == qint64(keys.size()) && pass.print == lastPass->print;
}

void DataSource::setReadAggregates(const QStringList &expressions)
{
    d->readAggregates = expressions;
    d->lastPass.reset();
}

std::optional<QVariantList> DataSource::aggregateRecords(const QStringList &expressions)
{
    const QString operation = d->readOperation();
    if (!d->loaded)
        return std::nullopt;
    // Read with the set, and nothing has happened to the set or the file
    // since.
    if (d->lastPass && expressions == d->readAggregates && d->passAt == mark())
        return d->lastPass->values;

    const Impl::Pass pass = d->passOver(operation, QStringLiteral("sumaclaves(rowid)"), expressions,
                                        d->readsWholeTable(operation, recordCount()));
    if (pass.count != recordCount() || pass.print != d->keySum)
        return std::nullopt;
    return pass.values;
}
