// The employee import over a large register: 1001 lines of "importar.txt"
// into a register of 100,000 employees (companies of equal size), half of the
// lines new employees of the employees window's company, half employees
// already stored under any company. After every line the employees window's
// list (its company's employees by name) is queried again, as the import
// does. Beside it, the same look-ups and writes with SQLite alone: one
// statement each, autocommit, synchronous=FULL, no list.
//
// Arguments: delete, the register's journal mode (1: journal_mode=DELETE, as
// the program runs every register; the label shows the mode measured); list, whether the list is queried after every line (2: with
// SQLite alone, on a connection that maps the file into memory); grouped,
// how the stored employees lie in the file: 0 the companies interleaved
// (each company's employees on as many pages as it has employees, the
// worst case for the list), 1 each company's employees entered together;
// size, the employees of each company (the list starts with that many and
// grows by the 500 new employees of the file).
#include "core/DataSource.h"
#include "core/RegisterDatabase.h"
#include "import/ImportLines.h"
#include "import/Importar.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <stdexcept>

namespace {

constexpr int empleados = 100000;
constexpr int lineasDelArchivo = 1001;
const QString cuitDeEm = QStringLiteral("30700000042");  // company 42

QString cuitDe(int empresa)
{
    return QStringLiteral("307%1").arg(empresa, 8, 10, QLatin1Char('0'));
}

QString cuilDe(int n)
{
    return QStringLiteral("20%1").arg(n, 9, 10, QLatin1Char('0'));
}

void ejecutar(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string texto = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(texto);
    }
}

std::string modoDeDiario(const QString &archivo)
{
    sqlite3 *db = nullptr;
    sqlite3_open(archivo.toUtf8().constData(), &db);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr);
    std::string modo = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char *>(sqlite3_column_text(st, 0)) : "?";
    sqlite3_finalize(st);
    sqlite3_close(db);
    return modo;
}

