#pragma once
// Copies of the Access 2000 fixtures edited as Access itself leaves a file,
// for what the fixtures do not hold: an edited row that Access moved to
// another page. The edits follow the Jet 4 page format as mdbtools' notes on it
// (HACKING) describe it, and every place they change (a catalog entry, a
// table's pages, its page maps) is found through libmdb, not at offsets
// read once by hand.
//
// Jet 4 pages are 4096 bytes. A data page: its type (1) at 0, its free
// space at 2, its table's definition page at 4, its number of entries at 12,
// then one 2-byte entry a row, the offset of the row's bytes with flags in
// the top bits; rows lie from the end of the page down, each from its offset
// to the start of the row before it.
#include "support/TestHelpers.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <gtest/gtest.h>
#include <mdbtools.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace jetpatch {

constexpr qsizetype pageSize = 4096;
constexpr qsizetype freeSpaceAt = 2;
constexpr qsizetype tablePageAt = 4;
constexpr qsizetype entriesAt = 12;
constexpr qsizetype firstEntryAt = 14;
constexpr quint16 offsetMask = 0x1fff;
// An entry's flags: the row's data moved to another page (the entry holds
// the pointer), and the entry that holds a moved row's data.
constexpr quint16 movedAway = 0x4000;
constexpr quint16 movedHere = 0x8000;

inline quint16 get16(const QByteArray &bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

inline quint32 get32(const QByteArray &bytes, qsizetype at)
{
    return quint32(get16(bytes, at)) | quint32(get16(bytes, at + 2)) << 16;
}

inline void put16(QByteArray &bytes, qsizetype at, quint16 value)
{
    bytes[at] = char(value & 0xff);
    bytes[at + 1] = char(value >> 8);
}

inline void put32(QByteArray &bytes, qsizetype at, quint32 value)
{
    put16(bytes, at, quint16(value & 0xffff));
    put16(bytes, at + 2, quint16(value >> 16));
}

// A row of a page: its page, its entry there.
struct RowPlace
{
    quint32 page = 0;
    int entry = -1;
};

inline qsizetype pageStart(quint32 page)
{
    return qsizetype(page) * pageSize;
}

inline qsizetype entryAt(RowPlace place)
{
    return pageStart(place.page) + firstEntryAt + 2 * place.entry;
}

// The row's bytes on its page: from its offset to the start of the row
// stored before it (the end of the page for the first).
inline std::pair<qsizetype, qsizetype> rowExtent(const QByteArray &file, RowPlace place)
{
    const qsizetype start = get16(file, entryAt(place)) & offsetMask;
    const qsizetype end = place.entry == 0 ? pageSize : get16(file, entryAt({place.page, place.entry - 1})) & offsetMask;
    return {pageStart(place.page) + start, pageStart(place.page) + end};
}

// A file opened with libmdb, to find places in it.
class Mdb
{
public:
    explicit Mdb(const QString &path) : handle_(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS))
    {
        if (handle_)
            mdb_read_catalog(handle_, MDB_ANY);
    }
    ~Mdb()
    {
        for (MdbTableDef *table : tables_)
            mdb_free_tabledef(table);
        if (handle_)
            mdb_close(handle_);
    }
    Mdb(const Mdb &) = delete;
    Mdb &operator=(const Mdb &) = delete;

    MdbHandle *handle() const { return handle_; }

    // A table (a system table too) with its columns; null when none.
    MdbTableDef *table(const char *name)
    {
        if (!handle_)
            return nullptr;
        QByteArray copy(name);
        MdbTableDef *table = mdb_read_table_by_name(handle_, copy.data(), MDB_ANY);
        if (!table)
            return nullptr;
        tables_.push_back(table);
        mdb_read_columns(table);
        mdb_rewind_table(table);
        return table;
    }

    static MdbColumn *column(MdbTableDef *table, const char *name)
    {
        for (unsigned i = 0; i < table->num_cols; ++i) {
            auto *column = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
            if (qstrcmp(column->name, name) == 0)
                return column;
        }
        return nullptr;
    }

    // The column's bit in a row's null mask: its place in the table.
    static int columnNumber(MdbTableDef *table, const char *name)
    {
        for (unsigned i = 0; i < table->num_cols; ++i)
            if (qstrcmp(static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i))->name, name) == 0)
                return int(i);
        return -1;
    }

    // The place of the row that libmdb read last.
    static RowPlace lastRow(MdbTableDef *table) { return RowPlace{table->cur_phys_pg, int(table->cur_row) - 1}; }

    // A page and row number as the file stores them in four bytes (the row
    // in the low byte), as a place.
    static RowPlace place(quint32 pageRow) { return RowPlace{pageRow >> 8, int(pageRow & 0xff)}; }

private:
    MdbHandle *handle_ = nullptr;
    std::vector<MdbTableDef *> tables_;
};

