#pragma once
// The change journal of a data source, and what tells a set apart from
// another: the writes made through a set since it was read, kept so that a
// window that asks what changed since its last look (DataSource::mark and
// changesSince) is answered by those writes instead of reading the set
// again; the identity of a set; the sum of its spread keys (also as the SQL
// aggregate sumaclaves, DataSource::aggregateRecords); and the highest key
// that a set of this process has held. The reasoning is in the notes at the
// top of DataSource.cpp.
#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <QtGlobal>

#include <optional>

struct sqlite3_context;
struct sqlite3_value;

// A record written through a set: its values before (empty for a record
// added) and after (empty for a record deleted).
struct RecordChange
{
    qint64 rowid = 0;
    QVector<QVariant> before;
    QVector<QVariant> after;
};

// What the file and a set are at one moment: the set's identity, the file's
// data version (moved by every commit of another connection), the writes of
// this process's connection (sqlite3_total_changes64) and the journal's
// position.
struct SetMark
{
    quint64 set = 0;
    qint64 version = 0;
    qint64 changes = 0;
    qint64 journal = 0;
    bool operator==(const SetMark &) const = default;
};

class ChangeJournal
{
public:
    // The latest writes it keeps: when there are more, the oldest half is
    // let go, so that a caller that asks after every write is always
    // answered (it needs the latest one), however many writes came before.
    static constexpr int limit = 1024;

    // A write through the set.
    void remember(qint64 rowid, const QVector<QVariant> &before, const QVector<QVariant> &after);
    // A write through the set that it does not remember (every record at
    // once): nothing is answered until the set is read again.
    void breakOff();
    // The set was read again: no write since.
    void restart();

    // How many writes it has been told since the set was read; -1 once a
    // write was not remembered.
    qint64 position() const { return m_broken ? -1 : m_base + m_changes.size(); }
    // The writes from position on, in order, when it still keeps them all.
    std::optional<QVector<RecordChange>> from(qint64 position) const;

private:
    QVector<RecordChange> m_changes;
    qint64 m_base = 0;  // the writes let go
    bool m_broken = false;
};

// A rowid spread over 64 bits: the sums of the spreads of two sets of rowids
// of the same size tell the sets apart.
quint64 spreadRowid(qint64 rowid);

// The SQL aggregate sumaclaves(rowid) of the register connections: the sum
// of spreadRowid over the rowids, modulo 2^64, as an integer.
void keySumStep(sqlite3_context *context, int, sqlite3_value **arguments);
void keySumFinal(sqlite3_context *context);

// The identity of a set: its query with its values, the number of its keys
// and the sum of their spreads.
quint64 setIdentity(const QByteArray &query, const QVariantList &parameters, quint64 keySum, qsizetype keyCount);

// The rows this process's data sources wrote on a connection, in order (one
// entry a row changed): what a set of another data source on the same
// connection follows to keep its keys (note 14 of DataSource.cpp). Keeps
// its latest 4,096 writes.
class ConnectionWrites
{
public:
    struct Write
    {
        QString table;  // as the data source names it
        qint64 rowid = 0;
    };
    static ConnectionWrites &of(const QString &connection);
    // The connection closed: its log goes.
    static void forget(const QString &connection);
    void add(const QString &table, qint64 rowid);
    qint64 position() const { return m_base + m_writes.size(); }
    // The writes from position on, when it still keeps them all.
    std::optional<QVector<Write>> from(qint64 position) const;

private:
    QVector<Write> m_writes;
    qint64 m_base = 0;
};

// The highest rowid that a set of this process has held on a connection's
// table (a record that this process adds takes a higher one).
qint64 &highestKey(const QString &connection, const QString &table);
