// The sworn statement: its layout filled from the employees window's values,
// its rows from its own query of the register, written to PDF (text read
// back with poppler) and to 300 dpi page images (bar codes read back with
// ZXing), and its issue: checks, refusals, stamp, preview.
#include "documents/DeclaracionJurada.h"
#include "platform/NumLetra.h"
#include "core/DocumentSettings.h"
#include "documents/DocumentChecks.h"
#include "platform/Report.h"
#include "platform/ReportPreview.h"
#include "support/PageImages.h"
#include "support/RegisterFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

const QString cuit = QStringLiteral("30712345678");
const QString otraEmpresa = QStringLiteral("30999999995");
const QString code40 = QStringLiteral("0000320001234530712345678032024000123456");
const QString code52 = QStringLiteral("3071234567803202400001234500000678900000246800001357");
const QString code12 = QStringLiteral("001200050007");
// 3 April 2024 at 09:07:55: the period 03-2024 is the month just ended.
const QDateTime momento(QDate(2024, 4, 3), QTime(9, 7, 55));

// One employee as stored, its amounts in cents.
struct Empleado
{
    QString nombre, cuil, alta, baja;
    qint64 sueldo, acuerdos, aporte2, aporte25;
    qint64 total() const { return aporte2 + aporte25; }
};

// What a date column prints: a date as dd/mm/yy, anything else as typed.
struct Fecha
{
    QString tipeada, impresa;
};
const Fecha fechas[] = {
    {QStringLiteral("05-03-2017"), QStringLiteral("05/03/17")},
    {QStringLiteral("2019-11-30"), QStringLiteral("30/11/19")},
    {QStringLiteral("1/2/2020"), QStringLiteral("01/02/20")},
    {QStringLiteral("sin fecha"), QStringLiteral("sin fecha")},
    {QStringLiteral("31-02-2017"), QStringLiteral("31-02-2017")},  // no such day
};

// count employees of the company, stored in a shuffled order; every fourth
// one has left.
QVector<Empleado> empleados(int count)
{
    QVector<Empleado> lista;
    for (int i = 0; i < count; ++i) {
        Empleado e;
        e.nombre = QStringLiteral("APELLIDO%1 NOMBRE").arg(i + 1, 4, 10, QLatin1Char('0'));
        e.cuil = QStringLiteral("20%1").arg(10000000 + i * 37, 8, 10, QLatin1Char('0')) + QString::number(i % 10);
        e.alta = fechas[i % 5].tipeada;
        e.baja = i % 4 == 3 ? QStringLiteral("10-02-2024") : QString();
        e.sueldo = 100000 + (i * 7919LL) % 8000000;  // 1,000.00 to 80,999.99
        e.acuerdos = i % 3 == 0 ? 0 : (i * 131LL) % 50000;
        e.aporte2 = std::llround((e.sueldo + e.acuerdos) * 0.02);
        e.aporte25 = i % 2 == 0 ? std::llround((e.sueldo + e.acuerdos) * 0.025) : 0;
        lista.append(e);
    }
    return lista;
}

QString montoConFormato(qint64 centavos)
{
    return formatReportValue(double(centavos) / 100.0, QStringLiteral("#,##0.00"));
}

// The cents of a printed amount: "1,234.5", "1234.56", "12" (no more than
// two decimals).
qint64 centavos(QString text)
{
    text.remove(u',');
    static const QRegularExpression amount(QStringLiteral("^-?\\d+(\\.\\d{1,2})?$"));
    EXPECT_TRUE(amount.match(text).hasMatch()) << qPrintable(text);
    return std::llround(text.toDouble() * 100.0);
}

class DeclaracionTest : public ::testing::Test
{
protected:
    LocaleScope locale{QLocale(QLocale::English, QLocale::UnitedStates)};
    RegisterFixture registro;
    QTemporaryDir dir;
    const QString cuenta = QStringLiteral("0320-0099887");

    void SetUp() override
    {
        DocumentSettings::useFileForTests(dir.filePath(QStringLiteral("quelmarin.ini")));
        ASSERT_TRUE(DocumentSettings().setCuentacorriente(cuenta));
        // The company as datos() names it.
        registro.addCompany({cuit, QStringLiteral("EMPRESA DE PRUEBA S.A."), QStringLiteral("Detalle de la empresa"),
                             QStringLiteral("Av. Siempreviva 742"), QStringLiteral("555-1234 * Valdoria"),
                             QStringLiteral("4711")});
    }
    void TearDown() override { DocumentSettings::useFileForTests(QString()); }

