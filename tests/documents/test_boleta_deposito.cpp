// The deposit slip: its page (one A4 page, the blocks of both copies at their
// places), the values written into both copies and read back from a PDF file
// with poppler, both bar codes read back with ZXing from a 300 dpi page image
// and from the PDF file, and the Click of Image3: checks, refusals, the
// cheque strings and the preview window.
#include "core/DocumentSettings.h"
#include "core/SharedValues.h"
#include "documents/BoletaDeposito.h"
#include "documents/DocumentData.h"
#include "platform/NumLetra.h"
#include "platform/Report.h"
#include "platform/ReportPreview.h"
#include "support/PageImages.h"
#include "support/RegisterFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// The layout's sections start 105 twips down the page (the page header).
constexpr int detailTop = 105;

// The 40-digit payment code that both bar codes must carry; datosEjemplo pads it with blanks, and
// the slip must encode it trimmed.
const QString codigo = QStringLiteral("0000320001234530712345678022024000543210");

// The day the tests pass as today. In March 2024 the period "03-2024" is the current month, which
// the checks refuse.
const QDate march(2024, 3, 20);

// A slip that passes every check on march. Its period ends with a blank, and its cheque texts and
// code are padded, to show what is trimmed and what is kept. periodoCodigos and cuentaCodigos
// match the document, so its codes are not stale.
DatosDocumento datosEjemplo()
{
    DatosDocumento d;
    d.cuit = QStringLiteral("30712345678");
    d.empresa = QStringLiteral("Talleres Quintana S.R.L.");
    d.periodo = QStringLiteral("02-2024 ");
    d.vencimiento = QStringLiteral("15-03-2024");
    d.chequeBanco = QStringLiteral("  Banco Provincia  ");
    d.chequeNumero = QStringLiteral(" 00098765 ");
    d.registros = 3;
    d.caja.sueldos = QStringLiteral("108642.00");
    d.caja.aportes2 = QStringLiteral("2172.84");
    d.caja.aportes25 = QStringLiteral("2715.99");
    d.caja.otrosConceptos = QStringLiteral("543.27");
    d.caja.total = QStringLiteral("5432.10");
    d.letras = QStringLiteral("CINCO MIL CUATROCIENTOS TREINTA Y DOS CON 10/100");
    d.numeroactivo = QStringLiteral("4711");
    d.direccionactiva = QStringLiteral("Avenida Libertad 1234");
    d.ciudadactiva = QStringLiteral("Rio Claro");
    d.codigoboleta = QStringLiteral("  ") + codigo + QStringLiteral(" ");
    d.cuitCodigos = d.cuit;
    d.periodoCodigos = d.periodo;
    d.cuentaCodigos = DocumentSettings::defaultCuentaboleta;
    return d;
}

// The cheque texts as the checks leave them once datosEjemplo's padded ones are trimmed.
const ChequeBoleta chequeEjemplo{QStringLiteral("Banco Provincia"), QStringLiteral("00098765")};

// A control's box in points, as pdftotext gives word boxes.
QRectF inPoints(const QRectF &twips)
{
    // A twip is 1/20 of a point, so each coordinate is divided by 20: the 7795-twip gap between
    // the copies is 389.75 pt.
    return QRectF(twips.left() / 20, twips.top() / 20, twips.width() / 20, twips.height() / 20);
}

