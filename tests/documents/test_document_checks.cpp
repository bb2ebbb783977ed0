// The checks before both documents (order, texts and kinds of box), the
// period rule for every month, the CUIT display and the statement's stamp.
#include "documents/DocumentChecks.h"
#include "documents/DocumentData.h"
#include "platform/Dialogs.h"
#include "support/ScriptedDialogs.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Expected box texts, one for each kind of refusal the table below records; step5 holds a lone
// carriage return between its two lines.
const QString step1 = QStringLiteral("Mal introducido el parametro de division, es - o /");
const QString step2 = QStringLiteral("Se debe introducir periodo de la forma 00-0000 Ejem. 02-2017");
const QString step3 = QStringLiteral("Mes mal introducido, debe ser de la forma 00 Ejem. 03 para maezo");
const QString step4 = QString::fromUtf8("Año mal introducido, debe ser de la forma 0000 Ejem. 2017");
const QString step5 = QStringLiteral("No se pueder realizar la boleta de pago\rComuniquese con el sector de fiscalizacion del Sindicato");
const QString step6 = QStringLiteral("No puede imprimir la boleta sin empleados ingresados");
const QString step7 = QStringLiteral("Mal ingresado el PERIODO mm-aaaa");
const QString step8 = QStringLiteral("Mal ingresada la fecha de Vencimiento dd-mm-aaaa");

// Dates used as today: in March the period rule accepts 02 and 12, in January only 12, and on
// February 29 the just-ended month is 01.
const QDate march(2024, 3, 20);
const QDate january(2025, 1, 2);
const QDate february(2024, 2, 29);

// One row of the ordered-checks table: the document, the typed period and due date, the employee
// count and today's date, with the boxes expected in return.
struct CheckCase
{
    const char *what;
    Documento documento;
    QString periodo;
    QString vencimiento;
    int registros;
    QDate hoy;
    QList<ShownBox> boxes;  // empty: every check passes
};

// Expected boxes with the kind the checks use: in the table below every refusal is an information
// box except the month mismatch and the due date, which are errors.
ShownBox info(const QString &text) { return {ShownBox::Information, text}; }
ShownBox error(const QString &text) { return {ShownBox::Error, text}; }

class DocumentChecks : public ::testing::Test
{
protected:
    // Every test of this fixture runs under Spanish (Argentina), whose decimal separator is the
    // comma; the ",9-2024" case reads its month under it.
    LocaleScope locale{QLocale(QLocale::Spanish, QLocale::Argentina)};
};