    // Stores the employees (shuffled) and one employee of another company.
    void guardar(const QVector<Empleado> &lista, const QString &cuitGuardado = cuit)
    {
        QVector<Empleado> mezcla = lista;
        std::shuffle(mezcla.begin(), mezcla.end(), std::mt19937(7));
        for (const Empleado &e : mezcla) {
            EmployeeRow row;
            row.cuil = e.cuil;
            row.cuit = cuitGuardado;
            row.empresa = QStringLiteral("EMPRESA DE PRUEBA");
            row.apellidoynombre = e.nombre;
            row.categoria = QStringLiteral("Cat. A");
            row.sueldo = e.sueldo / 100.0;
            row.acuerdos = e.acuerdos / 100.0;
            row.aporte2 = e.aporte2 / 100.0;
            row.aporte25 = e.aporte25 / 100.0;
            row.total = e.total() / 100.0;
            row.fechaalta = e.alta;
            row.fechabaja = e.baja.isEmpty() ? QStringLiteral("") : e.baja;
            row.afiliado = e.aporte25 > 0 ? 1 : 0;
            registro.addEmployee(row);
        }
        registro.addEmployee(QStringLiteral("20111111112"), otraEmpresa, QStringLiteral("AAA DE OTRA EMPRESA"));
    }

    DatosDocumento datos(int registros) const
    {
        DatosDocumento d;
        d.cuit = cuit;
        d.empresa = QStringLiteral("EMPRESA DE PRUEBA S.A.");
        d.periodo = QStringLiteral("03-2024 ");
        d.vencimiento = QStringLiteral(" 15-04-2024 ");
        d.chequeBanco = QStringLiteral(" Banco Sur ");
        d.chequeNumero = QStringLiteral(" 00012345 ");
        d.registros = registros;
        d.caja.empleados = QString::number(registros);
        d.caja.sueldos = QStringLiteral("123456.78");
        d.caja.aportes2 = QStringLiteral("2469.14");
        d.caja.aportes25 = QStringLiteral("1543.21");
        d.caja.otrosConceptos = QStringLiteral("345.67");
        d.caja.afiliados = QStringLiteral("7");
        d.caja.noAfiliados = QStringLiteral("5");
        d.caja.total = QStringLiteral("4012.35");
        d.caja.bajas = QStringLiteral("3");
        d.letras = QStringLiteral("cuatro mil doce con 35/100");
        d.numeroactivo = QStringLiteral("4711");
        d.direccionactiva = QStringLiteral("Av. Siempreviva 742");
        d.ciudadactiva = QStringLiteral("Valdoria");
        d.telefonoactivo = QStringLiteral("555-1234");
        d.detalle = QStringLiteral("Detalle de la empresa");
        d.codigoboleta = code40;
        d.codigodeclaracion = code52;
        d.codigocantidades = code12;
        d.cuitCodigos = d.cuit;
        d.periodoCodigos = d.periodo;
        d.cuentaCodigos = DocumentSettings().cuentaboleta();
        d.archivoDatos = registro.databaseFile();
        return d;
    }

    std::unique_ptr<Report> llenar(const DatosDocumento &d)
    {
        QString error;
        auto report = llenarDeclaracion(d, momento, &error);
        EXPECT_TRUE(report) << qPrintable(error);
        return report;
    }

    QString pdf(Report &report, const QString &name, int *pages = nullptr)
    {
        const QString file = dir.filePath(name);
        const ReportRun run = report.writePdf(file);
        EXPECT_TRUE(run.ok()) << qPrintable(run.problems.join(u'\n'));
        if (pages)
            *pages = run.pages;
        return file;
    }
};

const QString titulo = QStringLiteral("DECLARACION JURADA DE PERSONAL Y RETENCIONES EFECTUADAS");

// The texts of one page: its rows (by name, in print order) and its footer
// sums and page number.
struct Pagina
{
    QStringList filas;        // whole lines of the rows
    QStringList sumas;        // Sueldos, O. Concep., 2%, 2.5%, Total as printed
    int numero = 0;
};