class BoletaDeposito : public ::testing::Test
{
protected:
    // Each test gets its own settings file in the temporary folder, with a known current account
    // that prints in CuentaCorriente1 and CuentaCorriente2. Shared values and any preview window
    // left by an earlier test are cleared first, so nothing carries over.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DocumentSettings::useFileForTests(dir.filePath(QStringLiteral("quelmarin.ini")));
        ASSERT_TRUE(DocumentSettings().setCuentacorriente(QStringLiteral("0320-0076543")));
        resetSharedValues();
        closePreview();
        // The company as datosEjemplo names it.
        registro.addCompany({QStringLiteral("30712345678"), QStringLiteral("Talleres Quintana S.R.L."),
                             QStringLiteral(""), QStringLiteral("Avenida Libertad 1234"),
                             QStringLiteral("0341-555 * Rio Claro"), QStringLiteral("4711")});
    }
    // The example's data, with the register of this test.
    DatosDocumento datosEjemplo() const
    {
        // Points the example at this fixture's register, where SetUp put the company with that
        // CUIT.
        DatosDocumento d = ::datosEjemplo();
        d.archivoDatos = registro.databaseFile();
        return d;
    }
    // Closes the window first, then leaves the test settings file and resets the shared values, so
    // the next test starts as SetUp expects.
    void TearDown() override
    {
        closePreview();
        DocumentSettings::useFileForTests(QString());
        resetSharedValues();
    }
    // Deleting a null pointer does nothing, so this may run when no slip was shown.
    static void closePreview() { delete vistaBoleta(); }
    // Fills the slip's report directly, without the checks of generarboleta and without a window;
    // a null report fails the test and shows the error text.
    std::unique_ptr<Report> filled(const DatosDocumento &datos, const ChequeBoleta &cheque)
    {
        QString error;
        std::unique_ptr<Report> report = boletaLlena(datos, cheque, DocumentSettings(), &error);
        EXPECT_TRUE(report) << qPrintable(error);
        return report;
    }
    // Writes the report as a PDF file in the temporary folder; the slip must come out as exactly
    // one page.
    QString pdfOf(Report &report, const QString &name)
    {
        const QString file = dir.filePath(name);
        const ReportRun run = report.writePdf(file);
        EXPECT_TRUE(run.ok()) << qPrintable(run.problems.join(QLatin1Char('\n')));
        EXPECT_EQ(run.pages, 1);
        return file;
    }

    // Page 1 of a PDF file at 300 dpi, by poppler.
    QImage rasterised(const QString &pdf)
    {
        // Drops ".pdf". With -singlefile, pdftoppm writes only the first page, to base plus
        // ".png", which is then loaded.
        const QString base = pdf.chopped(4);
        QProcess pdftoppm;
        pdftoppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                                    QStringLiteral("-singlefile"), pdf, base});
        // Two minutes for poppler; if it times out or fails, the image below is null and that
        // check fails too.
        EXPECT_TRUE(pdftoppm.waitForFinished(120000));
        EXPECT_EQ(pdftoppm.exitCode(), 0);
        const QImage image(base + QStringLiteral(".png"));
        EXPECT_FALSE(image.isNull());
        return image;
    }
    // Both bar codes of a 300 dpi page read back as codigoboleta.
    static void expectBothCodes(const Report &report, const QImage &page)
    {
        ASSERT_FALSE(page.isNull());
        for (const char *name : {"StrokeScribe1", "StrokeScribe2"}) {
            SCOPED_TRACE(name);
            const DecodedBarCode read =
                decodeBarCode(cropWithDarkFrame(page, report.controlBoxOnPage(QLatin1String(name), 1), 300));
            EXPECT_EQ(read.format, QStringLiteral("ITF"));
            EXPECT_EQ(read.text, codigo);
        }
    }

    // Declared first, so the Argentine locale is in force before the folder and the register are
    // made, and it lasts until they are gone.
    LocaleScope locale{QLocale(QLocale::Spanish, QLocale::Argentina)};
    QTemporaryDir dir;
    RegisterFixture registro;
};

// Boxes are in twips on page 1. The table gives them relative to the detail section, so detailTop
// is added: Shape60 at top 283 is expected at 388. Both copies of a block share a width; the
// entity copy's left, top and height are listed apart, as for the bar codes (left 425 against 283,
// height 993 against 992).
TEST_F(BoletaDeposito, OneA4PageWithTheBlocksOfBothCopiesAtTheirPlaces)
{
    std::unique_ptr<Report> report = filled(datosEjemplo(), chequeEjemplo);
    ASSERT_TRUE(report);
    const ReportRun run = report->layout();
    EXPECT_TRUE(run.ok()) << qPrintable(run.problems.join(QLatin1Char('\n')));
    EXPECT_EQ(run.pages, 1);

    struct Block
    {
        const char *company, *entity;
        int left, top, width, height;  // the company's copy, twips in the detail
        int entityLeft, entityTop;
        int entityHeight;
    };
    const Block blocks[] = {
        {"Shape53", "Shape71", 142, 142, 11622, 7228, 142, 7654, 7228},
        {"Shape60", "Shape64", 283, 283, 11197, 567, 283, 7795, 567},
        {"Image6", "Image7", 283, 850, 1560, 1559, 283, 8504, 1559},
        {"Shape51", "Shape52", 5669, 1134, 5811, 992, 5669, 8787, 992},
        {"Shape57", "Shape65", 283, 2409, 5670, 2126, 283, 10205, 2126},
        {"Shape63", "Shape66", 6094, 2409, 1701, 2126, 6094, 10205, 2126},
        {"Shape58", "Shape67", 7937, 2409, 3685, 1418, 7937, 10205, 1418},
        {"Shape59", "Shape68", 7937, 3969, 3685, 566, 7937, 11764, 566},
        {"Shape62", "Shape69", 283, 4677, 11339, 567, 283, 12472, 567},
        {"Shape61", "Shape70", 283, 5386, 11339, 567, 283, 13181, 567},
        {"StrokeScribe1", "StrokeScribe2", 425, 6094, 8646, 993, 283, 13748, 992},
    };
    for (const Block &b : blocks) {
        SCOPED_TRACE(b.company);
        EXPECT_EQ(report->controlBoxOnPage(QLatin1String(b.company), 1),
                  QRectF(b.left, detailTop + b.top, b.width, b.height));
        EXPECT_EQ(report->controlBoxOnPage(QLatin1String(b.entity), 1),
                  QRectF(b.entityLeft, detailTop + b.entityTop, b.width, b.entityHeight));
    }

    // Every value of the collecting entity's copy lies 7795 twips below its
    // twin, the same size.
    const std::pair<const char *, const char *> twins[] = {
        {"Label74", "Label86"},   {"Label75", "Label87"},   {"Label76", "Label88"},   {"Label77", "Label89"},
        {"Label156", "Label158"}, {"Label157", "Label159"}, {"Label191", "Label193"}, {"Label109", "Label111"},
        {"Label81", "Label93"},   {"Label82", "Label94"},   {"Label83", "Label95"},   {"Label85", "Label97"},
        {"Label209", "Label212"}, {"Label203", "Label207"}, {"Label204", "Label208"},
    };
    // Each label of the entity copy sits 7795 twips below its twin, within one twip, at the same
    // left, and each label stays inside its own copy's frame: Shape53 above, Shape71 below.
    for (const auto &[company, entity] : twins) {
        SCOPED_TRACE(company);
        const QRectF a = report->controlBoxOnPage(QLatin1String(company), 1);
        const QRectF b = report->controlBoxOnPage(QLatin1String(entity), 1);
        ASSERT_FALSE(a.isNull());
        ASSERT_FALSE(b.isNull());
        EXPECT_NEAR(b.top() - a.top(), 7795, 1);
        EXPECT_EQ(b.left(), a.left());
        // Inside its frame.
        EXPECT_TRUE(report->controlBoxOnPage(QStringLiteral("Shape53"), 1).contains(a));
        EXPECT_TRUE(report->controlBoxOnPage(QStringLiteral("Shape71"), 1).contains(b));
    }
}