TEST_F(DocumentChecks, TheFirstFailingCheckShowsItsOneBoxInOrder)
{
    const QString due = QStringLiteral("15-03-2024");
    const auto B = Documento::Boleta;
    const auto D = Documento::Declaracion;
    // The separator must sit at index 2 ("2-2017" has it at 1), and only an ASCII '-' or '/'
    // counts; after that the length must be exactly 7. In March (month 3) only 02 and 12 pass. A
    // leading blank gets its own box quoting the period as typed, a trailing blank alone passes,
    // and "2 -2024" reads as month 2.
    const CheckCase cases[] = {
        {"empty period: separator first", D, QString(), due, 0, march, {info(step1)}},
        {"blanks only", B, QStringLiteral("   "), due, 3, march, {info(step1)}},
        {"separator at place 2", D, QStringLiteral("2-2017"), due, 0, march, {info(step1)}},
        {"other dash", D, QString::fromUtf8("02–2017"), due, 0, march, {info(step1)}},
        {"full-width slash", D, QString::fromUtf8("02／2017"), due, 0, march, {info(step1)}},
        {"too short", D, QStringLiteral("02-17"), due, 0, march, {info(step2)}},
        {"too long", D, QStringLiteral("02-20171"), due, 0, march, {info(step2)}},
        {"letter in the month", D, QStringLiteral("0a-2017"), due, 0, march, {info(step3)}},
        {"letter in the year", D, QStringLiteral("02-20a7"), due, 0, march, {info(step4)}},
        {"current month", D, QStringLiteral("03-2017"), due, 0, march, {info(step5)}},
        {"two months back", D, QStringLiteral("01-2017"), due, 0, march, {info(step5)}},
        {"month 13", D, QStringLiteral("13-2017"), due, 0, march, {info(step5)}},
        {"month just ended", D, QStringLiteral("02-2017"), due, 0, march, {}},
        {"slash separator", D, QStringLiteral("02/2017"), due, 0, march, {}},
        {"blanks around", D, QStringLiteral(" 02-2017 "), due, 0, march,
         {info(QStringLiteral("El periodo \" 02-2017 \" empieza con espacios en blanco. Escriba el periodo sin "
                              "espacios, de la forma 00-0000 Ejem. 02-2017"))}},
        {"leading blank, slip", B, QStringLiteral(" 11-2026"), due, 3, march,
         {info(textoPeriodoConEspacios.arg(QStringLiteral(" 11-2026")))}},
        {"trailing blank", D, QStringLiteral("02-2017 "), due, 0, march, {}},
        {"December in March", D, QStringLiteral("12-2017"), due, 0, march, {}},
        {"December in January", D, QStringLiteral("12-2024"), due, 0, january, {}},
        {"January in January", D, QStringLiteral("01-2025"), due, 0, january, {info(step5)}},
        {"digit and blank as month", D, QStringLiteral("2 -2024"), due, 0, march, {}},
        {"statement never asks for employees", D, QStringLiteral("02-2024"), due, 0, march, {}},
        {"slip, refused period before empty list", B, QStringLiteral("03-2024"), due, 0, march, {info(step5)}},
        {"slip, empty list before a bad due date", B, QStringLiteral("02-2024"), QStringLiteral("nunca"), 0, march,
         {info(step6)}},
        {"slip with employees", B, QStringLiteral("02-2024"), due, 5, march, {}},
        {"month readings disagree", D, QStringLiteral(",9-2024"), due, 0, february, {error(step7)}},
        {"impossible due date", D, QStringLiteral("02-2024"), QStringLiteral("31-02-2024"), 0, march, {error(step8)}},
        {"empty due date", B, QStringLiteral("02-2024"), QString(), 2, march, {error(step8)}},
        {"due date with slashes", D, QStringLiteral("02-2024"), QStringLiteral("15/03/2024"), 0, march, {}},
    };
    for (const CheckCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh scripted dialog per case, so each shown list holds only that case's boxes.
        ScriptedDialogs boxes;
        DatosBoleta datos;
        datos.documento = c.documento;
        datos.periodo = c.periodo;
        datos.vencimiento = c.vencimiento;
        datos.registros = c.registros;
        // The check returns true exactly when no box was expected, and shows at most the single
        // box of the first check that fails.
        EXPECT_EQ(validardatosboleta(datos, boxes, c.hoy), c.boxes.isEmpty());
        EXPECT_EQ(boxes.shown, c.boxes);
    }
}

// The cheque texts are copied into the optional ChequeBoleta only once a slip reaches the employee
// check, even when that check then refuses.
TEST_F(DocumentChecks, TheSlipTakesItsTrimmedChequeTextsOnReachingTheEmployeeCheck)
{
    struct Case { QString periodo; int registros; bool taken; bool passes; };
    const Case cases[] = {
        {QStringLiteral("03-2024"), 4, false, false},  // refused before
        {QStringLiteral("02-2024"), 0, true, false},   // refused right there
        {QStringLiteral("02-2024"), 4, true, true},
    };
    for (const Case &c : cases) {
        ScriptedDialogs boxes;
        DatosBoleta datos;
        datos.documento = Documento::Boleta;
        datos.periodo = c.periodo;
        datos.vencimiento = QStringLiteral("15-03-2024");
        // Only blanks are stripped: the trailing tab survives, as the expected "Banco Nacion\t"
        // shows.
        datos.bancocheque = QStringLiteral("  Banco Nacion\t ");
        datos.numerocheque = QStringLiteral(" 00123 ");
        datos.registros = c.registros;
        // Both fields start as "antes", so an untouched struct can be told apart from one that was
        // written.
        ChequeBoleta cheque{QStringLiteral("antes"), QStringLiteral("antes")};
        EXPECT_EQ(validardatosboleta(datos, boxes, march, &cheque), c.passes) << qPrintable(c.periodo);
        EXPECT_EQ(cheque.bancocheque, c.taken ? QStringLiteral("Banco Nacion\t") : QStringLiteral("antes"));
        EXPECT_EQ(cheque.numerocheque, c.taken ? QStringLiteral("00123") : QStringLiteral("antes"));
    }
}

TEST_F(DocumentChecks, RefusalShowsOnTwoLines)
{
    // The refusal text keeps a lone carriage return between its lines; displayedText turns it, and
    // a CR-LF pair, into a single newline.
    EXPECT_EQ(textoperiodorechazado, step5);
    EXPECT_EQ(textoperiodorechazado.count(QChar(13)), 1);
    EXPECT_FALSE(textoperiodorechazado.contains(QChar(10)));
    EXPECT_EQ(displayedText(textoperiodorechazado).split(QLatin1Char('\n')),
              QStringList({QStringLiteral("No se pueder realizar la boleta de pago"),
                           QStringLiteral("Comuniquese con el sector de fiscalizacion del Sindicato")}));
    EXPECT_EQ(displayedText(QStringLiteral("a\r\nb")), QStringLiteral("a\nb"));
}