Pagina leerPagina(const QString &file, int page)
{
    Pagina p;
    const QStringList lines = pdfPageText(file, page).split(u'\n');
    static const QRegularExpression fila(QStringLiteral("^\\s*APELLIDO\\d{4} NOMBRE"));
    static const QRegularExpression numeros(QStringLiteral("[0-9][0-9,]*(\\.\\d+)?"));
    // The page number stands alone on the footer's last line.
    static const QRegularExpression numeroDePagina(QStringLiteral("^\\s*(\\d{1,4})\\s*$"));
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (fila.match(line).hasMatch())
            p.filas.append(line.trimmed());
        if (line.contains(QStringLiteral("O. Concep.")) && i + 1 < lines.size())
            for (auto it = numeros.globalMatch(lines.at(i + 1)); it.hasNext();)
                p.sumas.append(it.next().captured());
        const QRegularExpressionMatch n = numeroDePagina.match(line);
        if (n.hasMatch())
            p.numero = n.captured(1).toInt();
    }
    return p;
}

QString nombreDeFila(const QString &fila)
{
    return fila.left(QStringLiteral("APELLIDO0000 NOMBRE").size());
}

// A statement of several pages, read back from its PDF: the header on page
// 1 only, every row once and in name order with its formats, the running
// sums of each footer and the page numbers.
TEST_F(DeclaracionTest, PagesCarryTheHeaderOnceRowsInNameOrderRunningSumsAndPageNumbers)
{
    const QVector<Empleado> lista = empleados(150);
    guardar(lista);
    auto report = llenar(datos(lista.size()));
    ASSERT_TRUE(report);
    int pages = 0;
    const QString file = pdf(*report, QStringLiteral("declaracion.pdf"), &pages);
    ASSERT_GE(pages, 3);
    ASSERT_EQ(pdfPageCount(file), pages);

    int siguiente = 0;
    qint64 sueldos = 0, acuerdos = 0, aportes2 = 0, aportes25 = 0, totales = 0;
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        const QString text = pdfPageText(file, page);
        for (const QString &encabezado : {titulo, QStringLiteral("Comprobante para el Olmentra"),
                                          QStringLiteral("Categoria"), QStringLiteral("EMPRESA DE PRUEBA S.A.")})
            EXPECT_EQ(text.contains(encabezado), page == 1) << qPrintable(encabezado);
        EXPECT_EQ(report->controlBoxOnPage(QStringLiteral("StrokeScribe1"), page).isNull(), page != 1);
        EXPECT_TRUE(text.contains(QStringLiteral("CODIGO BARRA SOLO PARA USO DEL OLMENTRA DE VALDORIA")));

        const Pagina p = leerPagina(file, page);
        ASSERT_FALSE(p.filas.isEmpty());
        for (const QString &fila : p.filas) {
            ASSERT_LT(siguiente, lista.size());
            const Empleado &e = lista.at(siguiente);
            ASSERT_EQ(nombreDeFila(fila), e.nombre) << "rows out of name order";
            const QStringList esperado{e.nombre, e.cuil, QStringLiteral("Cat. A"), montoConFormato(e.sueldo),
                                       montoConFormato(e.acuerdos), montoConFormato(e.aporte2),
                                       montoConFormato(e.aporte25)};
            const QString comienzo = esperado.join(u' ');
            EXPECT_EQ(fila.simplified().left(comienzo.size()), comienzo);
            EXPECT_EQ(centavos(fila.simplified().mid(comienzo.size() + 1).section(u' ', 0, 0)), e.total());
            const Fecha &alta = fechas[siguiente % 5];
            EXPECT_TRUE(fila.simplified().endsWith(
                e.baja.isEmpty() ? alta.impresa : alta.impresa + QStringLiteral(" 10/02/24")))
                << qPrintable(fila);
            sueldos += e.sueldo;
            acuerdos += e.acuerdos;
            aportes2 += e.aporte2;
            aportes25 += e.aporte25;
            totales += e.total();
            ++siguiente;
        }
        ASSERT_EQ(p.sumas.size(), 5) << qPrintable(p.sumas.join(u'|'));
        EXPECT_EQ(p.sumas.at(0), montoConFormato(sueldos));
        EXPECT_EQ(centavos(p.sumas.at(1)), acuerdos);
        EXPECT_EQ(centavos(p.sumas.at(2)), aportes2);
        EXPECT_EQ(centavos(p.sumas.at(3)), aportes25);
        EXPECT_EQ(centavos(p.sumas.at(4)), totales);
        EXPECT_EQ(p.numero, page);
    }
    // Every employee once, leavers included; the other company's one never.
    EXPECT_EQ(siguiente, lista.size());
    for (int page = 1; page <= pages; ++page)
        EXPECT_FALSE(pdfPageText(file, page).contains(QStringLiteral("AAA DE OTRA EMPRESA")));
}