// Samples one pixel per block at 100 dpi; twips become pixels by dpi / 1440. Shape60's corner
// (283, 388), moved 45 twips in, is (328, 433), which is pixel (23, 30).
TEST_F(BoletaDeposito, TheBlocksPrintInTheirFills)
{
    std::unique_ptr<Report> report = filled(datosEjemplo(), chequeEjemplo);
    ASSERT_TRUE(report);
    constexpr double dpi = 100;
    const QImage page = report->pageImage(1, dpi);
    ASSERT_FALSE(page.isNull());
    const QColor gray(224, 224, 224);
    const std::pair<const char *, QColor> fills[] = {
        {"Shape60", QColor(255, 255, 192)}, {"Shape64", QColor(255, 255, 128)},
        {"Shape57", gray}, {"Shape65", gray}, {"Shape63", gray}, {"Shape66", gray}, {"Shape58", gray},
        {"Shape67", gray}, {"Shape59", gray}, {"Shape68", gray}, {"Shape62", gray}, {"Shape69", gray},
        {"Shape61", gray}, {"Shape70", gray},
        // Unfilled: the paper shows inside the frames and the bank blocks.
        {"Shape51", QColor(Qt::white)}, {"Shape52", QColor(Qt::white)},
    };
    for (const auto &[name, color] : fills) {
        SCOPED_TRACE(name);
        // Just inside the block's top-left corner, clear of its border and text.
        const QPointF corner = report->controlBoxOnPage(QLatin1String(name), 1).topLeft() + QPointF(45, 45);
        EXPECT_EQ(page.pixelColor((corner * dpi / 1440).toPoint()), color);
    }
    // The two outer frames must be white 70 twips in, past their border.
    for (const char *frame : {"Shape53", "Shape71"}) {
        const QPointF inside = report->controlBoxOnPage(QLatin1String(frame), 1).topLeft() + QPointF(70, 70);
        EXPECT_EQ(page.pixelColor((inside * dpi / 1440).toPoint()), QColor(Qt::white)) << frame;
    }
}

// Each word must be found exactly twice. The first hit is taken as the company's copy and the
// second as the entity's, and each is checked by its centre against its control's box in points.
TEST_F(BoletaDeposito, EveryValuePrintsAtItsPlaceOnBothCopies)
{
    std::unique_ptr<Report> report = filled(datosEjemplo(), chequeEjemplo);
    ASSERT_TRUE(report);
    const QString pdf = pdfOf(*report, QStringLiteral("boleta.pdf"));
    ASSERT_EQ(pdfPageCount(pdf), 1);

    struct Printed
    {
        const char *word;
        const char *company, *entity;
    };
    const Printed printed[] = {
        {"Quintana", "Label74", "Label86"},
        {"30-71234567-8", "Label75", "Label87"},  // formatearcuit of the 11-digit CUIT
        {"02-2024", "Label76", "Label88"},
        {"15-03-2024", "Label77", "Label89"},
        {"4711", "Label156", "Label158"},
        {"Libertad", "Label157", "Label159"},
        {"Claro", "Label191", "Label193"},
        {"108642.00", "Label109", "Label111"},
        {"2172.84", "Label81", "Label93"},
        {"2715.99", "Label82", "Label94"},
        {"543.27", "Label83", "Label95"},
        {"5432.10", "Label85", "Label97"},
        {"CUATROCIENTOS", "Label209", "Label212"},
        {"Provincia", "Label203", "Label207"},
        {"00098765", "Label204", "Label208"},
        {"0320-0076543", "CuentaCorriente1", "CuentaCorriente2"},  // the account of the settings
    };
    for (const Printed &p : printed) {
        SCOPED_TRACE(p.word);
        const QVector<QRectF> words = pdfWordBoxes(pdf, 1, QLatin1String(p.word));
        ASSERT_EQ(words.size(), 2);
        EXPECT_TRUE(inPoints(report->controlBoxOnPage(QLatin1String(p.company), 1)).contains(words.at(0).center()))
            << words.at(0).center().x() << "," << words.at(0).center().y();
        EXPECT_TRUE(inPoints(report->controlBoxOnPage(QLatin1String(p.entity), 1)).contains(words.at(1).center()))
            << words.at(1).center().x() << "," << words.at(1).center().y();
    }

    // The copy titles print once each; the captions shared by both copies print twice.
    const QString text = pdfPageText(pdf, 1);
    for (const char *fixed : {"Comprobante para la Empresa", "Comprobante para el Ente Recaudador"})
        EXPECT_EQ(text.count(QLatin1String(fixed)), 1) << fixed;
    for (const char *fixed : {"BANCO DE LA NACION ARGENTINA", "DEPOSITOS VARIOS", "Nota de credito para la Cuenta Corriente",
                              "Cont. Solidaria 2%", "Cuota Sindical 2.5%", "Otros Conceptos", "Total de Sueldos",
                              "Cheque Numero", "Valdoria - Sarmena"})
        EXPECT_EQ(text.count(QLatin1String(fixed)), 2) << fixed;
}