// A data folder with the register of 100,000 employees and "importar.txt";
// the register is kept as a pristine copy that every run starts from.
class Escenario
{
public:
    Escenario(bool diarioDelete, bool agrupado, int porEmpresa)
    {
        const int empresas = empleados / porEmpresa;
        original = dir.filePath(QStringLiteral("original.mdb"));
        createRegisterDatabase(original);
        sqlite3 *db = nullptr;
        sqlite3_open(original.toUtf8().constData(), &db);
        if (diarioDelete)
            ejecutar(db, "PRAGMA journal_mode=DELETE");
        ejecutar(db, "BEGIN");
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO Empleados (cuil, cuit, empresa, apellidoynombre, categoria, sueldo, acuerdos,"
                           " aporte2, aporte25, total, fechaalta, fechabaja, afiliado)"
                           " VALUES (?, ?, ?, ?, 'Operario', 1000, 0, 20, 25, 45, '01-01-2015', '', 1)",
                           -1, &st, nullptr);
        for (int n = 0; n < empleados; ++n) {
            const int suya = agrupado ? n / porEmpresa : n % empresas;
            const QByteArray cuil = cuilDe(n).toUtf8(), cuit = cuitDe(suya).toUtf8();
            const QByteArray empresa = QStringLiteral("Empresa %1").arg(suya).toUtf8();
            const QByteArray nombre = QStringLiteral("APELLIDO %1 NOMBRE").arg((n * 7919) % 100000).toUtf8();
            sqlite3_bind_text(st, 1, cuil.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, cuit.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, empresa.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 4, nombre.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        ejecutar(db, "COMMIT");
        sqlite3_close(db);
        modo = modoDeDiario(original);

        // Even lines: new employees; odd lines: stored employees of every company.
        QByteArray texto;
        for (int i = 0; i < lineasDelArchivo; ++i) {
            const QString cuil = i % 2 == 0 ? cuilDe(empleados + i) : cuilDe((i * 97) % empleados);
            texto += QStringLiteral("%1;NUEVO %2;Administrativo;1250.50;25.01;31.26;100;01-03-2017;56.27;;1\r\n")
                         .arg(cuil)
                         .arg(i)
                         .toUtf8();
        }
        QFile archivo(dir.filePath(QStringLiteral("importar.txt")));
        archivo.open(QIODevice::WriteOnly);
        archivo.write(texto);
    }

    // A fresh copy of the register for one run.
    QString copiaNueva()
    {
        const QString copia = registerDatabasePath(dir.path());
        QFile::remove(copia);
        QFile::remove(copia + QStringLiteral("-wal"));
        QFile::remove(copia + QStringLiteral("-shm"));
        QFile::copy(original, copia);
        return copia;
    }

    QTemporaryDir dir;
    QString original;
    std::string modo;
};

// Message boxes that never wait for a user: an error fails the run.
class SinCuadros final : public Dialogs
{
public:
    void information(QWidget *, const QString &texto) override { ultimo = texto; }
    void error(QWidget *, const QString &texto) override { ultimo = texto; }
    bool confirm(QWidget *, const QString &texto) override
    {
        ultimo = texto;
        return false;
    }
    QString ultimo;
};

Escenario &escenario(const benchmark::State &state)
{
    static std::map<std::tuple<int64_t, int64_t, int64_t>, std::unique_ptr<Escenario>> escenarios;
    auto &e = escenarios[{state.range(0), state.range(2), state.range(3)}];
    if (!e)
        e = std::make_unique<Escenario>(state.range(0) == 1, state.range(2) == 1, int(state.range(3)));
    return *e;
}

std::string etiqueta(const benchmark::State &state, const Escenario &e)
{
    static const char *const listas[] = {", no list", ", list refreshed", ", list refreshed (mmap)"};
    return "journal_mode=" + e.modo + listas[state.range(1)]
           + (state.range(2) == 1 ? ", grouped" : ", interleaved") + ", " + std::to_string(state.range(3))
           + " per company";
}

void BM_importar(benchmark::State &state)
{
    Escenario &e = escenario(state);
    const bool conLista = state.range(1) == 1;
    SinCuadros cuadros;
    setDialogs(&cuadros);
    for (auto _ : state) {
        state.PauseTiming();
        const QString base = e.copiaNueva();
        DataSource listaDeEm;
        listaDeEm.bind(base);
        listaDeEm.setRecordSource(QStringLiteral("Empleados"), QStringLiteral("cuit = ?"), {cuitDeEm},
                                  QStringLiteral("apellidoynombre"));
        listaDeEm.refresh();
        int refrescos = 0;
        auto ventana = std::make_unique<Importar>(
            base, cuitDeEm, QStringLiteral("Empresa 42"),
            [&] {
                ++refrescos;
                if (conLista)
                    listaDeEm.refresh();
            },
            nullptr, e.dir.path());
        state.ResumeTiming();

        ventana->importar();

        state.PauseTiming();
        if (refrescos != lineasDelArchivo || !cuadros.ultimo.isEmpty())
            state.SkipWithError(("the import did not write every line: " + cuadros.ultimo.toStdString()).c_str());
        ventana.reset();
        state.ResumeTiming();
    }
    setDialogs(nullptr);
    state.SetLabel(etiqueta(state, e));
    state.SetItemsProcessed(state.iterations() * lineasDelArchivo);
}

// Runs the list query of the employees window and reads every value as the
// type it is stored with.
void leerLista(sqlite3_stmt *lista, benchmark::State &state)
{
    int filas = 0;
    while (sqlite3_step(lista) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(lista); ++c) {
            switch (sqlite3_column_type(lista, c)) {
            case SQLITE_INTEGER:
                benchmark::DoNotOptimize(sqlite3_column_int64(lista, c));
                break;
            case SQLITE_FLOAT:
                benchmark::DoNotOptimize(sqlite3_column_double(lista, c));
                break;
            default:
                benchmark::DoNotOptimize(sqlite3_column_text(lista, c));
                benchmark::DoNotOptimize(sqlite3_column_bytes(lista, c));
            }
        }
        ++filas;
    }
    sqlite3_reset(lista);
    if (filas < state.range(3))
        state.SkipWithError("the list lost employees");
}

// The same look-up and write of each line with SQLite alone; with list, the
// list query on a connection of its own after every line.
void BM_sqliteSolo(benchmark::State &state)
{
    Escenario &e = escenario(state);
    const PlanImportacion plan = planificarImportacion(
        leerArchivoImportacion(e.dir.filePath(QStringLiteral("importar.txt"))).lineas);
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray base = e.copiaNueva().toUtf8();
        state.ResumeTiming();

        sqlite3 *db = nullptr;
        sqlite3_open(base.constData(), &db);
        sqlite3_busy_timeout(db, 5000);
        ejecutar(db, "PRAGMA synchronous=FULL");
        sqlite3_stmt *buscar = nullptr, *agregar = nullptr, *cambiar = nullptr;
        sqlite3_prepare_v2(db, "SELECT rowid FROM Empleados WHERE cuil = ? ORDER BY rowid LIMIT 1", -1, &buscar,
                           nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO Empleados (cuil, cuit, empresa, apellidoynombre, categoria, sueldo, aporte2,"
                           " aporte25, acuerdos, fechaalta, total, fechabaja, afiliado)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &agregar, nullptr);
        sqlite3_prepare_v2(db,
                           "UPDATE Empleados SET categoria = ?, sueldo = ?, aporte2 = ?, aporte25 = ?, acuerdos = ?,"
                           " fechaalta = ?, total = ?, fechabaja = ?, afiliado = ? WHERE rowid = ?",
                           -1, &cambiar, nullptr);
        const QByteArray cuit = cuitDeEm.toUtf8(), empresa = QByteArrayLiteral("Empresa 42");
        sqlite3 *em = nullptr;
        sqlite3_stmt *lista = nullptr;
        if (state.range(1) > 0) {
            sqlite3_open(base.constData(), &em);
            sqlite3_busy_timeout(em, 5000);
            if (state.range(1) == 2)
                ejecutar(em, "PRAGMA mmap_size=268435456");
            sqlite3_prepare_v2(em,
                               "SELECT rowid, cuil, cuit, empresa, apellidoynombre, categoria, sueldo, acuerdos,"
                               " aporte2, aporte25, total, fechaalta, fechabaja, afiliado FROM Empleados"
                               " WHERE cuit = ? ORDER BY apellidoynombre",
                               -1, &lista, nullptr);
            sqlite3_bind_text(lista, 1, cuit.constData(), -1, SQLITE_STATIC);
        }
        for (const PlanImportacion::Linea &linea : plan.lineas) {
            const EmpleadoImportado &x = linea.empleado;
            const QByteArray cuil = x.cuil.toUtf8(), nombre = x.apellidoynombre.toUtf8(),
                             categoria = x.categoria.toUtf8(), alta = x.fechaalta.toUtf8(),
                             baja = x.fechabaja.toUtf8();
            sqlite3_bind_text(buscar, 1, cuil.constData(), -1, SQLITE_STATIC);
            const bool existe = sqlite3_step(buscar) == SQLITE_ROW;
            const sqlite3_int64 rowid = existe ? sqlite3_column_int64(buscar, 0) : 0;
            sqlite3_reset(buscar);
            sqlite3_stmt *st = existe ? cambiar : agregar;
            int p = 1;
            if (!existe) {
                sqlite3_bind_text(st, p++, cuil.constData(), -1, SQLITE_STATIC);
                sqlite3_bind_text(st, p++, cuit.constData(), -1, SQLITE_STATIC);
                sqlite3_bind_text(st, p++, empresa.constData(), -1, SQLITE_STATIC);
                sqlite3_bind_text(st, p++, nombre.constData(), -1, SQLITE_STATIC);
            }
            sqlite3_bind_text(st, p++, categoria.constData(), -1, SQLITE_STATIC);
            for (double v : {x.sueldo, x.aporte2, x.aporte25, x.acuerdos})
                sqlite3_bind_double(st, p++, v);
            sqlite3_bind_text(st, p++, alta.constData(), -1, SQLITE_STATIC);
            sqlite3_bind_double(st, p++, x.total);
            sqlite3_bind_text(st, p++, baja.constData(), -1, SQLITE_STATIC);
            sqlite3_bind_double(st, p++, x.afiliado);
            if (existe)
                sqlite3_bind_int64(st, p++, rowid);
            if (sqlite3_step(st) != SQLITE_DONE)
                state.SkipWithError(sqlite3_errmsg(db));
            sqlite3_reset(st);
            if (lista)
                leerLista(lista, state);
        }
        sqlite3_finalize(lista);
        sqlite3_close(em);
        sqlite3_finalize(buscar);
        sqlite3_finalize(agregar);
        sqlite3_finalize(cambiar);
        sqlite3_close(db);
    }
    state.SetLabel(etiqueta(state, e));
    state.SetItemsProcessed(state.iterations() * lineasDelArchivo);
}

} // namespace

BENCHMARK(BM_importar)
    ->ArgNames({"delete", "list", "grouped", "size"})
    ->ArgsProduct({{1}, {1}, {0, 1}, {1000}})
    ->ArgsProduct({{1}, {1}, {1}, {100}})
    ->ArgsProduct({{1}, {0}, {1}, {1000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_sqliteSolo)
    ->ArgNames({"delete", "list", "grouped", "size"})
    ->ArgsProduct({{1}, {0}, {1}, {1000}})
    ->ArgsProduct({{1}, {1}, {1}, {1000, 100}})
    ->Args({1, 1, 0, 1000})
    ->Args({1, 2, 1, 1000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

