// Reads an Access (Jet 3 or Jet 4) file through libmdb, read-only: tables,
// columns, and rows field by field.
#include "tools/convertir/AccessReader.h"

#include "core/RegisterDatabase.h"
#include "core/TextFiles.h"
#include "tools/convertir/SystemError.h"

#include <QFile>
#include <QFileInfo>

#include <mdbtools.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace jet {

namespace {

// A row's entry on its page: the offset of its bytes, and in the top bits
// what became of it. Deleted, both bits. When an edited row no longer fits
// its page, its data moves to another page of the table and its entry, where
// it stays in the table's order, holds a pointer to them (the "moved away"
// bit); the entry that holds the moved data there has the other bit alone,
// so that a reading of the pages in their order passes over it.
constexpr int rowOffsetMask = 0x1fff;
constexpr int rowFlagsMask = 0xc000;
constexpr int rowDeleted = 0xc000;
constexpr int rowMovedAway = 0x4000;
constexpr int rowMovedHere = 0x8000;
// Where a moved row's data are: the row's number on its new page (one byte)
// and that page's number (three bytes).
constexpr size_t movedRowPointerSize = 4;
// The first byte of a data page.
constexpr unsigned char dataPageType = 0x01;
// A memo's length word: inline, on one page, or (neither) on a chain of
// pages; the length in the low 30 bits.
constexpr quint32 memoLengthMask = 0x3fffffff;

[[noreturn]] void damaged(const QString &path, const QString &what)
{
    throw AccessError(QStringLiteral("el archivo de Access %1 está dañado: %2.").arg(quotedPath(path), what));
}

} // namespace

AccessError::AccessError(const QString &message) : std::runtime_error(message.toStdString()) {}

QString AccessError::message() const
{
    return QString::fromStdString(what());
}

struct AccessFile::Handle
{
    MdbHandle *mdb = nullptr;
    ~Handle()
    {
        if (mdb)
            mdb_close(mdb);
    }
};

AccessFile::AccessFile(const QString &path) : path_(path), handle_(std::make_unique<Handle>())
{
    const QFileInfo info(path);
    if (!info.exists())
        throw AccessError(QStringLiteral("no existe el archivo %1.").arg(quotedPath(path)));
    if (!info.isFile())
        throw AccessError(QStringLiteral("%1 no es un archivo.").arg(quotedPath(path)));
    QByteArray header;
    QString error;
    if (!readFileStart(path, 32, &header, &error))
        throw AccessError(QStringLiteral("no se puede leer el archivo %1: %2.").arg(quotedPath(path), error));
    if (!isAccessFileHeader(header))
        throw AccessError(QStringLiteral("el archivo %1 no es una base de datos de Access.").arg(quotedPath(path)));

    handle_->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!handle_->mdb)
        throw AccessError(QStringLiteral("no se puede leer el archivo de Access %1: libmdb no lo abre (una versión "
                                         "que no conoce, o un archivo dañado).")
                              .arg(quotedPath(path)));
    MdbHandle *mdb = handle_->mdb;
    if (info.size() % mdb->fmt->pg_size != 0)
        damaged(path, QStringLiteral("su tamaño, %1 bytes, no es un número entero de páginas de %2 bytes")
                          .arg(info.size())
                          .arg(mdb->fmt->pg_size));
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        damaged(path, QStringLiteral("no se puede leer su lista de tablas (un archivo dañado o cifrado)"));
    pages_ = info.size() / mdb->fmt->pg_size;
    checkPages(pages_);
}