TEST_F(BoletaDeposito, ThePeriodKeepsItsLeadingBlankAndTheChequeTextsPrintTrimmed)
{
    // What is written: the period as given, the cheque texts as the checks
    // left them. (The checks refuse a period that begins with a blank before
    // it reaches the slip; the slip itself copies what it is given.)
    DatosDocumento conBlanco = datosEjemplo();
    // A leading blank this time, where datosEjemplo's period has a trailing one.
    conBlanco.periodo = QStringLiteral(" 02-2024");
    std::unique_ptr<Report> withBlank = filled(conBlanco, chequeEjemplo);
    ASSERT_TRUE(withBlank);
    for (const char *name : {"Label76", "Label88"})
        EXPECT_EQ(withBlank->caption(QLatin1String(name)), QStringLiteral(" 02-2024")) << name;

    // What prints: the centred period moves right by half a blank.
    DatosDocumento sinBlanco = datosEjemplo();
    sinBlanco.periodo = QStringLiteral("02-2024");
    std::unique_ptr<Report> withoutBlank = filled(sinBlanco, chequeEjemplo);
    ASSERT_TRUE(withoutBlank);
    // Compares the left edge of each copy's period with and without the blank. The text is
    // centred, so the blank moves it right by half its width.
    const QVector<QRectF> shifted = pdfWordBoxes(pdfOf(*withBlank, QStringLiteral("a.pdf")), 1, QStringLiteral("02-2024"));
    const QVector<QRectF> plain = pdfWordBoxes(pdfOf(*withoutBlank, QStringLiteral("b.pdf")), 1, QStringLiteral("02-2024"));
    ASSERT_EQ(shifted.size(), 2);
    ASSERT_EQ(plain.size(), 2);
    for (int copy = 0; copy < 2; ++copy) {
        const double moved = shifted.at(copy).left() - plain.at(copy).left();
        EXPECT_GT(moved, 0.8) << copy;  // a blank of 8.5 pt bold is about 2.4 pt wide
        EXPECT_LT(moved, 1.6) << copy;
    }
}

// With an empty ChequeBoleta, the captions "Banco" and "Numero" still print on both copies, and no
// word of the bank does.
TEST_F(BoletaDeposito, EmptyChequeBoxesLeaveTheCaptionsAlone)
{
    std::unique_ptr<Report> report = filled(datosEjemplo(), ChequeBoleta{});
    ASSERT_TRUE(report);
    const QString pdf = pdfOf(*report, QStringLiteral("sincheque.pdf"));
    EXPECT_EQ(pdfWordBoxes(pdf, 1, QStringLiteral("Banco")).size(), 2);
    EXPECT_EQ(pdfWordBoxes(pdf, 1, QStringLiteral("Numero")).size(), 2);
    EXPECT_FALSE(pdfPageText(pdf, 1).contains(QStringLiteral("Provincia")));

    // Nothing dark where the values would be.
    const QImage page = report->pageImage(1, 150);
    for (const char *name : {"Label203", "Label204", "Label207", "Label208"})
        EXPECT_TRUE(allLight(cropWithDarkFrame(page, report->controlBoxOnPage(QLatin1String(name), 1), 150),
                             darkFrameWidth))
            << name;
}

// barCodeData is what the controls encode before any painting; the trimmed code is expected even
// though datosEjemplo pads it.
TEST_F(BoletaDeposito, BothBarCodesReadBackAsTheTrimmedPaymentCode)
{
    std::unique_ptr<Report> report = filled(datosEjemplo(), chequeEjemplo);
    ASSERT_TRUE(report);
    for (const char *name : {"StrokeScribe1", "StrokeScribe2"})
        EXPECT_EQ(report->barCodeData(QLatin1String(name)), codigo) << name;

    // From the page image the program paints, and from the PDF file it
    // writes, rasterised by poppler, both at 300 dpi.
    ReportRun run;
    // run collects the painting problems of this page image; the codes are then read both from it
    // and from poppler's picture of the PDF.
    const QImage painted = report->pageImage(1, 300, &run);
    ASSERT_TRUE(run.ok()) << qPrintable(run.problems.join(QLatin1Char('\n')));
    {
        SCOPED_TRACE("painted");
        expectBothCodes(*report, painted);
    }
    SCOPED_TRACE("pdf");
    expectBothCodes(*report, rasterised(pdfOf(*report, QStringLiteral("codigos.pdf"))));
}