// Every bar code read back from 300 dpi page images: the slip's code on page
// 1, the statement's code and the counts on every page's footer.
TEST_F(DeclaracionTest, BarCodesReadBackFromEveryPage)
{
    guardar(empleados(150));
    auto report = llenar(datos(150));
    ASSERT_TRUE(report);
    ReportRun run;
    const QImage first = report->pageImage(1, 300, &run);
    ASSERT_TRUE(run.ok()) << qPrintable(run.problems.join(u'\n'));
    ASSERT_GE(run.pages, 3);
    for (int page = 1; page <= run.pages; ++page) {
        SCOPED_TRACE(page);
        const QImage image = page == 1 ? first : report->pageImage(page, 300);
        ASSERT_FALSE(image.isNull());
        struct Esperado
        {
            QString control, texto;
        };
        QVector<Esperado> codigos{{QStringLiteral("StrokeScribe2"), code52}, {QStringLiteral("Barcode4"), code12}};
        if (page == 1)
            codigos.append({QStringLiteral("StrokeScribe1"), code40});
        for (const Esperado &c : codigos) {
            SCOPED_TRACE(qPrintable(c.control));
            const QRectF box = report->controlBoxOnPage(c.control, page);
            ASSERT_FALSE(box.isNull());
            const DecodedBarCode leido = decodeBarCode(cropWithDarkFrame(image, box, 300));
            EXPECT_EQ(leido.text, c.texto);
            EXPECT_EQ(leido.format, QStringLiteral("ITF"));
        }
    }
}

// The slip copy prints the window's texts as they are: period, due date and
// cheque untrimmed, the CUIT trimmed, the Detalle text beside "Telefono", the
// account setting after its caption, and the stamp of the issue's moment.
TEST_F(DeclaracionTest, HeaderCaptionsAndStamp)
{
    const QString cuitConBlancos = QStringLiteral("  ") + cuit + QStringLiteral(" ");
    guardar(empleados(3), cuitConBlancos);
    DatosDocumento d = datos(3);
    d.cuit = cuitConBlancos;
    auto report = llenar(d);
    ASSERT_TRUE(report);

    const struct
    {
        const char *control;
        QString texto;
    } captions[] = {
        {"Label3", d.empresa},
        {"Label7", cuit},
        {"Label5", QStringLiteral("03-2024 ")},
        {"Label207", QStringLiteral(" 15-04-2024 ")},
        {"Label199", QStringLiteral(" Banco Sur ")},
        {"Label200", QStringLiteral(" 00012345 ")},
        {"Label113", d.numeroactivo},
        {"Label24", d.direccionactiva},
        {"Label25", d.ciudadactiva},
        {"Label107", d.caja.sueldos},
        {"Label211", d.caja.aportes2},
        {"Label212", d.caja.aportes25},
        {"Label215", d.caja.otrosConceptos},
        {"Label213", d.caja.total},
        {"Label217", d.caja.empleados},
        {"Label219", d.caja.afiliados},
        {"Label221", d.caja.noAfiliados},
        {"Label229", d.caja.bajas},
        {"Label225", d.letras},
        {"Label227", d.detalle},
        {"Label231", cuit + QStringLiteral("030420240907")},
        {"Label158", QStringLiteral("Nota de credito para la Cuenta Corriente N° ") + cuenta},
    };
    for (const auto &c : captions)
        EXPECT_EQ(report->caption(QLatin1String(c.control)), c.texto) << c.control;
    EXPECT_EQ(report->barCodeData(QStringLiteral("StrokeScribe1")), code40);
    EXPECT_EQ(report->barCodeData(QStringLiteral("StrokeScribe2")), code52);
    EXPECT_EQ(report->barCodeData(QStringLiteral("Barcode4")), code12);

    // The rows of a CUIT with blanks are those stored with it, and the page
    // shows what the captions say.
    const QString file = pdf(*report, QStringLiteral("encabezado.pdf"));
    const QString text = pdfPageText(file, 1);
    EXPECT_EQ(leerPagina(file, 1).filas.size(), 3);
    for (const QString &visto : {cuit + QStringLiteral("030420240907"), d.detalle, d.letras, cuenta})
        EXPECT_TRUE(text.contains(visto)) << qPrintable(visto);
    EXPECT_FALSE(text.contains(d.telefonoactivo));
}

