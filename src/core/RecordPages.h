#pragma once
// The values of a set's records: read from the file when they are first
// asked for, a page of consecutive records at a time (by their keys), and
// kept in a cache of a few pages, the least recently used going first. A
// part of DataSource (see DataSource.cpp).
#include "core/KeyList.h"
#include "core/SqliteStatement.h"

#include <QVariant>
#include <QVector>

#include <vector>

class RecordSource;

class RecordPages
{
public:
    // The values of a record as read from the file; gone when the file no
    // longer held the record.
    struct Row
    {
        QVector<QVariant> values;
        bool gone = false;
    };

    // Pages of this many records, and this many pages.
    static constexpr int pageRows = 64;
    static constexpr int cachedPages = 32;
    // From this many records on, a read of consecutive records of an
    // unchanged set is one pass of the set's query rather than pages read by
    // their keys (DataSource::readRecords).
    static constexpr int passRows = 8 * pageRows;

    // Pages of the records whose keys are keys, read from source's table.
    RecordPages(RecordSource &source, const KeyList &keys) : m_source(source), m_keys(keys) {}

    // The values of the record at index (of the keys), read with its page
    // when it is not in the cache. The reference holds until the next read.
    const Row &row(int index);
    // The record's page when it is in the cache.
    Row *cached(int index);
    // Sets a value of a record whose page is in the cache, as written
    // through the set; a record not in the cache is read from the file when
    // needed.
    void setValue(int index, int column, const QVariant &value);
    // The record's page is read again when it is next needed.
    void forget(int index);
    // Every page is read again when it is next needed.
    void clear() { m_pages.clear(); }
    // The statement that reads pages goes too (another table or connection).
    void forgetStatement() { m_statement.clear(); }

private:
    struct Page
    {
        int number = -1;
        quint64 used = 0;
        std::vector<Row> rows;
    };
    Page *find(int index);
    Page &load(int number);

    RecordSource &m_source;
    const KeyList &m_keys;
    std::vector<Page> m_pages;
    quint64 m_clock = 0;
    SqliteStatement m_statement;
};