TEST_F(BoletaDeposito, TheLogoOfTheSettingsOrOurOwn)
{
    // Without a logo file the program's own picture fills the square.
    std::unique_ptr<Report> report = filled(datosEjemplo(), chequeEjemplo);
    ASSERT_TRUE(report);
    // At 100 dpi, some dark pixel in each logo box shows that a picture was drawn.
    QImage page = report->pageImage(1, 100);
    for (const char *name : {"Image6", "Image7"})
        EXPECT_FALSE(allLight(cropWithDarkFrame(page, report->controlBoxOnPage(QLatin1String(name), 1), 100),
                              darkFrameWidth))
            << name;

    // A logo file of the settings: a black square fills the box.
    QImage black(64, 64, QImage::Format_RGB32);
    black.fill(Qt::black);
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(black.save(logo));
    ASSERT_TRUE(DocumentSettings().setLogo(logo));
    // The report is filled again so that it reads the new logo setting.
    report = filled(datosEjemplo(), chequeEjemplo);
    ASSERT_TRUE(report);
    page = report->pageImage(1, 100);
    const QRectF box = report->controlBoxOnPage(QStringLiteral("Image6"), 1);
    // The middle of Image6, turned from twips into pixels at 100 dpi; a grey level below 40 out of
    // 255 is taken as the black square.
    const QPoint middle = (box.center() * 100 / 1440).toPoint();
    EXPECT_LT(qGray(page.pixel(middle)), 40);
}

// ---- The Click of Image3.

TEST_F(BoletaDeposito, AGoodSlipIsFilledAndShownInItsPreviewWindow)
{
    ScriptedDialogs boxes;
    // An earlier slip, so that every control is seen to be overwritten.
    DatosDocumento antes = datosEjemplo();
    antes.empresa = QStringLiteral("Anterior S.A.");
    antes.chequeBanco = QStringLiteral("Banco Anterior");
    // A slip with another company and bank is shown first, so every caption checked below must
    // come from the second call and not be left over from the first.
    ASSERT_TRUE(generarboleta(antes, boxes, nullptr, march));

    DatosDocumento datos = datosEjemplo();
    // An empty bank name must give empty bank cells and an empty bancocheque, while the cheque
    // number is trimmed of its blanks.
    datos.chequeBanco = QString();
    ASSERT_TRUE(generarboleta(datos, boxes, nullptr, march));
    // A good slip shows no box at all.
    EXPECT_TRUE(boxes.shown.isEmpty());

    // The cheque strings, trimmed.
    EXPECT_EQ(bancocheque, QString());
    EXPECT_EQ(numerocheque, QStringLiteral("00098765"));

    Report *report = boletaActual();
    ASSERT_TRUE(report);
    // The window has no parent and a fixed title, place and size, and its report laid out one page
    // without problems.
    ReportPreview *window = vistaBoleta();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Boleta de deposito"));
    EXPECT_EQ(window->pos(), QPoint(15, 37));
    EXPECT_EQ(window->size(), QSize(867, 562));
    EXPECT_TRUE(report->lastRun().ok()) << qPrintable(report->lastRun().problems.join(QLatin1Char('\n')));
    EXPECT_EQ(report->lastRun().pages, 1);

    // Each control's caption on both copies: the CUIT formatted, the period as given with its
    // trailing blank, and the code trimmed.
    const std::pair<const char *, QString> expected[] = {
        {"Label74", datos.empresa},          {"Label86", datos.empresa},
        {"Label75", "30-71234567-8"},        {"Label87", "30-71234567-8"},
        {"Label76", datos.periodo},          {"Label88", datos.periodo},
        {"Label77", datos.vencimiento},      {"Label89", datos.vencimiento},
        {"Label156", datos.numeroactivo},    {"Label158", datos.numeroactivo},
        {"Label157", datos.direccionactiva}, {"Label159", datos.direccionactiva},
        {"Label191", datos.ciudadactiva},    {"Label193", datos.ciudadactiva},
        {"Label109", datos.caja.sueldos},         {"Label111", datos.caja.sueldos},
        {"Label81", datos.caja.aportes2},         {"Label93", datos.caja.aportes2},
        {"Label82", datos.caja.aportes25},        {"Label94", datos.caja.aportes25},
        {"Label83", datos.caja.otrosConceptos},   {"Label95", datos.caja.otrosConceptos},
        {"Label85", datos.caja.total},            {"Label97", datos.caja.total},
        {"Label209", datos.letras},          {"Label212", datos.letras},
        {"Label203", QString()},             {"Label207", QString()},
        {"Label204", "00098765"},            {"Label208", "00098765"},
        {"StrokeScribe1", codigo},           {"StrokeScribe2", codigo},
    };
    for (const auto &[name, value] : expected)
        EXPECT_EQ(report->caption(QLatin1String(name)), value) << name;
}