// The logo: the configured picture, or our own when none is configured.
TEST_F(DeclaracionTest, TheConfiguredLogoOrOurOwn)
{
    guardar(empleados(2));
    const QString rojo = dir.filePath(QStringLiteral("logo.png"));
    QImage cuadrado(64, 64, QImage::Format_RGB32);
    cuadrado.fill(Qt::red);
    ASSERT_TRUE(cuadrado.save(rojo));
    const struct
    {
        const char *caso;
        QString logo;
        bool esRojo;
    } casos[] = {
        {"configured", rojo, true},
        {"none", QString(), false},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        ASSERT_TRUE(DocumentSettings().setLogo(c.logo));
        auto report = llenar(datos(2));
        ASSERT_TRUE(report);
        ReportRun run;
        const QImage page = report->pageImage(1, 100, &run);
        EXPECT_TRUE(run.ok()) << qPrintable(run.problems.join(u'\n'));
        const QRectF box = report->controlBoxOnPage(QStringLiteral("Image1"), 1);
        ASSERT_FALSE(box.isNull());
        const QImage logo = page.copy(QRectF(box.topLeft() * 100 / 1440, box.size() * 100 / 1440).toRect());
        int rojos = 0, oscuros = 0;
        for (int y = 0; y < logo.height(); ++y)
            for (int x = 0; x < logo.width(); ++x) {
                const QColor p = logo.pixelColor(x, y);
                rojos += p.red() > 200 && p.green() < 60 && p.blue() < 60;
                oscuros += p.lightness() < 160 && p.blue() > p.red();
            }
        EXPECT_EQ(rojos > logo.width() * logo.height() / 2, c.esRojo);
        EXPECT_EQ(oscuros > 50, !c.esRojo) << "our logo: OLM in a ring, in dark blue";
    }
}

