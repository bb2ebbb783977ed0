// The employee import over a large register: 1001 lines of "importar.txt"
// into a register of 100,000 employees (companies of equal size), half of the
// lines new employees of the employees window's company, half employees
// already stored under any company. The import runs as the user runs it:
// the click on Image7 of the employees window (its list in its real order,
// its grid attached) opens the import window, whose button imports every
// line, reading the window's list again after each one; when the import
// window closes the employees window is active again.
//
// Beside it SQLite alone on one connection opened as the program opens its
// own: for each line the same look-up by CUIL and the same write, each line
// its own durable transaction; at the end the list's query (the rowids of
// the company's employees in the list's order) and the totals, which is
// what the user sees once the import window closes. No events are handled
// while the lines are imported, so no list read in between is ever seen.
//
// Arguments: grouped, how the stored employees lie in the file: 0 the
// companies interleaved (each company's employees on as many pages as it
// has employees, the worst case for the list), 1 each company's employees
// entered together; size, the employees of each company (the list starts
// with that many and grows by the 500 new employees of the file).
#include "core/DataSource.h"
#include "core/RegisterDatabase.h"
#include "core/SharedValues.h"
#include "employees/Em.h"
#include "import/ImportLines.h"
#include "import/Importar.h"
#include "platform/Dialogs.h"
#include "platform/PictureButton.h"
#include "support/BenchRegister.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <stdexcept>