// The slip shows in the program's own preview window, which saves it as a
// PDF file ("Guardar PDF...") and prints it ("Imprimir..."): one page with
// both bar codes readable, and the window still shows its page afterwards.
TEST_F(BoletaDeposito, ThePreviewSavesAndPrintsTheSlip)
{
    ScriptedDialogs boxes;
    ASSERT_TRUE(generarboleta(datosEjemplo(), boxes, nullptr, march));
    Report *report = boletaActual();
    ASSERT_TRUE(report);
    ReportPreview *window = vistaBoleta();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->pageCount(), 1);

    // Saved through the window: one page, the CUIT found twice, and both codes readable at 300
    // dpi.
    const QString saved = dir.filePath(QStringLiteral("guardada.pdf"));
    ASSERT_TRUE(window->saveAs(saved));
    ASSERT_EQ(pdfPageCount(saved), 1);
    EXPECT_EQ(pdfWordBoxes(saved, 1, QStringLiteral("30-71234567-8")).size(), 2);
    expectBothCodes(*report, rasterised(saved));

    const QString printed = dir.filePath(QStringLiteral("impresa.pdf"));
    // Printing goes to a PDF file through QPrinter, so the printed page can be read back the same
    // way as the saved one.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    ASSERT_TRUE(window->printOn(&printer));
    ASSERT_EQ(pdfPageCount(printed), 1);
    expectBothCodes(*report, rasterised(printed));
    EXPECT_EQ(window->pageCount(), 1);
    EXPECT_TRUE(boxes.shown.isEmpty());

    // The next slip takes the place of this one, window and report.
    QPointer<ReportPreview> first = window;
    QPointer<Report> firstReport = report;
    ASSERT_TRUE(generarboleta(datosEjemplo(), boxes, nullptr, march));
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(firstReport.isNull());
    ASSERT_TRUE(vistaBoleta());
    // Closing the window lets the report go.
    QPointer<Report> second = boletaActual();
    // Closing only schedules the deletion. Each sendPostedEvents round runs the deferred deletes
    // pending at that moment, and the report goes only after the window, so two rounds are needed.
    vistaBoleta()->close();
    for (int vuelta = 0; vuelta < 2; ++vuelta)  // the window, then its report
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Once the window is gone, the report is gone too, and boletaActual no longer returns it.
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(boletaActual(), nullptr);
}

// The longest amount in words the codes allow and a long bank name stand
// whole in both copies, inside their boxes, the bank on its one line.
TEST_F(BoletaDeposito, LongWordsAndALongBankStandWholeInBothCopies)
{
    // The amount in words for 4454454.54 and a long bank name must both fit their cells on both
    // copies: pdfWordsNotInside must find no word of either text outside the cell's box in points.
    DatosDocumento datos = datosEjemplo();
    datos.letras = NumLetra().enLetras(QStringLiteral("4454454.54"));
    const ChequeBoleta cheque{QStringLiteral("Banco de la Provincia de Buenos Aires - Sucursal Centro"),
                              QStringLiteral("00098765")};
    std::unique_ptr<Report> report = filled(datos, cheque);
    ASSERT_TRUE(report);
    const QString file = pdfOf(*report, QStringLiteral("largas.pdf"));
    const std::pair<const char *, QString> controles[] = {
        {"Label209", datos.letras}, {"Label212", datos.letras},
        {"Label203", cheque.bancocheque}, {"Label207", cheque.bancocheque},
    };
    for (const auto &[control, texto] : controles) {
        SCOPED_TRACE(control);
        EXPECT_EQ(pdfWordsNotInside(file, 1, texto, inPoints(report->controlBoxOnPage(QLatin1String(control), 1))),
                  QStringList());
    }
    // On each copy, the bank's first and last words share a top within one point, so the name
    // stayed on one line.
    const QVector<QRectF> primera = pdfWordBoxes(file, 1, QStringLiteral("Provincia"));
    const QVector<QRectF> ultima = pdfWordBoxes(file, 1, QStringLiteral("Centro"));
    ASSERT_EQ(primera.size(), 2);
    ASSERT_EQ(ultima.size(), 2);
    for (int copia = 0; copia < 2; ++copia)
        EXPECT_NEAR(primera.at(copia).top(), ultima.at(copia).top(), 1.0);
}