// Refusals, in the order the issue tests them: the document checks first,
// then an empty list, then payment codes that are not valid. Each shows one
// box and nothing else happens: the list is not moved and no preview opens.
TEST_F(DeclaracionTest, RefusalsShowOneBoxAndNoPreview)
{
    guardar(empleados(5));
    const QString codigosMalos = QStringLiteral("El CUIT \"3071234567\" no tiene 11 d\u00edgitos.");
    const QString desactualizados = QStringLiteral(
        "Los códigos de barras no corresponden a los datos del documento:\r"
        "el periodo: los códigos se calcularon con \"03-2024 \" y el documento lleva \"12-2023\".\r"
        "Presione \"Recalcular\" y vuelva a emitir el documento.");
    const struct
    {
        const char *caso;
        std::function<void(DatosDocumento &)> cambio;
        ShownBox caja;
    } casos[] = {
        {"empty period, empty list", [](DatosDocumento &d) { d.periodo.clear(); d.registros = 0; },
         {ShownBox::Information, QStringLiteral("Mal introducido el parametro de division, es - o /")}},
        {"current month", [](DatosDocumento &d) { d.periodo = QStringLiteral("04-2024"); },
         {ShownBox::Information, textoperiodorechazado}},
        {"bad due date before the empty list", [](DatosDocumento &d) { d.vencimiento = QStringLiteral("32-13-2024"); d.registros = 0; },
         {ShownBox::Error, QStringLiteral("Mal ingresada la fecha de Vencimiento dd-mm-aaaa")}},
        {"empty list", [](DatosDocumento &d) { d.registros = 0; d.errorCodigos = QStringLiteral("x"); },
         {ShownBox::Information, textoSinEmpleados}},
        {"empty list before codes of another period", [](DatosDocumento &d) { d.registros = 0; d.periodo = QStringLiteral("12-2023"); },
         {ShownBox::Information, textoSinEmpleados}},
        {"period typed after the totals ran", [](DatosDocumento &d) { d.periodo = QStringLiteral("12-2023"); },
         {ShownBox::Information, desactualizados}},
        {"codes of another period before codes not valid",
         [&](DatosDocumento &d) { d.periodo = QStringLiteral("12-2023"); d.errorCodigos = codigosMalos; },
         {ShownBox::Information, desactualizados}},
        {"codes not valid", [&](DatosDocumento &d) { d.errorCodigos = codigosMalos; },
         {ShownBox::Error, QStringLiteral("No se puede imprimir la declaracion jurada: los codigos de pago no son validos.\r")
                               + codigosMalos}},
        {"slip code one digit short", [](DatosDocumento &d) { d.codigoboleta.chop(1); },
         {ShownBox::Error, QStringLiteral("No se puede imprimir la declaracion jurada: los codigos de pago no son validos.\r"
                                          "El codigo codigoboleta \"") + code40.left(39) + QStringLiteral("\" no tiene 40 digitos.")}},
        {"statement code empty", [](DatosDocumento &d) { d.codigodeclaracion.clear(); },
         {ShownBox::Error, QStringLiteral("No se puede imprimir la declaracion jurada: los codigos de pago no son validos.\r"
                                          "El codigo codigodeclaracion \"\" no tiene 52 digitos.")}},
        {"counts with a blank", [](DatosDocumento &d) { d.codigocantidades += u' '; },
         {ShownBox::Error, QStringLiteral("No se puede imprimir la declaracion jurada: los codigos de pago no son validos.\r"
                                          "El codigo codigocantidades \"") + code12 + QStringLiteral(" \" no tiene 12 digitos.")}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        ScriptedDialogs boxes;
        DatosDocumento d = datos(5);
        c.cambio(d);
        Report *antes = declaracionActual();
        int movidas = 0;
        EXPECT_FALSE(generarDeclaracion(d, boxes, nullptr, [&] { ++movidas; }, momento));
        EXPECT_EQ(boxes.shown, QList<ShownBox>{c.caja});
        EXPECT_EQ(movidas, 0);
        EXPECT_EQ(declaracionActual(), antes);
    }
}

// A settings file that cannot be used stops the statement with one box
// naming the file and the key; no preview opens.
TEST_F(DeclaracionTest, ASettingsFileThatCannotBeUsedStopsTheStatement)
{
    guardar(empleados(5));
    const QString ini = DocumentSettings().file();
    writeFile(ini, "[documentos]\ncuentacorriente=Banco sin numero\n");
    ScriptedDialogs boxes;
    Report *antes = declaracionActual();
    EXPECT_FALSE(generarDeclaracion(datos(5), boxes, nullptr, {}, momento));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown.at(0).kind, ShownBox::Error);
    EXPECT_TRUE(boxes.shown.at(0).text.contains(QStringLiteral("la clave cuentacorriente"))) << qPrintable(boxes.shown.at(0).text);
    EXPECT_TRUE(boxes.shown.at(0).text.contains(ini)) << qPrintable(boxes.shown.at(0).text);
    EXPECT_EQ(declaracionActual(), antes);
}