namespace {

constexpr int empleados = 100000;
constexpr int lineasDelArchivo = 1001;
const QString cuitDeEm = QStringLiteral("30700000042");  // company 42
const QString empresaDeEm = QStringLiteral("Empresa 42");

QString cuitDe(int empresa)
{
    return QStringLiteral("307%1").arg(empresa, 8, 10, QLatin1Char('0'));
}

QString cuilDe(int n)
{
    return QStringLiteral("20%1").arg(n, 9, 10, QLatin1Char('0'));
}

// A data folder with the register of 100,000 employees and "importar.txt";
// the register is kept as a pristine copy that every run starts from.
class Escenario
{
public:
    Escenario(bool agrupado, int porEmpresa)
    {
        const int empresas = empleados / porEmpresa;
        original = dir.filePath(QStringLiteral("original.mdb"));
        createRegisterDatabase(original);
        addBenchEmployees(original, empleados, [&](int n) {
            const int suya = agrupado ? n / porEmpresa : n % empresas;
            return BenchCompany{cuitDe(suya), QStringLiteral("Empresa %1").arg(suya)};
        }, empleados);

        // Even lines: new employees; odd lines: stored employees of every company.
        QByteArray texto;
        for (int i = 0; i < lineasDelArchivo; ++i) {
            const QString cuil = i % 2 == 0 ? cuilDe(empleados + i) : QStringLiteral("27%1").arg((i * 97) % empleados, 9, 10, QLatin1Char('0'));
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
        QFile::copy(original, copia);
        return copia;
    }

    QTemporaryDir dir;
    QString original;
};

// Message boxes that never wait for a user: any box fails the run.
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
    static std::map<std::pair<int64_t, int64_t>, std::unique_ptr<Escenario>> escenarios;
    auto &e = escenarios[{state.range(0), state.range(1)}];
    if (!e)
        e = std::make_unique<Escenario>(state.range(0) == 1, int(state.range(1)));
    return *e;
}

// The program: the click on Image7 of the employees window; the import
// window's button is pressed as soon as the window shows, and the window is
// closed when the import ends. Returns how many times the list was read.
int importarDesdeLaVentana(Em &em)
{
    int lecturas = 0;
    QObject::connect(em.Data1, &DataSource::setChanged, [&lecturas] { ++lecturas; });
    QTimer::singleShot(0, [&em] {
        auto *ventana = em.findChild<Importar *>();
        if (!ventana)
            return;
        ventana->importar();
        ventana->accept();
    });
    emit em.findChild<PictureButton *>(QStringLiteral("Image7"))->clicked();
    QObject::disconnect(em.Data1, &DataSource::setChanged, nullptr, nullptr);
    return lecturas;
}

// SQLite alone: the same look-up and write of each line, on one connection;
// at the end the list and the totals.
class SoloSqlite
{
public:
    SoloSqlite(const QString &base, const PlanImportacion &plan) : plan(plan)
    {
        db = openLikeTheProgram(base);
        preparar("SELECT rowid FROM Empleados WHERE cuil = ? ORDER BY rowid LIMIT 1", &buscar);
        preparar("INSERT INTO Empleados (cuil, cuit, empresa, apellidoynombre, categoria, sueldo, aporte2,"
                 " aporte25, acuerdos, fechaalta, total, fechabaja, afiliado)"
                 " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 &agregar);
        preparar("UPDATE Empleados SET categoria = ?, sueldo = ?, aporte2 = ?, aporte25 = ?, acuerdos = ?,"
                 " fechaalta = ?, total = ?, fechabaja = ?, afiliado = ? WHERE rowid = ?",
                 &cambiar);
        preparar("SELECT rowid FROM Empleados WHERE cuit = ? ORDER BY apellidoynombre COLLATE espanol, rowid",
                 &lista);
        sqlite3_bind_text(lista, 1, cuit.constData(), -1, SQLITE_STATIC);
        totales = std::make_unique<LeanTotalsQuery>(db, cuitDeEm, false);
    }
    ~SoloSqlite()
    {
        totales.reset();
        for (sqlite3_stmt *st : {buscar, agregar, cambiar, lista})
            sqlite3_finalize(st);
        sqlite3_close(db);
    }

    // Returns the length of the last list read.
    int importar()
    {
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
                return -1;
            sqlite3_reset(st);
        }
        const int filas = leerLista();
        benchmark::DoNotOptimize(totales->run());
        return filas;
    }

private:
    void preparar(const char *sql, sqlite3_stmt **st)
    {
        if (sqlite3_prepare_v2(db, sql, -1, st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    int leerLista()
    {
        int filas = 0;
        while (sqlite3_step(lista) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(lista, 0));
            ++filas;
        }
        sqlite3_reset(lista);
        return filas;
    }

    const PlanImportacion &plan;
    const QByteArray cuit = cuitDeEm.toUtf8(), empresa = empresaDeEm.toUtf8();
    sqlite3 *db = nullptr;
    sqlite3_stmt *buscar = nullptr, *agregar = nullptr, *cambiar = nullptr, *lista = nullptr;
    std::unique_ptr<LeanTotalsQuery> totales;
};

void BM_import(benchmark::State &state)
{
    Escenario &e = escenario(state);
    const PlanImportacion plan = planificarImportacion(
        leerArchivoImportacion(e.dir.filePath(QStringLiteral("importar.txt"))).lineas);
    SinCuadros cuadros;
    setDialogs(&cuadros);
    carpetadatos = e.dir.path();
    carpetaprograma = e.dir.path();
    int listados = 0;
    // One import of each on a fresh copy of the register; false, after
    // telling the benchmark, when either went wrong.
    const auto programa = [&](const std::function<void(const std::function<void()> &)> &medir) {
        e.copiaNueva();
        auto em = std::make_unique<Em>(cuitDeEm, empresaDeEm);
        em->show();
        QCoreApplication::processEvents();
        em->recargarLista();
        int lecturas = 0;
        medir([&] { lecturas = importarDesdeLaVentana(*em); });
        listados = em->Data1->recordCount();
        em.reset();
        if (lecturas < lineasDelArchivo || !cuadros.ultimo.isEmpty()) {
            state.SkipWithError(("the import did not write every line: " + cuadros.ultimo.toStdString()).c_str());
            return false;
        }
        return true;
    };
    const auto soloSqlite = [&](const std::function<void(const std::function<void()> &)> &medir) {
        SoloSqlite solo(e.copiaNueva(), plan);
        int filas = 0;
        medir([&] { filas = solo.importar(); });
        if (filas != listados) {
            state.SkipWithError("the baseline listed other employees");
            return false;
        }
        return true;
    };
    const auto sinMedir = [](const std::function<void()> &accion) { accion(); };
    // Whichever runs first in a process pays for the heap the process grows
    // to (page faults that the second then finds done): both run once
    // untimed, and the timed runs take turns at going first.
    if (!programa(sinMedir) || !soloSqlite(sinMedir))
        return;
    {
        SideBySide side(state);
        bool programaPrimero = true;
        for (auto _ : state) {
            const auto medirPrograma = [&](const std::function<void()> &a) { side.program(a); };
            const auto medirSolo = [&](const std::function<void()> &a) { side.baseline(a); };
            const bool bien = programaPrimero ? programa(medirPrograma) && soloSqlite(medirSolo)
                                              : soloSqlite(medirSolo) && programa(medirPrograma);
            if (!bien)
                break;
            programaPrimero = !programaPrimero;
        }
    }
    setDialogs(nullptr);
    state.counters["listed"] = listados;
    state.SetLabel(std::string(state.range(0) == 1 ? "grouped" : "interleaved") + ", "
                   + std::to_string(state.range(1)) + " per company");
}

} // namespace

BENCHMARK(BM_import)
    ->ArgNames({"grouped", "size"})
    ->Args({1, 1000})
    ->Args({0, 1000})
    ->Args({1, 100})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4);
