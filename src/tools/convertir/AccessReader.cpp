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

namespace jet {

namespace {

// The flags that a row's offset carries in its top bits.
constexpr int rowOffsetMask = 0x1fff;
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
    checkPages(info.size() / mdb->fmt->pg_size);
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
    QByteArray page;                  // where libmdb copies a memo's pieces
    std::vector<QByteArray> longData;  // per column: the current row's memo or decimal
    qint64 rowsRead = 0;

    ~State()
    {
        if (table)
            mdb_free_tabledef(table);
    }

    MdbColumn *column(int index) const
    {
        return static_cast<MdbColumn *>(g_ptr_array_index(table->columns, index));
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
        col->bind_ptr = page.data();
        size_t piece = mdb_ole_read(mdb, col, header, size_t(page.size()));
        out.append(page.constData(), qsizetype(piece));
        while (out.size() <= length && (piece = mdb_ole_read_next(mdb, col, header)) > 0)
            out.append(page.constData(), qsizetype(piece));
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
    if (found.isEmpty())
        throw AccessError(QStringLiteral("el archivo de Access %1 no tiene la tabla %2.").arg(quotedPath(file.path()), name));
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
    s.fields.resize(std::max<size_t>(s.table->num_cols, 1));
    s.longData.resize(s.table->num_cols);
    s.page.resize(s.mdb->fmt->pg_size);
    mdb_rewind_table(s.table);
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

bool AccessTable::next()
{
    State &s = *state_;
    if (!mdb_fetch_row(s.table)) {
        if (s.rowsRead != rowCount())
            damaged(s.file->path(), QStringLiteral("la tabla %1 debería tener %2, pero solo se pueden leer %3")
                                        .arg(name_, rowsText(rowCount()))
                                        .arg(s.rowsRead));
        return false;
    }
    ++s.rowsRead;
    if (s.rowsRead > rowCount())
        damaged(s.file->path(), QStringLiteral("la tabla %1 tiene más filas que las que cuenta su definición (%2)")
                                    .arg(name_)
                                    .arg(rowCount()));
    // libmdb's own reading of the row gives no null mask; cracking the row
    // again gives each field's null bit, which tells a text without value
    // from the empty text.
    int start = 0;
    size_t length = 0;
    if (mdb_find_row(s.mdb, int(s.table->cur_row) - 1, &start, &length) != 0 ||
        mdb_crack_row(s.table, start & rowOffsetMask, length, s.fields.data()) < 0)
        damaged(s.file->path(), QStringLiteral("no se puede leer la fila %1 de la tabla %2").arg(s.rowsRead).arg(name_));
    return true;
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