// Each document refuses a code it prints that is not all digits of its
// length; the slip prints only codigoboleta.
TEST(PrintedCodes, TheFirstCodeThatIsNotAllDigitsOfItsLengthIsNamed)
{
    // All-digit codes of the required lengths: 40 for codigoboleta, 52 for codigodeclaracion, 12
    // for codigocantidades.
    const QString boleta(40, u'1'), declaracion(52, u'2'), cantidades(12, u'3');
    struct Case
    {
        const char *what;
        QString codigoboleta, codigodeclaracion, codigocantidades;
        const char *malaBoleta;       // nullptr: the slip may print
        const char *malaDeclaracion;  // nullptr: the statement may print
        QString codigoNombrado;
    };
    // The statement checks codigoboleta, codigodeclaracion, then codigocantidades and names the
    // first bad one, which is why three empty codes name codigoboleta. Only the first two codes
    // are trimmed before the check.
    const Case cases[] = {
        {"all three valid", boleta, declaracion, cantidades, nullptr, nullptr, {}},
        {"blanks around the two long codes are trimmed", u' ' + boleta + u' ', declaracion + u' ', cantidades,
         nullptr, nullptr, {}},
        {"codigoboleta one digit short", boleta.left(39), declaracion, cantidades, "codigoboleta", "codigoboleta",
         boleta.left(39)},
        {"codigoboleta with a letter", boleta.left(39) + u'A', declaracion, cantidades, "codigoboleta",
         "codigoboleta", boleta.left(39) + u'A'},
        {"codigoboleta empty", QString(), QString(), QString(), "codigoboleta", "codigoboleta", QString()},
        {"codigodeclaracion one digit long: only the statement", boleta, declaracion + u'2', cantidades, nullptr,
         "codigodeclaracion", declaracion + u'2'},
        {"codigocantidades is not trimmed", boleta, declaracion, cantidades + u' ', nullptr, "codigocantidades",
         cantidades + u' '},
        {"a minus sign is no digit", boleta, declaracion, u'-' + cantidades.left(11), nullptr, "codigocantidades",
         u'-' + cantidades.left(11)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DatosDocumento datos;
        datos.codigoboleta = c.codigoboleta;
        datos.codigodeclaracion = c.codigodeclaracion;
        datos.codigocantidades = c.codigocantidades;
        for (const auto &[documento, mala] :
             {std::pair{Documento::Boleta, c.malaBoleta}, std::pair{Documento::Declaracion, c.malaDeclaracion}}) {
            const std::optional<CodigoImpreso> malo = codigoNoImprimible(datos, documento);
            // ASSERT ends the whole test at the first mismatch, because the loops run inside the
            // test body.
            ASSERT_EQ(malo.has_value(), mala != nullptr);
            if (malo) {
                EXPECT_STREQ(malo->nombre, mala);
                // The named code is the stored text, untrimmed: for example, the twelve threes
                // together with their trailing blank.
                EXPECT_EQ(malo->codigo, c.codigoNombrado);
                // The required length follows the name: 40, 52, or otherwise 12.
                const qsizetype largo = QString::fromLatin1(mala) == QLatin1String("codigoboleta") ? 40
                    : QString::fromLatin1(mala) == QLatin1String("codigodeclaracion")            ? 52
                                                                                                 : 12;
                EXPECT_EQ(malo->digitos, largo);
            }
        }
    }
}

TEST(PeriodRule, EveryMonthAcceptsTheMonthJustEndedAndDecember)
{
    // Indexed by the current month, with slot 0 unused. March accepts {2, 12}, January only {12}
    // because its just-ended month is December, and December accepts {11, 12}.
    const std::set<int> accepted[13] = {
        {},
        {12},         // January: December only
        {1, 12}, {2, 12}, {3, 12}, {4, 12}, {5, 12}, {6, 12}, {7, 12}, {8, 12}, {9, 12}, {10, 12},
        {11, 12},     // December
    };
    // Months -1 through 14 include values outside 1..12, and every one of them must be refused.
    for (int mesactual = 1; mesactual <= 12; ++mesactual)
        for (int mes = -1; mes <= 14; ++mes)
            EXPECT_EQ(periodohabilitado(mes, mesactual), accepted[mesactual].count(mes) == 1)
                << "month " << mes << " in month " << mesactual;
}

TEST(PeriodRule, TheYearPlaysNoPart)
{
    ScriptedDialogs boxes;
    DatosBoleta datos;
    // A valid due date, so that only the period rule can refuse.
    datos.vencimiento = QStringLiteral("10-04-2030");
    for (const QString &periodo : {QStringLiteral("02-2017"), QStringLiteral("02-2031"), QStringLiteral("12-1999")}) {
        datos.periodo = periodo;
        // A past year (2017), a future one (2031) and 1999 all pass in March 2030, on the first
        // and last day alike: only a month of 02 or 12 matters.
        EXPECT_TRUE(validardatosboleta(datos, boxes, QDate(2030, 3, 1))) << qPrintable(periodo);
        EXPECT_TRUE(validardatosboleta(datos, boxes, QDate(2030, 3, 31))) << qPrintable(periodo);
    }
    // Across the turn of the year: December of either year in January.
    for (const QString &periodo : {QStringLiteral("12-2024"), QStringLiteral("12-2025")}) {
        datos.periodo = periodo;
        EXPECT_TRUE(validardatosboleta(datos, boxes, QDate(2025, 1, 15))) << qPrintable(periodo);
    }
    // November is refused in January, because the just-ended month there is 12.
    datos.periodo = QStringLiteral("11-2024");
    EXPECT_FALSE(validardatosboleta(datos, boxes, QDate(2025, 1, 15)));
    // The one dialog object has collected boxes across every call, so a single box overall means
    // the earlier passing calls showed none.
    EXPECT_EQ(boxes.shown.size(), 1);
}

TEST(PeriodMonth, ReadsTheFirstTwoCharactersRoundedHalfToEven)
{
    // A plain TEST, so no fixture locale applies. English makes '.' the decimal point: ".5" reads
    // 0.5, which rounds half to even to 0, and letters or an empty period give 0.
    LocaleScope locale(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case { QString periodo; int mes; };
    const Case cases[] = {
        {QStringLiteral("03-2017"), 3}, {QStringLiteral("12/2017"), 12}, {QStringLiteral(" 07-2017"), 7},
        {QStringLiteral("3 -2017"), 3}, {QStringLiteral(".5-2017"), 0}, {QStringLiteral("ab-2017"), 0},
        {QString(), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mesperiodo(c.periodo), c.mes) << qPrintable(c.periodo);
}

TEST(CuitDisplay, DashAfterTheSecondAndBeforeTheLastCharacter)
{
    struct Case { QString cuit; QString shown; };
    // The CUIT is trimmed, then a dash goes after the second character and another before the
    // last. "123" has nothing between them and becomes "12--3"; "12" and an empty CUIT stay as
    // they are.
    const Case cases[] = {
        {QStringLiteral("30712345678"), QStringLiteral("30-71234567-8")},
        {QStringLiteral("  20123456789 "), QStringLiteral("20-12345678-9")},
        {QStringLiteral("123"), QStringLiteral("12--3")},
        {QStringLiteral("12"), QStringLiteral("12")},
        {QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatearcuit(c.cuit), c.shown) << qPrintable(c.cuit);
}

TEST(StatementStamp, CuitThenDayMonthYearHourMinute)
{
    // The trimmed CUIT is followed by ddMMyyyy and HHmm, with seconds dropped, so 2024-04-03
    // 09:07:55 adds 03042024 and 0907.
    EXPECT_EQ(sellodeclaracion(QStringLiteral(" 30712345678 "), QDateTime(QDate(2024, 4, 3), QTime(9, 7, 55))),
              QStringLiteral("30712345678030420240907"));
    EXPECT_EQ(sellodeclaracion(QStringLiteral("30712345678"), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59))),
              QStringLiteral("30712345678311220232359"));

    // The overload taking date and time strings picks characters by position rather than parsing
    // them. Dates and times without leading zeros therefore give the shifted stamps recorded here,
    // and empty strings leave just the CUIT.
    struct Case { QString fecha; QString hora; QString stamp; };
    const Case cases[] = {
        {QStringLiteral("03/04/2024"), QStringLiteral("09:07:55"), QStringLiteral("X030420240907")},
        {QStringLiteral("5/3/2024"), QStringLiteral("9:07:55"), QStringLiteral("X5//2249:7:")},
        {QStringLiteral("5/3/24"), QStringLiteral(" 9:07"), QStringLiteral("X5//2907")},
        {QString(), QString(), QStringLiteral("X")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sellodeclaracion(QStringLiteral("X"), c.fecha, c.hora), c.stamp) << qPrintable(c.fecha);
}

} // namespace
