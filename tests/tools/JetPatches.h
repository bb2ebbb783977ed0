#pragma once
// Copies of the Access 2000 fixtures edited as Access itself leaves a file,
// for what the fixtures do not hold: a register table that is a link to a
// table of another database, and an edited row that Access moved to another
// page. The edits follow the Jet 4 page format as mdbtools' notes on it
// (HACKING) describe it, and every place they change (a catalog entry, a
// table's pages, its page maps) is found through libmdb, not at offsets
// read once by hand.
//
// Jet 4 pages are 4096 bytes. A data page: its type (1) at 0, its free
// space at 2, its table's definition page at 4, its number of entries at 12,
// then one 2-byte entry a row, the offset of the row's bytes with flags in
// the top bits; rows lie from the end of the page down, each from its offset
// to the start of the row before it. A row: its number of columns, the
// fixed-length columns, the variable-length ones, the end of their data,
// their offsets (the last first), their number and the null mask (a bit a
// column, 1 where there is a value).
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

inline QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    put16(bytes, 0, value);
    return bytes;
}

// A text as Jet 4 stores it uncompressed: UTF-16, little-endian.
inline QByteArray ucs2(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text)
        bytes += le16(c.unicode());
    return bytes;
}

// A memo held in its row: its length with the "in this row" bit (0x80 in the
// top byte), 8 bytes where a memo on other pages says which, then the text.
inline QByteArray inlineMemo(const QString &text)
{
    const QByteArray data = ucs2(text);
    QByteArray bytes(12, '\0');
    put32(bytes, 0, quint32(data.size()) | 0x80000000u);
    return bytes + data;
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

// A Jet 4 row taken apart and put together again.
struct Jet4Row
{
    QByteArray fixed;  // the number of columns and the fixed-length columns
    QList<QByteArray> variable;
    QByteArray nullMask;

    static std::optional<Jet4Row> parse(const QByteArray &row)
    {
        if (row.size() < 4)
            return std::nullopt;
        const int columns = get16(row, 0);
        const qsizetype maskSize = (columns + 7) / 8;
        const qsizetype countAt = row.size() - maskSize - 2;
        if (countAt < 2)
            return std::nullopt;
        const int count = get16(row, countAt);
        const qsizetype endAt = countAt - 2 * count - 2;
        if (endAt < 2)
            return std::nullopt;
        const qsizetype end = get16(row, endAt);
        Jet4Row parsed;
        parsed.nullMask = row.right(maskSize);
        QList<qsizetype> starts;
        for (int i = 0; i < count; ++i)
            starts << get16(row, countAt - 2 * (i + 1));
        starts << end;
        parsed.fixed = row.left(count > 0 ? starts.first() : end);
        for (int i = 0; i < count; ++i) {
            if (starts.at(i + 1) < starts.at(i) || starts.at(i + 1) > endAt)
                return std::nullopt;
            parsed.variable << row.mid(starts.at(i), starts.at(i + 1) - starts.at(i));
        }
        return parsed;
    }

    QByteArray bytes() const
    {
        QByteArray row = fixed;
        QList<quint16> starts;
        for (const QByteArray &value : variable) {
            starts << quint16(row.size());
            row += value;
        }
        row += le16(quint16(row.size()));
        for (qsizetype i = starts.size() - 1; i >= 0; --i)
            row += le16(starts.at(i));
        row += le16(quint16(variable.size()));
        return row + nullMask;
    }

    void setNotNull(int column) { nullMask[column / 8] = char(quint8(nullMask[column / 8]) | 1 << (column % 8)); }
};

// Puts a row of another length at a row's place on its page: the rows
// stored below it move by the difference, their entries with them, and the
// page's free space changes by it.
inline bool replaceRow(QByteArray &file, RowPlace place, const QByteArray &row)
{
    const qsizetype page = pageStart(place.page);
    const int entries = get16(file, page + entriesAt);
    const auto [start, end] = rowExtent(file, place);
    const qsizetype growth = row.size() - (end - start);
    qsizetype lowest = start;
    for (int e = place.entry + 1; e < entries; ++e)
        lowest = std::min(lowest, page + (get16(file, entryAt({place.page, e})) & offsetMask));
    const int freeSpace = get16(file, page + freeSpaceAt);
    if (growth > freeSpace || lowest - growth < page + firstEntryAt + 2 * entries) {
        ADD_FAILURE() << "the row does not fit its page";
        return false;
    }
    std::memmove(file.data() + lowest - growth, file.constData() + lowest, size_t(start - lowest));
    for (int e = place.entry + 1; e < entries; ++e)
        put16(file, entryAt({place.page, e}), quint16(get16(file, entryAt({place.page, e})) - growth));
    std::memcpy(file.data() + start - growth, row.constData(), size_t(row.size()));
    put16(file, entryAt(place), quint16(get16(file, entryAt(place)) - growth));
    put16(file, page + freeSpaceAt, quint16(freeSpace - growth));
    return true;
}

// What makes a catalog entry a link: its Type (6 a link to a table of
// another Access file, 4 a link through ODBC) and, where given, the other
// file (Database), the connection (Connect) and the table's name there
// (ForeignName).
struct Link
{
    const char *table;
    int type;
    const char *database = nullptr;
    const char *connect = nullptr;
    const char *foreignName = nullptr;
};

// The file at path with a table's catalog entry turned into a link: the
// entry is found through libmdb (its page and row), its Type written in its
// fixed-length column, the texts put in their variable-length columns (a
// memo held in the row) with their null bits set, and the row grown in its
// page. Empty on failure.
inline QByteArray withLink(const QString &path, const Link &link)
{
    QByteArray file = fileBytes(path);
    Mdb mdb(path);
    MdbTableDef *catalog = mdb.table("MSysObjects");
    if (!catalog) {
        ADD_FAILURE() << "libmdb does not read the catalog";
        return {};
    }
    std::vector<char> name(MDB_BIND_SIZE);
    QByteArray nameColumn("Name");
    mdb_bind_column_by_name(catalog, nameColumn.data(), name.data(), nullptr);
    std::optional<RowPlace> place;
    while (!place && mdb_fetch_row(catalog))
        if (QString::fromUtf8(name.data()) == QLatin1String(link.table))
            place = Mdb::lastRow(catalog);
    if (!place) {
        ADD_FAILURE() << "no catalog entry " << link.table;
        return {};
    }
    const auto [start, end] = rowExtent(file, *place);
    std::optional<Jet4Row> row = Jet4Row::parse(file.mid(start, end - start));
    if (!row || row->bytes() != file.mid(start, end - start)) {
        ADD_FAILURE() << "the catalog entry is not read as a Jet 4 row";
        return {};
    }
    MdbColumn *type = Mdb::column(catalog, "Type");
    if (!type || !type->is_fixed || type->col_size != 2) {
        ADD_FAILURE() << "no Type column of 2 bytes";
        return {};
    }
    // After the row's number of columns (2 bytes).
    put16(row->fixed, 2 + type->fixed_offset, quint16(link.type));
    for (const auto &[column, value] : {std::pair{"Database", link.database}, std::pair{"Connect", link.connect},
                                        std::pair{"ForeignName", link.foreignName}}) {
        if (!value)
            continue;
        MdbColumn *target = Mdb::column(catalog, column);
        if (!target || target->is_fixed || int(target->var_col_num) >= row->variable.size() ||
            !row->variable.at(target->var_col_num).isEmpty()) {
            ADD_FAILURE() << "no empty variable-length column " << column;
            return {};
        }
        const QString text = QString::fromUtf8(value);
        row->variable[target->var_col_num] = target->col_type == MDB_MEMO ? inlineMemo(text) : ucs2(text);
        row->setNotNull(Mdb::columnNumber(catalog, column));
    }
    if (!replaceRow(file, *place, row->bytes()))
        return {};
    return file;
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