// Every table, the system's included, lists the pages it owns in its usage
// map: a page past the end of the file means the file was cut short, even
// where the cut left the register's own tables whole.
void AccessFile::checkPages(qint64 pages) const
{
    MdbHandle *mdb = handle_->mdb;
    bool catalogRead = false;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE)
            continue;
        const QString name = QString::fromUtf8(entry->object_name);
        catalogRead = catalogRead || name == QLatin1String("MSysObjects");
        if (qint64(entry->table_pg) >= pages)
            damaged(path_, QStringLiteral("la definición de la tabla %1 queda más allá del final del archivo").arg(name));
        MdbTableDef *table = mdb_read_table(entry);
        if (!table)
            damaged(path_, QStringLiteral("no se puede leer la definición de la tabla %1").arg(name));
        gint32 page = 0;
        while (table->usage_map && (page = mdb_map_find_next(mdb, table->usage_map, table->map_sz, guint32(page))) > 0)
            if (page >= pages)
                break;
        mdb_free_tabledef(table);
        if (page < 0)
            damaged(path_, QStringLiteral("no se puede leer el mapa de páginas de la tabla %1").arg(name));
        if (page >= pages)
            damaged(path_, QStringLiteral("la tabla %1 ocupa la página %2, más allá del final del archivo (%3 páginas)").arg(name).arg(page).arg(pages));
    }
    // The list of tables is itself the table MSysObjects, which lists
    // itself: without it, the list was read short.
    if (!catalogRead)
        damaged(path_, QStringLiteral("no se puede leer completa su lista de tablas"));
}

AccessFile::~AccessFile() = default;

namespace {

// A text field of the catalog as text; empty without value.
QString catalogText(AccessTable &table, int column, bool jet3)
{
    if (column < 0)
        return QString();
    try {
        const Value value = convertField(table.field(column), Target::Text, jet3).value;
        return value.kind == Value::Text ? QString::fromUtf8(value.text) : QString();
    } catch (const ValueError &) {
        return QString();
    }
}

// The other file of a link as its connection text names it:
// ";DATABASE=C:\Datos\boleta_be.mdb".
QString connectedDatabase(const QString &connect)
{
    static const QString key = QStringLiteral("DATABASE=");
    for (const QString &part : connect.split(QLatin1Char(';')))
        if (part.trimmed().startsWith(key, Qt::CaseInsensitive))
            return part.trimmed().mid(key.size());
    return QString();
}

} // namespace

// The catalog (MSysObjects) keeps each object's kind in Type: 1 a table of
// the file, 6 a link to a table of another Access file (Database names the
// file, ForeignName the table there), 4 a link through ODBC (Connect holds
// the connection).
std::optional<TableLink> AccessFile::findLink(const QString &name)
{
    constexpr int accessLink = 6;
    constexpr int odbcLink = 4;
    AccessTable catalog(*this, QStringLiteral("MSysObjects"), AccessTable::SystemTable{});
    const int nameColumn = catalog.findColumn(QStringLiteral("Name"));
    const int typeColumn = catalog.findColumn(QStringLiteral("Type"));
    if (nameColumn < 0 || typeColumn < 0)
        return std::nullopt;
    const bool jet3 = isJet3();
    while (catalog.next()) {
        const QString objectName = catalogText(catalog, nameColumn, jet3);
        if (objectName.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        double type = 0;
        try {
            const Value value = convertField(catalog.field(typeColumn), Target::Number, jet3).value;
            if (value.kind != Value::Number)
                continue;
            type = value.number;
        } catch (const ValueError &) {
            continue;
        }
        if (type != accessLink && type != odbcLink)
            continue;
        TableLink link;
        link.name = objectName;
        link.odbc = type == odbcLink;
        link.connect = catalogText(catalog, catalog.findColumn(QStringLiteral("Connect")), jet3);
        link.database = catalogText(catalog, catalog.findColumn(QStringLiteral("Database")), jet3);
        if (link.database.isEmpty() && !link.odbc)
            link.database = connectedDatabase(link.connect);
        link.foreignName = catalogText(catalog, catalog.findColumn(QStringLiteral("ForeignName")), jet3);
        return link;
    }
    return std::nullopt;
}

QString linkDescription(const TableLink &link)
{
    if (link.odbc) {
        const QString table = link.foreignName.isEmpty() ? QStringLiteral("una tabla")
                                                          : QStringLiteral("la tabla %1").arg(link.foreignName);
        if (link.connect.isEmpty())
            return QStringLiteral("un vínculo ODBC a %1, cuya conexión no está guardada en este archivo").arg(table);
        return QStringLiteral("un vínculo ODBC a %1 de la conexión \"%2\"").arg(table, shortenedForMessage(link.connect, 200));
    }
    if (link.database.isEmpty())
        return link.foreignName.isEmpty()
                   ? QStringLiteral("un vínculo a una tabla de otro archivo de Access, cuyo nombre no está guardado en este archivo")
                   : QStringLiteral("un vínculo a la tabla %1 de otro archivo de Access, cuyo nombre no está guardado en este "
                                    "archivo")
                         .arg(link.foreignName);
    return link.foreignName.isEmpty()
               ? QStringLiteral("un vínculo a una tabla del archivo %1").arg(quotedPath(link.database))
               : QStringLiteral("un vínculo a la tabla %1 del archivo %2").arg(link.foreignName, quotedPath(link.database));
}

bool AccessFile::isJet3() const
{
    return handle_->mdb->f->jet_version == MDB_VER_JET3;
}

QString AccessFile::formatName() const
{
    switch (handle_->mdb->f->jet_version) {
    case MDB_VER_JET3: return QStringLiteral("Access 97 (Jet 3)");
    case MDB_VER_JET4: return QStringLiteral("Access 2000 (Jet 4)");
    default: return QStringLiteral("Access 2007 o posterior (ACE)");
    }
}

QStringList AccessFile::tableNames() const
{
    QStringList names;
    MdbHandle *mdb = handle_->mdb;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        if (mdb_is_user_table(entry))
            names << QString::fromUtf8(entry->object_name);
    }
    return names;
}