// A long company name stands whole on both copies at a smaller type; a bank
// name too long for its cell even at the smallest type keeps its beginning:
// it starts at the cell's left edge and is cut at its end.
TEST_F(BoletaDeposito, ALongNameKeepsItsBeginningOnBothCopies)
{
    // The same four cells on both copies: the company name in Label74 and Label86, and the bank in
    // Label203 and Label207. Each text is given by its first and last word for the helper to check
    // against the cell in points.
    DatosDocumento datos = datosEjemplo();
    datos.empresa = QStringLiteral("COOPERATIVA DE TRABAJO METALURGICA DEL LITORAL LTDA");
    const ChequeBoleta cheque{QStringLiteral("BANCO COOPERATIVO DE CREDITO Y VIVIENDA DEL LITORAL PROVINCIAL DE "
                                             "SANTA FE Y ENTRE RIOS SUCURSAL CENTRO SA"),
                              QStringLiteral("00098765")};
    std::unique_ptr<Report> report = filled(datos, cheque);
    ASSERT_TRUE(report);
    const QString file = pdfOf(*report, QStringLiteral("largos.pdf"));
    const struct
    {
        const char *control, *primera, *ultima;
    } casos[] = {{"Label74", "COOPERATIVA", "LTDA"},
                 {"Label86", "COOPERATIVA", "LTDA"},
                 {"Label203", "BANCO", "SA"},
                 {"Label207", "BANCO", "SA"}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.control);
        const QRectF celda = inPoints(report->controlBoxOnPage(QLatin1String(c.control), 1));
        expectTextKeepsItsBeginning(file, 1, celda, QLatin1String(c.primera), QLatin1String(c.ultima));
    }
}

// Each row changes one part of the example and names the one box generarboleta must show, so the
// rows fix the order of the checks. The period's separator and the current month are refused
// before the cheque step; the empty list and everything else come after it. The empty list wins
// over a bad due date, stale codes win over errorCodigos, and errorCodigos wins over a code that
// is not 40 digits.
TEST_F(BoletaDeposito, ARefusedSlipShowsItsOneBoxAndNothingElse)
{
    const QString emptyList = QStringLiteral("No puede imprimir la boleta sin empleados ingresados");
    const QString badDueDate = QStringLiteral("Mal ingresada la fecha de Vencimiento dd-mm-aaaa");
    const QString codesError = QString::fromUtf8(
        "No se pueden generar los códigos de pago:\nCUIT 3071234567 (debe tener 11 dígitos)\n"
        "Corrija el dato y recalcule los montos antes de imprimir.");
    auto notACode = [](const QString &code) {
        return ShownBox{ShownBox::Error,
                        QString::fromUtf8("No se puede imprimir la boleta: el código de pago \"%1\" no tiene 40 "
                                          "dígitos. Recalcule los montos antes de imprimir.")
                            .arg(code)};
    };

    // The stale-codes message, with its lines joined by CR around the one line that names what
    // differs.
    auto stale = [](const QString &line) {
        return QStringLiteral("Los códigos de barras no corresponden a los datos del documento:\r") + line
               + QStringLiteral("\rPresione \"Recalcular\" y vuelva a emitir el documento.");
    };

    struct Refusal
    {
        const char *what;
        std::function<void(DatosDocumento &)> change;
        ShownBox box;
        bool chequeTaken;  // the checks reached their cheque step
    };
    // Only the bad due date, the codes marked not valid and a code that is not 40 digits come as
    // Error boxes; the other refusals are Information boxes.
    const Refusal refusals[] = {
        {"empty list, good period", [](DatosDocumento &d) { d.registros = 0; }, {ShownBox::Information, emptyList},
         true},
        {"empty list and a bad due date", [](DatosDocumento &d) { d.registros = 0; d.vencimiento = QStringLiteral("x"); },
         {ShownBox::Information, emptyList}, true},
        {"current month before the empty list",
         [](DatosDocumento &d) { d.registros = 0; d.periodo = QStringLiteral("03-2024"); },
         {ShownBox::Information, textoperiodorechazado}, false},
        {"separator before everything", [](DatosDocumento &d) { d.periodo = QStringLiteral("02.2024"); },
         {ShownBox::Information, QStringLiteral("Mal introducido el parametro de division, es - o /")}, false},
        {"bad due date", [](DatosDocumento &d) { d.vencimiento = QStringLiteral("31-02-2024"); },
         {ShownBox::Error, badDueDate}, true},
        {"period typed after the totals ran", [](DatosDocumento &d) { d.periodo = QStringLiteral("12-2023"); },
         {ShownBox::Information, stale(QStringLiteral("el periodo: los códigos se calcularon con \"02-2024 \" y el "
                                                      "documento lleva \"12-2023\"."))},
         true},
        {"another account configured since",
         [](DatosDocumento &d) { d.cuentaCodigos = QStringLiteral("00003200099999"); },
         {ShownBox::Information, stale(QStringLiteral("la cuenta de la boleta: los códigos se calcularon con "
                                                      "\"00003200099999\" y el documento lleva \"00003200012345\"."))},
         true},
        {"codes of a wrong period, mended in the box since",
         [&](DatosDocumento &d) { d.periodoCodigos = QStringLiteral("2-2024"); d.errorCodigos = codesError; },
         {ShownBox::Information, stale(QStringLiteral("el periodo: los códigos se calcularon con \"2-2024\" y el "
                                                      "documento lleva \"02-2024 \"."))},
         true},
        {"codes not valid", [&](DatosDocumento &d) { d.errorCodigos = codesError; d.codigoboleta.clear(); },
         {ShownBox::Error, codesError}, true},
        {"no code at all", [](DatosDocumento &d) { d.codigoboleta.clear(); }, notACode(QString()), true},
        {"a code one digit short", [](DatosDocumento &d) { d.codigoboleta = codigo.left(39); },
         notACode(codigo.left(39)), true},
        {"a code with a letter", [](DatosDocumento &d) { d.codigoboleta = codigo.left(39) + QLatin1Char('O'); },
         notACode(codigo.left(39) + QLatin1Char('O')), true},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.what);
        // Each round starts with no window and with both cheque strings set to "anterior", so the
        // last two checks tell whether the checks reached the cheque step and stored the trimmed
        // cheque texts.
        closePreview();
        bancocheque = QStringLiteral("anterior");
        numerocheque = QStringLiteral("anterior");

        ScriptedDialogs boxes;
        DatosDocumento datos = datosEjemplo();
        r.change(datos);
        // A refusal returns false, shows exactly its one box, and leaves neither a window nor a
        // report.
        EXPECT_FALSE(generarboleta(datos, boxes, nullptr, march));
        EXPECT_EQ(boxes.shown, QList<ShownBox>{r.box});
        EXPECT_EQ(vistaBoleta(), nullptr);
        EXPECT_EQ(boletaActual(), nullptr);
        EXPECT_EQ(bancocheque, r.chequeTaken ? QStringLiteral("Banco Provincia") : QStringLiteral("anterior"));
        EXPECT_EQ(numerocheque, r.chequeTaken ? QStringLiteral("00098765") : QStringLiteral("anterior"));
    }
}

