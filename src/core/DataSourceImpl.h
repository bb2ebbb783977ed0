#pragma once
// The state of a data source, shared by the files that make it up (the notes
// at the top of DataSource.cpp say what holds of it): its record source and
// connection, its set of keys, the pages of values read, its change journal
// and the pending add or edit.
#include "core/ChangeJournal.h"
#include "core/DataSource.h"
#include "core/KeyList.h"
#include "core/RecordPages.h"
#include "core/RecordSource.h"
#include "core/SqliteStatement.h"

#include <QByteArray>
#include <QVariantList>
#include <QVector>

#include <algorithm>
#include <optional>
#include <vector>

struct DataSource::Impl : RecordSource
{
    enum class Pending { None, Add, Edit };

    // The set: the keys of its records in the set's order, the places of
    // those deleted through it (ascending) and the sum of the spread keys of
    // the others.
    KeyList keys;
    std::vector<int> deleted;
    quint64 keySum = 0;
    RecordPages pages{*this, keys};

    // The query of the set's keys, kept compiled while its text stays the
    // same (a list is read again after every imported line).
    SqliteStatement setStatement;
    QByteArray setSql;
    // The query and its values as the set was last read.
    QByteArray readSql;
    QVariantList readParameters;

    int current = -1;  // index into keys; -1 before the first, keys.size() after the last
    bool bof = true;
    bool eof = true;
    bool noMatch = true;
    bool loaded = false;
    // What the set holds since its refresh: its query and its records (see
    // setIdentity). A refresh that reads the same records again keeps it.
    quint64 identity = 0;
    Mark refreshed;  // the file and the set when the set was read
    SetChange lastChange;
    ChangeJournal journal;

    // A pass over the set's records (SetPass.cpp): how many records the
    // query gave, their print (huellaclaves of the rowid and the order's
    // column in a refresh's pass, sumaclaves in aggregateRecords') and the
    // aggregates' values. The aggregates read with the set
    // (DataSource::setReadAggregates), and the last refresh's pass as it was
    // at the mark passAt.
    struct Pass
    {
        qint64 count = 0;
        quint64 print = 0;
        QVariantList values;
    };
    QStringList readAggregates;
    // The connection's writes (ConnectionWrites) when the set was read.
    qint64 writesAt = 0;
    std::optional<Pass> lastPass;
    SetMark passAt;

    Pending pending = Pending::None;
    QVector<QVariant> pendingValues;
    QVector<QVariant> editedFrom;  // what the set read of the record being edited

    void closeConnection()
    {
        forgetStatements();
        releaseConnection();
    }
    // Every statement compiled on the connection goes.
    void forgetStatements()
    {
        setStatement.clear();
        setSql.clear();
        pages.forgetStatement();
        forgetRecordStatements();
    }
    void requirePending() const
    {
        if (pending == Pending::None)
            fail(writeOperation(), QStringLiteral("no se está agregando ni modificando un registro"));
    }

    // --- Places in the set ---

    int size() const { return int(keys.size()); }
    bool isDeleted(int index) const { return std::binary_search(deleted.begin(), deleted.end(), index); }
    bool validCurrent() const { return current >= 0 && current < size() && !isDeleted(current); }
    int visiblePosition(int index) const
    {
        if (index < 0 || index >= size() || isDeleted(index))
            return -1;
        return index - int(std::lower_bound(deleted.begin(), deleted.end(), index) - deleted.begin());
    }
    int indexOfPosition(int position) const
    {
        if (position < 0)
            return -1;
        int index = position;
        for (const int gone : deleted) {
            if (gone > index)
                break;
            ++index;
        }
        return index < size() ? index : -1;
    }
    void markDeleted(int index)
    {
        deleted.insert(std::lower_bound(deleted.begin(), deleted.end(), index), index);
        keySum -= spreadRowid(keys.at(std::size_t(index)));
    }

    // The values of the current record; a record deleted meanwhile by
    // another data source reads as deleted.
    const QVector<QVariant> &currentValues();

    // --- The journal (ChangeJournal.cpp) ---

    // A mark of the set and the file at the given data version.
    Mark markAt(qint64 version) const;
    // The writes through the set since mark, when they are all that has
    // happened to the file and the set since then and the file holds what
    // they wrote; nothing otherwise.
    std::optional<QVector<Change>> writesSince(const Mark &mark, qint64 version);
    // Whether the set's query, read again now (at the file's data version),
    // would give the set's records in the same order: the file has changed
    // since the set was read only by edits through the set, none of which
    // changed a column that the query names.
    bool stillHoldsItsRecords(qint64 version);

    // --- Reading the keys (SetKeys.cpp) ---

    // The keys the set's query gives, in the set's order (statement: the
    // query, its values bound, in the caller's read transaction).
    KeyList readKeys(const QString &operation, sqlite3_stmt *statement);
    // The keys the set's query would give now, made from the set's keys and
    // the rows written since it was read, when those writes are all that
    // happened to the file (no other connection's commit: the caller checks
    // the data version) and are few; nothing otherwise.
    std::optional<KeyList> keysAfterOwnWrites(const QString &operation);

    // --- Passes over the records (SetPass.cpp) ---

    // Whether one pass over the whole table costs less than one look-up for
    // each of so many records.
    bool readsWholeTable(const QString &operation, qint64 records) const;
    // One pass over the records the set's query gives now: their number,
    // the value of print (an aggregate of them all, as an integer) and the
    // expressions' values, through the whole table or its index.
    Pass passOver(const QString &operation, const QString &print, const QStringList &expressions,
                  bool wholeTable) const;
    // One pass over the records the set's query gives now (in the read
    // transaction the caller holds): their number, their print and the
    // aggregates read with the set; nothing when the set has none, or an
    // order the print does not cover.
    std::optional<Pass> passOverRecords(const QString &operation) const;
    // Whether such a pass found the records the set holds, in its order:
    // the last pass was made when the set was read, nothing was written
    // through the set since, and the same records hold the same values of
    // the order's column.
    bool passFindsTheSet(const Pass &pass) const;
};