QString AccessFile::findTable(const QString &name) const
{
    for (const QString &table : tableNames())
        if (table.compare(name, Qt::CaseInsensitive) == 0)
            return table;
    return QString();
}

struct AccessTable::State
{
    AccessFile *file = nullptr;
    MdbHandle *mdb = nullptr;
    MdbTableDef *table = nullptr;
    std::vector<MdbField> fields;
    QByteArray memoPage;              // where libmdb copies a memo's pieces
    std::vector<QByteArray> longData;  // per column: the current row's memo or decimal
    qint64 rowsRead = 0;
    // Where the reading is: the table's page (0 before the first) and the
    // next entry on it. The buffer holds another page after a moved row.
    guint32 page = 0;
    int entry = 0;
    int entries = 0;
    bool awayFromPage = false;
    // The moved rows' data already read, by page and row: each once.
    std::set<quint64> movedRowsRead;

    ~State()
    {
        if (table)
            mdb_free_tabledef(table);
    }

    MdbColumn *column(int index) const
    {
        return static_cast<MdbColumn *>(g_ptr_array_index(table->columns, index));
    }

    QString tableName() const { return QString::fromUtf8(table->name); }

    // Reads a page into libmdb's page buffer. libmdb passes over a page it
    // takes for the one in the buffer, by the number it read last, which
    // reading a memo changes while the buffer stays: always read.
    void readPage(guint32 number)
    {
        mdb->cur_pg = 0;
        if (mdb_read_pg(mdb, number) != mdb->fmt->pg_size)
            damaged(file->path(), QStringLiteral("no se puede leer la página %1 de la tabla %2").arg(number).arg(tableName()));
    }

    // Whether the buffer holds a data page of this table, and its entries.
    int entriesOnPage() const
    {
        if (mdb->pg_buf[0] != dataPageType || quint32(mdb_get_int32(mdb->pg_buf, 4)) != quint32(table->entry->table_pg))
            return 0;
        return mdb_get_int16(mdb->pg_buf, mdb->fmt->row_count_offset);
    }

    bool ownsPage(quint32 number) const
    {
        return number > 0 && qint64(number) < file->pages() &&
               mdb_map_find_next(mdb, table->usage_map, table->map_sz, number - 1) == gint32(number);
    }