// A logo file that is missing, not a picture, or no regular file (a FIFO
// nobody writes into, a device that never ends) is named in one box;
// nothing waits on it and nothing shows.
TEST_F(BoletaDeposito, ALogoFileThatCannotBeReadIsNamedAndNothingShows)
{
    // One logo path is reused: clearPath removes whatever the previous kind left there before the
    // next kind is put in its place, and "missing" puts nothing there.
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    for (const char *kind : {"missing", "not a picture", "fifo", "device"}) {
        SCOPED_TRACE(kind);
        clearPath(logo);
        std::unique_ptr<UnwrittenFifo> fifo;
        if (kind == std::string("not a picture"))
            writeFile(logo, QByteArray("esto no es una imagen"));
        else if (kind == std::string("fifo"))
            fifo = std::make_unique<UnwrittenFifo>(logo);
        else if (kind == std::string("device"))
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), logo));
        // The setting accepts the path whatever it holds. The failure must come when the slip is
        // made, as one Error box that contains the path.
        ASSERT_TRUE(DocumentSettings().setLogo(logo));
        ScriptedDialogs boxes;
        EXPECT_FALSE(generarboleta(datosEjemplo(), boxes, nullptr, march));
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown.first().kind, ShownBox::Error);
        EXPECT_TRUE(boxes.shown.first().text.contains(logo)) << qPrintable(boxes.shown.first().text);
        EXPECT_EQ(vistaBoleta(), nullptr);
        if (fifo)
            EXPECT_FALSE(fifo->fired()) << "the FIFO was waited on";
    }
    clearPath(logo);
}

// A settings file that cannot be used stops the slip with one box naming
// the file (and the key): never a slip that pays into the default account.
TEST_F(BoletaDeposito, ASettingsFileThatCannotBeUsedStopsTheSlip)
{
    // Two bad settings files. The first needs its length of 22 given because its bytes hold NULs,
    // and the one-argument QByteArray constructor would stop at the first of them; the second
    // holds a cuentaboleta the slip refuses. Each must stop the slip with one Error box that names
    // the problem and the file.
    const QString ini = DocumentSettings().file();
    for (const auto &[bytes, says] : {std::pair{QByteArray("[\0d\0o\0c\0u\0m\0e\0n\0t\0o\0s\0]\0", 22), "está dañado"},
                                      std::pair{QByteArray("[documentos]\ncuentaboleta=123\n"), "la clave cuentaboleta"}}) {
        SCOPED_TRACE(says);
        writeFile(ini, bytes);
        ScriptedDialogs boxes;
        EXPECT_FALSE(generarboleta(datosEjemplo(), boxes, nullptr, march));
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown.first().kind, ShownBox::Error);
        EXPECT_TRUE(boxes.shown.first().text.contains(QString::fromUtf8(says))) << qPrintable(boxes.shown.first().text);
        EXPECT_TRUE(boxes.shown.first().text.contains(ini)) << qPrintable(boxes.shown.first().text);
        EXPECT_EQ(vistaBoleta(), nullptr);
    }
}

// Runs child_boleta, from the test program's own folder, in both modes. Each run must end normally
// with exit code 0 and print only "mostrada", so the slip was shown and the program still ended
// cleanly with its window open.
TEST_F(BoletaDeposito, TheProgramEndsCleanlyWithASlipStillOnScreen)
{
    for (const char *mode : {"salir", "cerrar"}) {
        SCOPED_TRACE(mode);
        QProcess child;
        child.start(QCoreApplication::applicationDirPath() + QStringLiteral("/child_boleta"), {QLatin1String(mode)});
        ASSERT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        EXPECT_EQ(child.readAllStandardOutput().trimmed(), QByteArray("mostrada"));
    }
}

} // namespace