// The amount in words stands whole in its box for every total the payment
// codes allow (up to 9,999,999.99; 4,454,454.54 spells the longest words),
// and a long cheque bank stays on its one line: both read back from the PDF
// file inside their boxes.
TEST_F(DeclaracionTest, LongWordsAndALongBankStandWholeInTheirBoxes)
{
    guardar(empleados(2));
    const NumLetra numLetra;
    const struct
    {
        const char *total;
        const char *banco;
    } casos[] = {
        {"1999999.99", "Banco de la Nacion Argentina"},
        {"4454454.54", "Banco de la Provincia de Buenos Aires"},
        {"7777777.77", "Banco Sur"},
        {"9999999.99", "Banco Credicoop Cooperativo Limitado"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.total);
        DatosDocumento d = datos(2);
        d.letras = numLetra.enLetras(QLatin1String(c.total));
        d.chequeBanco = QLatin1String(c.banco);
        auto report = llenar(d);
        ASSERT_TRUE(report);
        const QString file = pdf(*report, QStringLiteral("letras.pdf"));
        for (const auto &[control, texto] : {std::pair{"Label225", d.letras}, std::pair{"Label199", d.chequeBanco}}) {
            const QRectF twips = report->controlBoxOnPage(QLatin1String(control), 1);
            const QRectF points(twips.topLeft() / 20, twips.size() / 20);
            EXPECT_EQ(pdfWordsNotInside(file, 1, texto, points), QStringList()) << control << ": " << qPrintable(texto);
        }
        // The bank's words stand on one line: its first and last word at one
        // height inside the cell.
        const QRectF twips = report->controlBoxOnPage(QStringLiteral("Label199"), 1);
        const QRectF celda = QRectF(twips.topLeft() / 20, twips.size() / 20).adjusted(-1, -1, 1, 1);
        QVector<double> altos;
        for (const QString &palabra : {d.chequeBanco.section(u' ', 0, 0), d.chequeBanco.section(u' ', -1)})
            for (const QRectF &caja : pdfWordBoxes(file, 1, palabra))
                if (celda.contains(caja))
                    altos << caja.top();
        ASSERT_GE(altos.size(), 2);
        EXPECT_NEAR(altos.first(), altos.last(), 0.5);
    }
}

// A text too long for its one-line cell even at the smallest type keeps its
// beginning: it starts at the cell's left edge (the cell cuts the page's
// text there) and is cut at its end, never at both.
TEST_F(DeclaracionTest, ALongNameKeepsItsBeginningInItsCell)
{
    guardar(empleados(2));
    DatosDocumento d = datos(2);
    d.empresa = QStringLiteral("COOPERATIVA DE TRABAJO METALURGICA DEL LITORAL LTDA");
    d.chequeBanco = QStringLiteral("BANCO COOPERATIVO DE CREDITO Y VIVIENDA DEL LITORAL");
    auto report = llenar(d);
    ASSERT_TRUE(report);
    const QString file = pdf(*report, QStringLiteral("largos.pdf"));
    const struct
    {
        const char *control, *primera, *ultima;
    } casos[] = {{"Label3", "COOPERATIVA", "LTDA"}, {"Label199", "BANCO", "LITORAL"}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.control);
        const QRectF twips = report->controlBoxOnPage(QLatin1String(c.control), 1);
        const QRectF celda(twips.topLeft() / 20, twips.size() / 20);
        expectTextKeepsItsBeginning(file, 1, celda, QLatin1String(c.primera), QLatin1String(c.ultima));
    }
}

// A configured logo that cannot be read (gone, or not a picture) is named
// in an error box and nothing is issued: the statement never prints another
// organisation's logo in its place.
TEST_F(DeclaracionTest, ALogoThatCannotBeReadIsNamedAndNothingIsIssued)
{
    guardar(empleados(2));
    const QString danado = dir.filePath(QStringLiteral("danado.png"));
    writeFile(danado, QByteArray("esto no es una imagen"));
    // No regular file: a device that never ends, a FIFO nobody writes into.
    const QString dispositivo = dir.filePath(QStringLiteral("dispositivo.png"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), dispositivo));
    const QString tuberia = dir.filePath(QStringLiteral("tuberia.png"));
    const UnwrittenFifo fifo(tuberia);
    for (const QString &logo : {dir.filePath(QStringLiteral("no-esta.png")), danado, dispositivo, tuberia}) {
        SCOPED_TRACE(qPrintable(logo));
        ASSERT_TRUE(DocumentSettings().setLogo(logo));
        ScriptedDialogs boxes;
        int movidas = 0;
        EXPECT_FALSE(generarDeclaracion(datos(2), boxes, nullptr, [&] { ++movidas; }, momento));
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown.at(0).kind, ShownBox::Error);
        EXPECT_TRUE(boxes.shown.at(0).text.contains(logo)) << qPrintable(boxes.shown.at(0).text);
        EXPECT_TRUE(boxes.shown.at(0).text.contains(QStringLiteral("quelmarin.ini")));
        EXPECT_EQ(declaracionActual(), nullptr);
    }
    EXPECT_FALSE(fifo.fired()) << "the FIFO was waited on";
}