    // Follows the pointer of a moved row (the entry at start, length bytes,
    // of the page in the buffer) to its data, reads their page and gives
    // where they are on it. row: the row's number in the table's order.
    void findMovedRow(int start, size_t length, qint64 row, int *dataStart, size_t *dataLength)
    {
        if (length < movedRowPointerSize)
            damaged(file->path(), QStringLiteral("la fila %1 de la tabla %2 se movió a otra página, pero no dice a cuál")
                                      .arg(row)
                                      .arg(tableName()));
        const unsigned char *pointer = mdb->pg_buf + start;
        const int number = pointer[0];
        const quint32 page = quint32(pointer[1]) | quint32(pointer[2]) << 8 | quint32(pointer[3]) << 16;
        const auto notThere = [&] {
            damaged(file->path(), QStringLiteral("la fila %1 de la tabla %2 se movió a la fila %3 de la página %4, donde "
                                                 "no están sus datos")
                                      .arg(row)
                                      .arg(tableName())
                                      .arg(number)
                                      .arg(page));
        };
        if (!ownsPage(page))
            notThere();
        if (!movedRowsRead.insert(quint64(page) << 8 | quint64(number)).second)
            damaged(file->path(), QStringLiteral("la fila %1 de la tabla %2 se movió a la fila %3 de la página %4, que "
                                                 "ya es de otra fila")
                                      .arg(row)
                                      .arg(tableName())
                                      .arg(number)
                                      .arg(page));
        readPage(page);
        awayFromPage = true;
        int found = 0;
        if (number >= entriesOnPage() || mdb_find_row(mdb, number, &found, dataLength) != 0 ||
            (found & rowFlagsMask) != rowMovedHere)
            notThere();
        *dataStart = found & rowOffsetMask;
    }

    // The whole stored value of a memo or OLE field: inline in the row, or
    // on one or more pages of their own.
    QByteArrayView longValue(int index, const MdbField &field)
    {
        if (field.siz < MDB_MEMO_OVERHEAD)
            damaged(file->path(), QStringLiteral("un campo Memo u Objeto OLE de la tabla %1 no tiene encabezado").arg(QString::fromUtf8(table->name)));
        unsigned char header[MDB_MEMO_OVERHEAD];
        std::memcpy(header, field.value, MDB_MEMO_OVERHEAD);
        const qsizetype length = qsizetype(quint32(mdb_get_int32(header, 0)) & memoLengthMask);
        MdbColumn *col = column(index);
        col->cur_value_start = field.start;
        col->cur_value_len = field.siz;
        QByteArray &out = longData[index];
        out.clear();
        col->bind_ptr = memoPage.data();
        size_t piece = mdb_ole_read(mdb, col, header, size_t(memoPage.size()));
        out.append(memoPage.constData(), qsizetype(piece));
        while (out.size() <= length && (piece = mdb_ole_read_next(mdb, col, header)) > 0)
            out.append(memoPage.constData(), qsizetype(piece));
        col->bind_ptr = nullptr;
        if (out.size() != length)
            damaged(file->path(), QStringLiteral("un campo Memo u Objeto OLE de la tabla %1 se lee con %2 bytes donde "
                                                     "indica tener %3")
                                      .arg(QString::fromUtf8(table->name))
                                      .arg(out.size())
                                      .arg(length));
        return out;
    }
};

AccessTable::AccessTable(AccessFile &file, const QString &name) : state_(std::make_unique<State>())
{
    const QString found = file.findTable(name);
    if (found.isEmpty()) {
        if (const std::optional<TableLink> link = file.findLink(name))
            throw AccessError(QStringLiteral("la tabla %1 del archivo de Access %2 es %3.")
                                  .arg(link->name, quotedPath(file.path()), linkDescription(*link)));
        throw AccessError(QStringLiteral("el archivo de Access %1 no tiene la tabla %2.").arg(quotedPath(file.path()), name));
    }
    open(file, found);
}

AccessTable::AccessTable(AccessFile &file, const QString &name, SystemTable) : state_(std::make_unique<State>())
{
    open(file, name);
}

void AccessTable::open(AccessFile &file, const QString &found)
{
    name_ = found;
    State &s = *state_;
    s.file = &file;
    s.mdb = file.handle_->mdb;
    QByteArray tableName = found.toUtf8();
    s.table = mdb_read_table_by_name(s.mdb, tableName.data(), MDB_TABLE);
    if (!s.table || !mdb_read_columns(s.table))
        damaged(file.path(), QStringLiteral("no se puede leer la definición de la tabla %1").arg(found));
    for (unsigned i = 0; i < s.table->num_cols; ++i) {
        MdbColumn *col = s.column(int(i));
        col->bind_ptr = nullptr;
        col->len_ptr = nullptr;
        columns_.append(ColumnInfo{QString::fromUtf8(col->name), col->col_type});
    }
    if (!s.table->usage_map)
        damaged(file.path(), QStringLiteral("no se puede leer el mapa de páginas de la tabla %1").arg(found));
    s.fields.resize(std::max<size_t>(s.table->num_cols, 1));
    s.longData.resize(s.table->num_cols);
    s.memoPage.resize(s.mdb->fmt->pg_size);
}

