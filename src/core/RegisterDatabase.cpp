#include "core/RegisterDatabase.h"

#include "core/DataSource.h"
#include "core/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <tuple>

const char *const empresasColumns[6] = {"cuit", "empresa", "datosextras", "direccion", "ciudad", "numero"};
const char *const empleadosColumns[13] = {"cuil", "cuit", "empresa", "apellidoynombre", "categoria",
                                          "sueldo", "acuerdos", "aporte2", "aporte25", "total",
                                          "fechaalta", "fechabaja", "afiliado"};

namespace {

// Amount columns refuse what is not a number, as the original engine did.
const char *const schema[] = {
    "CREATE TABLE Empresas ("
    " cuit TEXT, empresa TEXT, datosextras TEXT, direccion TEXT, ciudad TEXT, numero TEXT)",
    "CREATE TABLE Empleados ("
    " cuil TEXT, cuit TEXT, empresa TEXT, apellidoynombre TEXT, categoria TEXT,"
    " sueldo REAL CHECK (typeof(sueldo) IN ('real','integer','null')),"
    " acuerdos REAL CHECK (typeof(acuerdos) IN ('real','integer','null')),"
    " aporte2 REAL CHECK (typeof(aporte2) IN ('real','integer','null')),"
    " aporte25 REAL CHECK (typeof(aporte25) IN ('real','integer','null')),"
    " total REAL CHECK (typeof(total) IN ('real','integer','null')),"
    " fechaalta TEXT, fechabaja TEXT,"
    " afiliado INTEGER CHECK (typeof(afiliado) IN ('real','integer','null')))",
    // The list queries and the look-ups by CUIT and CUIL.
    "CREATE INDEX EmpresasCuit ON Empresas (cuit)",
    "CREATE INDEX EmpresasEmpresa ON Empresas (empresa)",
    "CREATE INDEX EmpleadosCuitNombre ON Empleados (cuit, apellidoynombre)",
    "CREATE INDEX EmpleadosCuil ON Empleados (cuil)",
};

// A connection that is closed and removed when the scope ends.
class ScopedConnection
{
public:
    explicit ScopedConnection(const QString &file)
        : name(QStringLiteral("register-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
    }
    ~ScopedConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    QSqlDatabase database() const { return QSqlDatabase::database(name, false); }

private:
    QString name;
};

} // namespace

QString registerDatabasePath(const QString &folder)
{
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path + QStringLiteral("boleta.mdb");
}

void createRegisterDatabase(const QString &file)
{
    if (QFileInfo::exists(file))
        throw DatabaseError(QStringLiteral("No se creó la base de datos %1: el archivo ya existe.").arg(quotedPath(file)));
    bool ok = true;
    QString reason;
    {
        ScopedConnection connection(file);
        QSqlDatabase db = connection.database();
        if (!db.open()) {
            ok = false;
            reason = db.lastError().text();
        } else {
            QSqlQuery query(db);
            ok = query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && db.transaction();
            for (const char *statement : schema) {
                if (!ok)
                    break;
                ok = query.exec(QString::fromLatin1(statement));
            }
            if (ok)
                ok = db.commit();
            if (!ok)
                reason = query.lastError().text().isEmpty() ? db.lastError().text() : query.lastError().text();
        }
    }
    if (!ok) {
        QFile::remove(file);
        QFile::remove(file + QStringLiteral("-wal"));
        QFile::remove(file + QStringLiteral("-shm"));
        throw DatabaseError(QStringLiteral("No se pudo crear la base de datos %1: %2").arg(quotedPath(file), reason));
    }
}

void checkRegisterDatabase(const QString &file)
{
    const QString name = quotedPath(file);
    QFileInfo info(file);
    if (!info.exists())
        throw DatabaseError(QStringLiteral("No se encuentra la base de datos %1.").arg(name));
    if (!info.isFile())
        throw DatabaseError(QStringLiteral("La base de datos %1 no es un archivo.").arg(name));
    QFile raw(file);
    if (!raw.open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("No se puede leer la base de datos %1: %2").arg(name, raw.errorString()));
    const QByteArray header = raw.read(32);
    raw.close();
    if (!header.startsWith(QByteArrayLiteral("SQLite format 3\0"))) {
        const QByteArray signature = header.mid(4, 15);
        if (signature == "Standard Jet DB" || signature == "Standard ACE DB")
            throw DatabaseError(QStringLiteral("El archivo %1 es una base de datos de Access. Quelmarin usa "
                                               "una base de datos de registro propia; cree una nueva con "
                                               "quelmarin-nuevabase.").arg(name));
        throw DatabaseError(QStringLiteral("El archivo %1 no es una base de datos de Quelmarin.").arg(name));
    }

    QStringList missing;
    QString failure;
    {
        ScopedConnection connection(file);
        QSqlDatabase db = connection.database();
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            failure = db.lastError().text();
        for (const auto &[table, columns, count] :
             {std::tuple{QStringLiteral("Empresas"), empresasColumns, 6},
              std::tuple{QStringLiteral("Empleados"), empleadosColumns, 13}}) {
            if (!failure.isEmpty())
                break;
            // Table and column names are matched without regard to case.
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT lower(p.name) FROM sqlite_master m, pragma_table_info(m.name) p "
                                         "WHERE m.type = 'table' AND lower(m.name) = lower(?)"));
            query.addBindValue(table);
            if (!query.exec()) {
                failure = query.lastError().text();
                break;
            }
            QStringList present;
            while (query.next())
                present << query.value(0).toString();
            if (present.isEmpty()) {
                missing << QStringLiteral("la tabla %1").arg(table);
                continue;
            }
            for (int i = 0; i < count; ++i)
                if (!present.contains(QString::fromLatin1(columns[i])))
                    missing << QStringLiteral("la columna %1 de la tabla %2").arg(QString::fromLatin1(columns[i]), table);
        }
    }
    if (!failure.isEmpty())
        throw DatabaseError(QStringLiteral("No se puede abrir la base de datos %1: %2").arg(name, failure));
    if (!missing.isEmpty())
        throw DatabaseError(QStringLiteral("La base de datos %1 no es una base de datos de Quelmarin: falta %2.")
                                .arg(name, missing.join(QStringLiteral(", "))));
}