// Text fields of a table's rows as libmdb reads them, in libmdb's order.
inline QList<QStringList> libmdbRows(const QString &path, const char *tableName, const QList<const char *> &columns)
{
    QList<QStringList> rows;
    Mdb mdb(path);
    MdbTableDef *table = mdb.table(tableName);
    if (!table) {
        ADD_FAILURE() << "libmdb does not read the table " << tableName;
        return rows;
    }
    std::vector<std::vector<char>> values(size_t(columns.size()), std::vector<char>(MDB_BIND_SIZE));
    std::vector<int> lengths(size_t(columns.size()));
    for (qsizetype c = 0; c < columns.size(); ++c) {
        QByteArray name(columns.at(c));
        if (mdb_bind_column_by_name(table, name.data(), values[size_t(c)].data(), &lengths[size_t(c)]) < 0)
            ADD_FAILURE() << "no column " << columns.at(c);
    }
    while (mdb_fetch_row(table)) {
        QStringList row;
        for (qsizetype c = 0; c < columns.size(); ++c)
            row << QString::fromUtf8(values[size_t(c)].data(), lengths[size_t(c)]);
        rows << row;
    }
    return rows;
}

// Sets or clears a page's bit in a page map (one that it was not in, or
// was in): a map held in its row (type 0:
// the first page it maps, then a bit a page) or on pages of its own (type 1:
// the numbers of those pages, each a map page of type 5 whose bits, after a
// 4-byte header, map 4092 * 8 pages).
inline bool markPage(QByteArray &file, RowPlace map, quint32 page, bool set)
{
    const auto [start, end] = rowExtent(file, map);
    qsizetype byte = -1;
    if (file[start] == 0) {
        const quint32 first = get32(file, start + 1);
        if (page >= first && qsizetype(page - first) / 8 < end - start - 5)
            byte = start + 5 + (page - first) / 8;
    } else if (file[start] == 1) {
        constexpr quint32 pagesAMapPage = (pageSize - 4) * 8;
        const qsizetype pointer = start + 1 + 4 * (page / pagesAMapPage);
        if (pointer + 4 <= end && get32(file, pointer) != 0)
            byte = pageStart(get32(file, pointer)) + 4 + (page % pagesAMapPage) / 8;
    }
    if (byte < 0) {
        ADD_FAILURE() << "the page map does not reach page " << page;
        return false;
    }
    const quint8 bit = quint8(1 << (page % 8));
    if (((quint8(file[byte]) & bit) != 0) == set) {
        ADD_FAILURE() << "page " << page << " is already " << (set ? "in" : "out of") << " the map";
        return false;
    }
    file[byte] = char(set ? quint8(file[byte]) | bit : quint8(file[byte]) & ~bit);
    return true;
}

// The file at path with a row of a table moved to a new page at the end of
// the file, as Access moves an edited row that no longer fits its page. The
// row is the entry-th of the table's first data page (found through
// libmdb). The new page is a data page of the table holding the row's bytes
// as its one entry, marked as a moved row's data; the row's own entry keeps
// its place and length, and holds the pointer to them (the entry's number
// on the new page, one byte, and the page's number, three) with the rest
// cleared. The new page joins the table's map of its pages and its map of
// pages with free space, and leaves the file's map of free pages (page 1,
// its first row). dataFlags: the moved data's entry's flags. Empty on
// failure.
inline QByteArray withRowMoved(const QString &path, const char *tableName, int entry, quint16 dataFlags = movedHere)
{
    QByteArray file = fileBytes(path);
    Mdb mdb(path);
    MdbTableDef *table = mdb.table(tableName);
    if (!table || file.size() % pageSize != 0) {
        ADD_FAILURE() << "libmdb does not read the table " << tableName;
        return {};
    }
    const gint32 firstPage = mdb_map_find_next(mdb.handle(), table->usage_map, table->map_sz, 0);
    const quint32 definition = quint32(table->entry->table_pg);
    const RowPlace owned = Mdb::place(get32(file, pageStart(definition) + mdb.handle()->fmt->tab_usage_map_offset));
    const RowPlace withFreeSpace = Mdb::place(get32(file, pageStart(definition) + mdb.handle()->fmt->tab_free_map_offset));
    if (firstPage <= 0 || entry >= get16(file, pageStart(quint32(firstPage)) + entriesAt)) {
        ADD_FAILURE() << "no entry " << entry << " on the first page of " << tableName;
        return {};
    }
    const RowPlace place{quint32(firstPage), entry};
    const auto [start, end] = rowExtent(file, place);
    const QByteArray row = file.mid(start, end - start);
    if ((get16(file, entryAt(place)) & ~offsetMask) != 0 || row.size() < 4) {
        ADD_FAILURE() << "entry " << entry << " is not a row in its place";
        return {};
    }

    const quint32 newPage = quint32(file.size() / pageSize);
    QByteArray page(pageSize, '\0');
    page[0] = 0x01;
    page[1] = 0x01;
    put16(page, freeSpaceAt, quint16(pageSize - firstEntryAt - 2 - row.size()));
    put32(page, tablePageAt, definition);
    put16(page, entriesAt, 1);
    put16(page, firstEntryAt, quint16(pageSize - row.size()) | dataFlags);
    page.replace(pageSize - row.size(), row.size(), row);
    file += page;

    QByteArray pointer(row.size(), '\0');
    pointer[0] = char(0);
    pointer[1] = char(newPage & 0xff);
    pointer[2] = char((newPage >> 8) & 0xff);
    pointer[3] = char((newPage >> 16) & 0xff);
    file.replace(start, row.size(), pointer);
    put16(file, entryAt(place), get16(file, entryAt(place)) | movedAway);

    if (!markPage(file, owned, newPage, true) || !markPage(file, withFreeSpace, newPage, true) ||
        !markPage(file, RowPlace{1, 0}, newPage, false))
        return {};
    return file;
}

} // namespace jetpatch