AccessTable::~AccessTable() = default;

int AccessTable::findColumn(const QString &name) const
{
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

qint64 AccessTable::rowCount() const
{
    return state_->table->num_rows;
}

// The rows in the order of their entries, page after page, as Access reads
// the table: a row whose data moved to another page comes at its own entry,
// read there through its pointer, and the moved data's entry is passed over.
// (libmdb reads each entry where it stands: a moved row would come at the
// place of its data, after the rows that follow it.)
bool AccessTable::next()
{
    State &s = *state_;
    // A table whose definition counts no rows has none, as libmdb reads it.
    if (rowCount() == 0)
        return false;
    for (;;) {
        if (s.page == 0 || s.entry >= s.entries) {
            const gint32 page = mdb_map_find_next(s.mdb, s.table->usage_map, s.table->map_sz, s.page);
            if (page < 0)
                damaged(s.file->path(), QStringLiteral("no se puede leer el mapa de páginas de la tabla %1").arg(name_));
            if (page == 0)
                break;
            s.page = guint32(page);
            s.readPage(s.page);
            s.awayFromPage = false;
            s.entry = 0;
            s.entries = s.entriesOnPage();
            continue;
        }
        if (s.awayFromPage) {
            s.readPage(s.page);
            s.awayFromPage = false;
        }
        int start = 0;
        size_t length = 0;
        if (mdb_find_row(s.mdb, s.entry++, &start, &length) != 0)
            damaged(s.file->path(), QStringLiteral("no se puede leer la fila %1 de la tabla %2").arg(s.rowsRead + 1).arg(name_));
        const int flags = start & rowFlagsMask;
        if (flags == rowDeleted || flags == rowMovedHere)
            continue;
        ++s.rowsRead;
        if (s.rowsRead > rowCount())
            damaged(s.file->path(), QStringLiteral("la tabla %1 tiene más filas que las que cuenta su definición (%2)")
                                        .arg(name_)
                                        .arg(rowCount()));
        start &= rowOffsetMask;
        if (flags == rowMovedAway)
            s.findMovedRow(start, length, s.rowsRead, &start, &length);
        // Each field with its null bit, which tells a text without value
        // from the empty text.
        if (mdb_crack_row(s.table, start, length, s.fields.data()) < 0)
            damaged(s.file->path(), QStringLiteral("no se puede leer la fila %1 de la tabla %2").arg(s.rowsRead).arg(name_));
        return true;
    }
    if (s.rowsRead != rowCount())
        damaged(s.file->path(), QStringLiteral("la tabla %1 debería tener %2, pero solo se pueden leer %3")
                                    .arg(name_, rowsText(rowCount()))
                                    .arg(s.rowsRead));
    return false;
}

RawField AccessTable::field(int column)
{
    State &s = *state_;
    const MdbField &f = s.fields[size_t(column)];
    RawField raw;
    raw.type = columns_.at(column).type;
    raw.null = f.is_null;
    if (raw.null || raw.type == JetBoolean)
        return raw;
    if (raw.type == JetMemo || raw.type == JetOle) {
        raw.bytes = s.longValue(column, f);
    } else if (raw.type == JetNumeric) {
        MdbColumn *col = s.column(column);
        char *digits = mdb_numeric_to_string(s.mdb, f.start, col->col_scale, col->col_prec);
        s.longData[size_t(column)] = QByteArray(digits);
        g_free(digits);
        raw.bytes = s.longData[size_t(column)];
    } else {
        raw.bytes = QByteArrayView(static_cast<const char *>(f.value), f.siz);
    }
    return raw;
}

} // namespace jet