// A register the statement cannot read is told, and no preview opens.
TEST_F(DeclaracionTest, AnUnreadableRegisterIsAnErrorNotAnEmptyStatement)
{
    const QString archivo = dir.filePath(QStringLiteral("boleta.mdb"));
    writeFile(archivo, QByteArray("esto no es una base de datos\n"));
    DatosDocumento d = datos(5);
    d.archivoDatos = archivo;
    ScriptedDialogs boxes;
    Report *antes = declaracionActual();
    EXPECT_FALSE(generarDeclaracion(d, boxes, nullptr, {}, momento));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown.at(0).kind, ShownBox::Error);
    EXPECT_TRUE(boxes.shown.at(0).text.startsWith(QStringLiteral("No se pudo generar la declaracion jurada:")));
    EXPECT_TRUE(boxes.shown.at(0).text.contains(archivo)) << qPrintable(boxes.shown.at(0).text);
    EXPECT_EQ(declaracionActual(), antes);
}

// Two issues in a row: each opens its own preview (the first one closes),
// and each statement starts on page 1 with its header.
TEST_F(DeclaracionTest, EachIssueStartsAgainOnPageOneWithTheHeader)
{
    const QVector<Empleado> lista = empleados(150);
    guardar(lista);
    QPointer<Report> anterior;
    QPointer<ReportPreview> ventanaAnterior;
    for (int issue = 1; issue <= 2; ++issue) {
        SCOPED_TRACE(issue);
        ScriptedDialogs boxes;
        DatosDocumento d = datos(lista.size());
        d.periodo = issue == 1 ? QStringLiteral("03-2024") : QStringLiteral("12-2023");
        d.periodoCodigos = d.periodo;
        int movidas = 0;
        ASSERT_TRUE(generarDeclaracion(d, boxes, nullptr, [&] { ++movidas; }, momento));
        EXPECT_TRUE(boxes.shown.isEmpty());
        EXPECT_EQ(movidas, 1);
        Report *report = declaracionActual();
        ASSERT_TRUE(report);
        EXPECT_TRUE(anterior.isNull()) << "the previous statement is still there";
        EXPECT_TRUE(ventanaAnterior.isNull()) << "the previous preview is still open";
        ReportPreview *ventana = vistaDeclaracion();
        ASSERT_TRUE(ventana);
        EXPECT_EQ(ventana->windowTitle(), tituloDeclaracion);
        EXPECT_TRUE(ventana->isVisible());
        const ReportRun vista = report->lastRun();
        EXPECT_TRUE(vista.ok()) << qPrintable(vista.problems.join(u'\n'));
        EXPECT_GE(vista.pages, 3);
        EXPECT_EQ(ventana->pageCount(), vista.pages);
        EXPECT_EQ(report->caption(QStringLiteral("Label5")), d.periodo);

        // And printed again from the same statement: the same pages.
        int pages = 0;
        const QString file = pdf(*report, QStringLiteral("issue%1.pdf").arg(issue), &pages);
        EXPECT_EQ(pages, vista.pages);
        EXPECT_TRUE(pdfPageText(file, 1).contains(titulo));
        for (int page = 1; page <= pages; ++page) {
            EXPECT_EQ(leerPagina(file, page).numero, page);
            EXPECT_EQ(pdfPageText(file, page).contains(titulo), page == 1);
        }
        anterior = report;
        ventanaAnterior = ventana;
    }
    // Once more on the same object: the run before left nothing behind.
    const QString again = pdf(*declaracionActual(), QStringLiteral("again.pdf"));
    EXPECT_TRUE(pdfPageText(again, 1).contains(titulo));
    EXPECT_EQ(leerPagina(again, 1).numero, 1);

    // Closing the preview window lets the statement go.
    QPointer<Report> ultimo = declaracionActual();
    vistaDeclaracion()->close();
    for (int pass = 0; pass < 2; ++pass)  // the window goes, then the statement
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ultimo.isNull());
    EXPECT_EQ(declaracionActual(), nullptr);
}

} // namespace
