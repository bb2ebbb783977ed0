// The employees window driven as the user drives it: typing in the boxes,
// clicks on the grid, the command buttons and the picture buttons, Enter and
// Tab. What is stored is read back from the database file with a reader of
// its own.
#include "employees/Em.h"

#include "companies/EP.h"
#include "core/Conversions.h"
#include "core/DataSource.h"
#include "core/SharedValues.h"
#include "documents/BoletaDeposito.h"
#include "documents/DeclaracionJurada.h"
#include "import/Importar.h"
#include "platform/GridModel.h"
#include "platform/PictureButton.h"
#include "platform/Report.h"
#include "platform/ReportPreview.h"
#include "support/PageImages.h"
#include "support/Processes.h"
#include "support/RegisterFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestHelpers.h"
#include "support/WindowProbe.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDialog>
#include <QFileDialog>
#include <QProcess>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

const QString alfa = QStringLiteral("20111111112");
const QString beta = QStringLiteral("30222222223");

ShownBox errorBox(const char *text)
{
    return {ShownBox::Error, QString::fromUtf8(text)};
}

EmployeeRow employee(const QString &cuil, const QString &cuit, const QString &nombre, double sueldo,
                     double acuerdos, double aporte2, double aporte25, int afiliado,
                     const QString &fechabaja = QStringLiteral(""))
{
    EmployeeRow row;
    row.cuil = cuil;
    row.cuit = cuit;
    row.empresa = QStringLiteral("Empresa ") + cuit;
    row.apellidoynombre = nombre;
    row.categoria = QStringLiteral("Cat");
    row.sueldo = sueldo;
    row.acuerdos = acuerdos;
    row.aporte2 = aporte2;
    row.aporte25 = aporte25;
    row.total = aporte2 + aporte25;
    row.fechaalta = QStringLiteral("01-02-2015");
    row.fechabaja = fechabaja;
    row.afiliado = afiliado;
    return row;
}

// The stored rows of one company, in the table's order.
QList<EmployeeRow> rowsOf(const RegisterFixture &db, const QString &cuit)
{
    QList<EmployeeRow> rows;
    for (const EmployeeRow &row : db.employees())
        if (row.cuit.toString() == cuit)
            rows.append(row);
    return rows;
}

class EmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetSharedValues();
        carpetadatos = db.folder();
        Em::setDateSource([] { return QDate(2017, 11, 20); });
        // The company of the window, which the documents read.
        db.addCompany({alfa, QStringLiteral("Alfa SA"), QStringLiteral("Detalle de la empresa"), QStringLiteral("Calle 1"),
                       QStringLiteral("4444 * Valdoria"), QStringLiteral("7")});
    }
    void TearDown() override
    {
        em.reset();
        Em::setDateSource({});
    }

    // Creates the window for a company, shows it and makes it active.
    Em &open(const QString &cuit = alfa, const QString &empresa = QStringLiteral("Alfa SA"))
    {
        em = std::make_unique<Em>(cuit, empresa, [this] { ++closings; });
        em->show();
        em->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(em.get()));
        return *em;
    }

    WindowProbe probe() const { return WindowProbe(em.get()); }
    QLineEdit *box(const char *name) const { return probe().box(name); }
    QString text(const char *name) const { return probe().text(name); }
    QString caption(const char *name) const { return probe().caption(name); }
    QCheckBox *member() const { return probe().child<QCheckBox>("Check1"); }
    QTableView *grid() const { return probe().grid(); }
    PictureButton *picture(const char *name) const { return probe().picture(name); }
    void click(const char *name) { probe().click(name); }
    void clickButton(const char *name) { probe().clickButton(name); }

    // Replaces a box's text the way typing over a selection does.
    void type(const char *name, const QString &value)
    {
        QLineEdit *edit = box(name);
        edit->setFocus();
        edit->selectAll();
        if (value.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, value);
    }

    void fill(const QString &cuil, const QString &nombre, const QString &categoria, const QString &sueldo,
              const QString &acuerdos, bool afiliado, const QString &alta = QStringLiteral("01-03-2016"),
              const QString &baja = QString())
    {
        if (member()->isChecked() != afiliado)
            QTest::mouseClick(member(), Qt::LeftButton);
        box("Text1")->setText(cuil);
        box("Text2")->setText(nombre);
        box("Text3")->setText(categoria);
        box("Text4")->setText(sueldo);
        box("Text6")->setText(acuerdos);
        box("Text12")->setText(alta);
        box("Text13")->setText(baja);
    }

    // The CUILs the grid shows, top to bottom.
    QStringList listed() const { return probe().gridColumn(0); }

    void clickRow(int row) { probe().clickCell(row, 3); }

    // The four amount boxes: SUELDO, O. CONCEPTOS, APORTE 2 %, APORTE 2.5%.
    QStringList amounts() const { return {text("Text4"), text("Text6"), text("Text5"), text("Text7")}; }

    // The sworn statement and the deposit slip (the slip's button enabled
    // first), each refused with one information box holding every
    // fragment; no statement is left on the screen.
    void expectBothDocumentsRefused(ScriptedDialogs &scripted, const QStringList &fragments)
    {
        for (const char *documento : {"Image5", "Image3"}) {
            SCOPED_TRACE(documento);
            scripted.shown.clear();
            em->setBoletaHabilitada(true);
            click(documento);
            ASSERT_EQ(scripted.shown.size(), 1);
            EXPECT_EQ(scripted.shown.first().kind, ShownBox::Information);
            for (const QString &fragment : fragments)
                EXPECT_TRUE(scripted.shown.first().text.contains(fragment)) << qPrintable(scripted.shown.first().text);
            EXPECT_EQ(declaracionActual(), nullptr);
        }
    }

    // The "Caja de Control" captions and Label42, in the order Empleados,
    // Sueldos, Aportes 2%, AF., No Af., Aporte 2.5%, O Conceptos, Total, bajas.
    QStringList caja() const
    {
        QStringList texts;
        for (const char *name : {"Label10", "Label13", "Label14", "Label23", "Label24", "Label18", "Label20",
                                 "Label32", "Label42"})
            texts << caption(name);
        return texts;
    }

    LocaleScope locale{QLocale(QLocale::English, QLocale::UnitedStates)};
    RegisterFixture db;
    ScriptedDialogs boxes;
    std::unique_ptr<Em> em;
    int closings = 0;
};

// --- Load, layout, activation -----------------------------------------------

struct LoadDate
{
    QDate today;
    const char *periodo;
    const char *vencimiento;
};

class EmLoadDates : public EmTest, public ::testing::WithParamInterface<LoadDate>
{
};

TEST_P(EmLoadDates, ProposesThePreviousMonthAndThe15thOfThisMonth)
{
    const LoadDate c = GetParam();
    Em::setDateSource([c] { return c.today; });
    open();
    EXPECT_EQ(text("Text8"), QString::fromLatin1(c.periodo));
    EXPECT_EQ(text("Text11"), QString::fromLatin1(c.vencimiento));
    EXPECT_EQ(em->periodo(), QString::fromLatin1(c.periodo));
    EXPECT_EQ(em->vencimiento(), QString::fromLatin1(c.vencimiento));
}

INSTANTIATE_TEST_SUITE_P(Dates, EmLoadDates,
                         ::testing::Values(LoadDate{QDate(2017, 11, 20), "10-2017", "15-11-2017"},
                                           LoadDate{QDate(2018, 1, 5), "12-2017", "15-01-2018"},
                                           LoadDate{QDate(2017, 10, 31), "09-2017", "15-10-2017"},
                                           LoadDate{QDate(2017, 12, 1), "11-2017", "15-12-2017"}));

TEST_F(EmTest, LoadsWithZeroAmountsUncheckedMarkEmptyBoxesAndTheSlipButtonOff)
{
    open();
    EXPECT_EQ(em->windowTitle(), QStringLiteral("Empleados"));
    EXPECT_EQ(em->size(), QSize(825, 583));
    EXPECT_EQ(em->minimumSize(), em->maximumSize());
    EXPECT_EQ(amounts(), QStringList({"0", "0", " 0", "0"}));
    EXPECT_FALSE(member()->isChecked());
    for (const char *name : {"Text1", "Text2", "Text3", "Text12", "Text13", "Text14", "Text15"})
        EXPECT_EQ(text(name), QString()) << name;
    // No employees: the totals keep their empty captions and the words box
    // its designed caption.
    EXPECT_EQ(caja(), QStringList(9, QString()));
    EXPECT_EQ(caption("NumLetra1"), QStringLiteral("NumLetra1"));
    for (const char *hidden : {"Text9", "Text10", "Check2", "Label29", "Label30"})
        EXPECT_FALSE(em->findChild<QWidget *>(QLatin1String(hidden))->isVisible()) << hidden;

    int slips = 0;
    em->setGenerarBoleta([&slips](Em &) { ++slips; });
    EXPECT_FALSE(em->boletaHabilitada());
    click("Image3");
    EXPECT_EQ(slips, 0);
    em->setBoletaHabilitada(true);
    click("Image3");
    EXPECT_EQ(slips, 1);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(EmTest, ListsTheCompanysEmployeesInNameOrderWithTenColumnsInStandardFormat)
{
    LocaleScope locale{QLocale(QLocale::Spanish, QLocale::Argentina)};
    db.addEmployee(employee("3", alfa, "Zapata", 1234567.5, 0, 20, 25, 1));
    db.addEmployee(employee("9", beta, "Abril", 1000, 0, 20, 25, 1));
    db.addEmployee(employee("1", alfa, "Acosta", 800, 200, 20, 0, 0));
    db.addEmployee(employee("2", alfa, "medina", 10, 0, 0.2, 0, 0));
    open();

    EXPECT_EQ(listed(), QStringList({"1", "2", "3"}));
    const QAbstractItemModel *model = grid()->model();
    QStringList headings;
    for (int column = 0; column < model->columnCount(); ++column)
        headings << model->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headings, QStringList({"Cuil", "Cuit", "Empresa", "Apellido y Nombre", "categoria", "Sueldo",
                                     "O. Conceptos", "Aporte 2%", "Aporte 2.5%", "AFILIADO"}));
    QStringList last;
    for (int column = 0; column < model->columnCount(); ++column)
        last << model->index(2, column).data().toString();
    EXPECT_EQ(last, QStringList({"3", alfa, "Empresa " + alfa, "Zapata", "Cat", "1.234.567,50", "0,00", "20,00",
                                 "25,00", "1"}));
    EXPECT_TRUE(grid()->verticalHeader()->isVisible());
    EXPECT_EQ(grid()->editTriggers(), QAbstractItemView::NoEditTriggers);

    // The activation ran the totals over the three employees.
    EXPECT_EQ(caja(), QStringList({" 3", "1235377,50", "40,20", "1", "2", "25,00", "200,00", "265,20", "0"}));
    EXPECT_FALSE(em->Data1->hasCurrent());
    EXPECT_EQ(em->letras(), caption("NumLetra1"));
    EXPECT_TRUE(em->letras().startsWith(QStringLiteral("SON PESOS DOSCIENTOS SESENTA Y CINCO")))
        << em->letras().toStdString();
    EXPECT_EQ(codigocantidades, QStringLiteral("000300010002"));
}

// The list in the Spanish order: an accented vowel with its letter (the
// unaccented name first), Ñ after N (also written as N and a combining
// tilde), letter case aside, equal names in the order they were entered.
// The program's order lives on its own connection only: the sqlite3 shell
// still writes the file the window used, and the window lists what the
// shell wrote in its place.
TEST_F(EmTest, ListsTheNamesInTheSpanishOrderAndLeavesTheFileToAnyProgram)
{
    // Entered in this order: the CUIL is the place of entry.
    const char *const nombres[] = {"zeta",  "Ábalos Ana", "Abalos Beto", "abalos ana", "Ñandu Elsa",
                                   "Nuñez", "Oscar",      "Nuñez",       "ÑANDU",      "Ángel",
                                   "Angel", "Élida",      "Eliana",      "Nunez",      "nuñez",
                                   "Núñez", "Nun\u0303ez", "Nuño"};
    int cuil = 1;
    for (const char *nombre : nombres)
        db.addEmployee(employee(QString::number(cuil++), alfa, QString::fromUtf8(nombre), 1000, 0, 20, 25, 1));
    db.addEmployee(employee("99", beta, "Aaron", 1000, 0, 20, 25, 1));
    open();
    const QStringList spanish = {"4",  "2",  "3",  "11", "10", "13", "12", "14", "6", "8",
                                 "15", "17", "16", "18", "9",  "5",  "7",  "1"};
    EXPECT_EQ(listed(), spanish);

    // The window saves one more; then the shell, knowing nothing of the
    // program's collation, writes and reads the file.
    fill(QStringLiteral("30"), QStringLiteral("Ñu"), QStringLiteral("Ofic"), QStringLiteral("1000"),
         QStringLiteral("0"), true);
    click("Image1");
    ASSERT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.shown.value(0).text);
    const QString shell = sqlite(db.databaseFile(),
                                 QStringLiteral("INSERT INTO Empleados (cuil, cuit, empresa, apellidoynombre, sueldo) "
                                                "VALUES ('31', '%1', 'Alfa SA', 'ÁBALOS ANA', 10);"
                                                "SELECT count(*) FROM Empleados WHERE cuit = '%1';"
                                                "SELECT count(*) FROM sqlite_master WHERE sql LIKE '%espanol%';"
                                                "PRAGMA integrity_check;")
                                     .arg(alfa));
    EXPECT_EQ(shell, QStringLiteral("20\n0\nok"));

    em->recargarLista();
    QStringList expected = spanish;
    expected.insert(2, QStringLiteral("31"));               // after the Ábalos Ana entered before it
    expected.insert(expected.indexOf("5") + 1, QStringLiteral("30"));  // after Ñandu Elsa, before Oscar
    EXPECT_EQ(listed(), expected);
}

// The grid's headers keep the window's settings and size themselves as Qt's
// own headers would over the same rows; the record selector column wherever
// the mark is: among the first hundred rows, the last hundred, between them,
// or on no row.
TEST_F(EmTest, TheGridsHeadersSizeAsQtsOwnHeadersWouldWhereverTheMarkIs)
{
    db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 249)"
                              " INSERT INTO Empleados (cuil, cuit, apellidoynombre) SELECT printf('20%09d', i), ?,"
                              " printf('N%03d', i) FROM n"),
               {alfa});
    open();
    QHeaderView *header = grid()->verticalHeader();
    EXPECT_EQ(header->defaultSectionSize(), 18);
    EXPECT_EQ(header->minimumSectionSize(), 16);
    EXPECT_FALSE(header->highlightSections());
    EXPECT_TRUE(header->sectionsClickable());
    EXPECT_FALSE(grid()->horizontalHeader()->highlightSections());
    QHeaderView qts(Qt::Vertical, grid());
    qts.setModel(grid()->model());
    QHeaderView qtsHeadings(Qt::Horizontal, grid());
    qtsHeadings.setModel(grid()->model());
    EXPECT_EQ(grid()->horizontalHeader()->sizeHint(), qtsHeadings.sizeHint());
    for (const int position : {0, 99, 100, 150, 249, -1}) {
        SCOPED_TRACE(position);
        if (position >= 0) {
            em->Data1->setPosition(position);
        } else {
            em->Data1->moveLast();
            em->Data1->moveNext();
        }
        ASSERT_EQ(em->Data1->position(), position);
        ASSERT_EQ(header->count(), 250);
        EXPECT_EQ(header->sizeHint(), qts.sizeHint());
        EXPECT_EQ(header->model()->headerData(qMax(position, 0), Qt::Vertical, Qt::DecorationRole).isNull(), position < 0);
    }
}

// The grid shows the list row for row, with the first record current and
// marked, after records added and deleted by another program (a few: rows
// inserted and removed; many: the rows reset) and deleted through the list.
TEST_F(EmTest, TheGridShowsTheListRowForRowAfterRecordsComeAndGo)
{
    const auto add = [this](int from, int to) {
        db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
                                  " INSERT INTO Empleados (cuil, cuit, apellidoynombre) SELECT printf('20%09d', i), ?,"
                                  " printf('N%03d', i) FROM n"),
                   {from, to, alfa});
    };
    add(0, 29);
    open();
    // The company's CUILs in name order (every name is in capitals).
    const auto stored = [this] {
        QList<std::pair<QString, QString>> rows;
        for (const EmployeeRow &row : db.employees())
            if (row.cuit == alfa)
                rows.append({row.apellidoynombre.toString(), row.cuil.toString()});
        std::sort(rows.begin(), rows.end());
        QStringList cuils;
        for (const auto &row : std::as_const(rows))
            cuils << row.second;
        return cuils;
    };
    QSignalSpy resets(grid()->model(), &QAbstractItemModel::modelReset);
    const auto showsTheList = [&](const char *step, int resetsSoFar) {
        SCOPED_TRACE(step);
        EXPECT_EQ(listed(), stored());
        EXPECT_EQ(grid()->verticalHeader()->count(), em->Data1->recordCount());
        EXPECT_EQ(grid()->currentIndex().row(), 0);
        EXPECT_EQ(em->Data1->position(), 0);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(grid()->model()->headerData(row, Qt::Vertical, Qt::DecorationRole).isNull(), row != 0) << row;
        EXPECT_EQ(resets.size(), resetsSoFar);
    };

    add(100, 100);
    ASSERT_TRUE(em->recargarLista());
    showsTheList("one added at the end", 0);
    // What the view keeps of a row (its selection, say) stays with the
    // record while a few rows come and go before it.
    const QPersistentModelIndex kept = grid()->model()->index(20, 0);
    ASSERT_EQ(kept.data().toString(), "20000000020");
    db.execute(QStringLiteral("DELETE FROM Empleados WHERE cuil IN ('20000000000', '20000000007')"));
    ASSERT_TRUE(em->recargarLista());
    showsTheList("the first and another gone", 0);
    EXPECT_EQ(kept.row(), 18);
    EXPECT_EQ(kept.data().toString(), "20000000020");

    em->Data1->setPosition(5);
    em->Data1->deleteCurrent();
    em->Data1->moveFirst();
    showsTheList("one deleted through the list", 0);
    ASSERT_TRUE(em->recargarLista());
    showsTheList("read again unchanged", 0);

    db.execute(QStringLiteral("UPDATE Empleados SET apellidoynombre = 'N015a' WHERE cuil = ?"), {"20000000100"});
    ASSERT_TRUE(em->recargarLista());
    EXPECT_EQ(listed().mid(12, 3), QStringList({"20000000015", "20000000100", "20000000016"}));
    showsTheList("the last moved among the first", 1);
    add(30, 69);
    ASSERT_TRUE(em->recargarLista());
    showsTheList("forty added", 2);

    // Scrolled away from the current row, the grid comes back to it when the
    // list moves to it or is read again, even when it was current already.
    QScrollBar *scroll = grid()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    scroll->setValue(scroll->maximum());
    em->Data1->moveFirst();
    EXPECT_EQ(scroll->value(), 0);
    scroll->setValue(scroll->maximum());
    ASSERT_TRUE(em->recargarLista());
    EXPECT_EQ(scroll->value(), 0) << "read again";
}

TEST(EmStandardFormat, GroupsThousandsWithTwoDecimalsUnderEitherSeparator)
{
    {
        LocaleScope locale{QLocale(QLocale::English, QLocale::UnitedStates)};
        EXPECT_EQ(GridModel::standardFormat(1234567.125), QStringLiteral("1,234,567.13"));
        EXPECT_EQ(GridModel::standardFormat(-1234.5), QStringLiteral("-1,234.50"));
        EXPECT_EQ(GridModel::standardFormat(999), QStringLiteral("999.00"));
        EXPECT_EQ(GridModel::standardFormat(0), QStringLiteral("0.00"));
    }
    LocaleScope locale{QLocale(QLocale::Spanish, QLocale::Argentina)};
    EXPECT_EQ(GridModel::standardFormat(1000), QStringLiteral("1.000,00"));
    EXPECT_EQ(GridModel::standardFormat(-100000.5), QStringLiteral("-100.000,50"));
}

TEST_F(EmTest, KeepsTheCuitTrimmedAndTheNameAsTypedAndListsTheStoredCuitsEmployees)
{
    db.addEmployee(employee("1", alfa, "Acosta", 800, 200, 20, 0, 0));
    open(QStringLiteral(" ") + alfa + QStringLiteral("  "), QStringLiteral(" Alfa SA "));
    EXPECT_EQ(caption("Label7"), alfa);
    EXPECT_EQ(caption("Label8"), QStringLiteral(" Alfa SA "));
    EXPECT_EQ(em->cuit(), alfa);
    EXPECT_EQ(em->empresa(), QStringLiteral(" Alfa SA "));
    EXPECT_EQ(listed(), QStringList({"1"}));

    fill(QStringLiteral("5"), QStringLiteral("Nuevo"), QStringLiteral("C"), QStringLiteral("100"),
         QStringLiteral("0"), false);
    click("Image1");
    const QList<EmployeeRow> rows = db.employees();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(1).cuit, QVariant(alfa));
    EXPECT_EQ(rows.at(1).empresa, QVariant(QStringLiteral(" Alfa SA ")));
}

TEST_F(EmTest, EachActivationReadsTheListAgainAndRunsTheTotals)
{
    db.addEmployee(employee("1", alfa, "Acosta", 800, 200, 20, 0, 0));
    open();
    EXPECT_EQ(listed(), QStringList({"1"}));
    EXPECT_EQ(caption("Label10"), QStringLiteral(" 1"));

    db.addEmployee(employee("0", alfa, "Aaron", 1000, 0, 20, 25, 1));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(listed(), QStringList({"1"}));  // not active: nothing read

    em->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(em.get()));
    EXPECT_EQ(listed(), QStringList({"0", "1"}));
    EXPECT_EQ(caption("Label10"), QStringLiteral(" 2"));
    EXPECT_EQ(caption("Label32"), QStringLiteral("265.00"));
}

TEST_F(EmTest, ComingBackFromAWindowOfItsOwnIsNoActivation)
{
    db.addEmployee(employee("1", alfa, "Acosta", 800, 200, 20, 0, 0));
    open();
    clickRow(0);
    db.addEmployee(employee("0", alfa, "Aaron", 1000, 0, 20, 25, 1));
    // A message box or a preview opened on the window, then closed.
    QDialog own(em.get());
    own.show();
    own.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&own] { return QGuiApplication::focusWindow() == own.windowHandle(); }));
    own.close();
    em->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return QGuiApplication::focusWindow() == em->windowHandle(); }));
    EXPECT_EQ(listed(), QStringList({"1"}));
    EXPECT_TRUE(em->Data1->hasCurrent());
    EXPECT_EQ(caption("Label10"), QStringLiteral(" 1"));
}

// The window's own boxes are real message boxes, destroyed when they close;
// the focus then comes back to the window as the window manager gives it
// back. That return is no activation: the list is not read again, so a row
// chosen stays current and a refusal or a Cancel changes nothing.
class RealBoxes
{
public:
    // Every box that opens is closed with the given button, and the focus
    // goes back to the window.
    RealBoxes(QWidget *window, QMessageBox::StandardButton answer) : m_window(window), m_answer(answer)
    {
        setDialogs(nullptr);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { closeOpenBox(); });
        m_timer.start(10);
    }
    ~RealBoxes() { m_timer.stop(); }
    QStringList texts;

private:
    void closeOpenBox()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || m_closing)
            return;
        m_closing = true;
        texts << box->text();
        // Wait until the box has the focus, as a user's click would.
        (void)QTest::qWaitFor([box] { return QGuiApplication::focusWindow() == box->windowHandle(); }, 2000);
        box->button(m_answer)->click();
        QTimer::singleShot(0, m_window, [this] {
            m_window->activateWindow();
            m_closing = false;
        });
    }
    QWidget *m_window;
    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
    bool m_closing = false;
};

TEST_F(EmTest, ClosingOneOfItsOwnMessageBoxesIsNoActivation)
{
    struct Case
    {
        const char *what;
        QMessageBox::StandardButton answer;
        std::function<void()> command;
        const char *box;
    };
    const Case cases[] = {
        {"Cancel on deleting all", QMessageBox::Cancel, [this] { click("Image6"); },
         "Esta seguro de Borrar todos los empleados?"},
        {"a refused save", QMessageBox::Ok,
         [this] {
             box("Text1")->setText(QString());
             click("Image1");
         },
         "Ingrese datos"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db.addEmployee(employee("1", alfa, "Acosta", 800, 200, 20, 0, 0));
        open();
        clickRow(0);
        db.addEmployee(employee("0", alfa, "Aaron", 1000, 0, 20, 25, 1));
        {
            RealBoxes real(em.get(), c.answer);
            c.command();
            ASSERT_TRUE(QTest::qWaitFor([this] { return QGuiApplication::focusWindow() == em->windowHandle(); }));
            QTest::qWait(50);
            EXPECT_EQ(real.texts, QStringList{QString::fromUtf8(c.box)});
        }
        setDialogs(&boxes);
        EXPECT_EQ(listed(), QStringList({"1"})) << "the list was read again";
        EXPECT_TRUE(em->Data1->hasCurrent());
        EXPECT_EQ(caption("Label10"), QStringLiteral(" 1"));
        em.reset();
        db.execute(QStringLiteral("DELETE FROM Empleados"));
    }
}

// A list that cannot be read is told once: closing that box brings the
// focus back, which must not read the list again and show the box again.
TEST_F(EmTest, AListThatCannotBeReadIsToldOnceNotInALoop)
{
    ASSERT_TRUE(QDir().mkpath(db.folder() + QStringLiteral("/roto")));
    writeFile(db.folder() + QStringLiteral("/roto/boleta.mdb"), QByteArray(4096, 'x'));
    carpetadatos = db.folder() + QStringLiteral("/roto");
    em = std::make_unique<Em>(alfa, QStringLiteral("Alfa SA"));
    RealBoxes real(em.get(), QMessageBox::Ok);
    em->show();
    em->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&real] { return !real.texts.isEmpty(); }));
    ASSERT_TRUE(QTest::qWaitFor([this] { return QGuiApplication::focusWindow() == em->windowHandle(); }));
    QTest::qWait(200);
    ASSERT_EQ(real.texts.size(), 1) << qPrintable(real.texts.join(u'\n'));
    EXPECT_TRUE(real.texts.first().contains(QStringLiteral("leer la lista de empleados")));
    setDialogs(&boxes);
}

TEST_F(EmTest, TheImportCommandRunsItsHookThenReadsTheListAndRunsTheTotals)
{
    open();
    int imports = 0;
    em->setAbrirImportacion([&](Em &ventana) {
        ++imports;
        EXPECT_EQ(&ventana, em.get());
        db.addEmployee(employee("7", alfa, "Importado", 1000, 0, 20, 25, 1));
    });
    click("Image7");
    EXPECT_EQ(imports, 1);
    EXPECT_EQ(listed(), QStringList({"7"}));
    EXPECT_EQ(caption("Label32"), QStringLiteral("45.00"));

    int statements = 0;
    em->setGenerarDeclaracion([&](Em &) { ++statements; });
    click("Image5");
    EXPECT_EQ(statements, 1);
}

// Image7 opens the import window modally over the employees window; its
// lines go to this company and the list shows them once the window closes.
TEST_F(EmTest, ImportButtonOpensTheImportWindowForThisCompany)
{
    QTemporaryDir programa;
    carpetaprograma = programa.path();
    writeFile(programa.filePath(QStringLiteral("importar.txt")),
              "30111;Zeta Ana;Peon;1000;20;25;0;01-01-2017;45;;1\r\n"
              "30222;Alba Juan;Peon;2000;40;0;0;01-01-2017;40;;0\r\n");
    open();
    QString title;
    bool modal = false;
    QTimer::singleShot(0, [&] {
        auto *ventana = qobject_cast<Importar *>(QApplication::activeModalWidget());
        ASSERT_NE(ventana, nullptr);
        title = ventana->windowTitle();
        modal = ventana->isModal();
        QTest::mouseClick(ventana->findChild<PictureButton *>(QStringLiteral("Image1")), Qt::LeftButton);
        ventana->close();
    });
    click("Image7");
    EXPECT_EQ(title, "Importacion de datos");
    EXPECT_TRUE(modal);
    EXPECT_EQ(listed(), QStringList({"30222", "30111"}));
    EXPECT_EQ(caption("Label32"), QStringLiteral("85.00"));
    const auto stored = db.employees();
    ASSERT_EQ(stored.size(), 2);
    for (const EmployeeRow &row : stored) {
        EXPECT_EQ(row.cuit.toString(), alfa);
        EXPECT_EQ(row.empresa.toString(), "Alfa SA");
        EXPECT_EQ(row.fechaalta.toString(), "01-01-2017");
    }
}

// Image5 issues the sworn statement from what the window and the companies
// window show, moves the list to its first employee and lets the deposit
// slip follow; an empty list is refused and leaves the slip button as it was.
TEST_F(EmTest, StatementButtonIssuesTheStatementAndEnablesTheSlip)
{
    ScriptedDialogs scripted;
    open();
    click("Image5");
    ASSERT_EQ(scripted.shown.size(), 1);
    EXPECT_EQ(scripted.shown.first().text, "No puede imprimir la boleta sin empleados ingresados");
    EXPECT_FALSE(em->boletaHabilitada());
    em->close();

    db.addEmployee(employee("2", alfa, "Zeta", 1000, 0, 20, 25, 1));
    db.addEmployee(employee("1", alfa, "Alfa", 2000, 0, 40, 50, 1));
    scripted.shown.clear();
    open();
    ASSERT_FALSE(em->Data1->hasCurrent()) << "the totals leave the list with no current record";
    click("Image5");
    EXPECT_TRUE(scripted.shown.isEmpty()) << scripted.shown.first().text.toStdString();
    EXPECT_TRUE(em->boletaHabilitada());
    ASSERT_TRUE(em->Data1->hasCurrent());
    EXPECT_EQ(em->Data1->field(QStringLiteral("cuil")).toString(), "1");
    Report *report = declaracionActual();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->caption(QStringLiteral("Label227")), "Detalle de la empresa");
    EXPECT_EQ(report->caption(QStringLiteral("Label213")), caption("Label32"));
    EXPECT_EQ(report->barCodeData(QStringLiteral("StrokeScribe1")), codigoboleta);
}

// The bar codes carry the period, CUIT and account of the last run of the
// totals: a period typed after that run is refused with a box telling to
// press "Recalcular"; after it the statement carries the new period.
TEST_F(EmTest, APeriodTypedAfterTheTotalsRanIsRefusedUntilRecalcular)
{
    db.addEmployee(employee("1", alfa, "Uno", 1000, 0, 20, 25, 1));
    delete vistaDeclaracion();
    ScriptedDialogs scripted;
    open();
    ASSERT_EQ(text("Text8"), QStringLiteral("10-2017"));
    type("Text8", QStringLiteral("12-2017"));
    expectBothDocumentsRefused(scripted, {QStringLiteral("\"10-2017\" y el documento lleva \"12-2017\""),
                                          QStringLiteral("Presione \"Recalcular\"")});
    em->setBoletaHabilitada(false);

    scripted.shown.clear();
    click("Image4");
    click("Image5");
    EXPECT_TRUE(scripted.shown.isEmpty()) << qPrintable(scripted.shown.value(0).text);
    Report *report = declaracionActual();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->caption(QStringLiteral("Label5")), QStringLiteral("12-2017"));
    EXPECT_EQ(report->barCodeData(QStringLiteral("StrokeScribe1")).mid(25, 6), QStringLiteral("122017"));
    EXPECT_EQ(report->barCodeData(QStringLiteral("StrokeScribe2")).mid(11, 6), QStringLiteral("122017"));
    delete vistaDeclaracion();
}

// Another program's write, as the sqlite3 shell makes it on the file.
void writeAsAnotherProgram(const QString &file, const QString &sql)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {file, sql});
    ASSERT_TRUE(shell.waitForFinished(60000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
}

// "Guardar PDF..." of a preview window, its file dialog answered with file.
void saveFromPreview(ReportPreview *preview, const QString &file)
{
    QPushButton *button = nullptr;
    for (QPushButton *b : preview->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Guardar PDF..."))
            button = b;
    ASSERT_TRUE(button);
    // The dialog is looked for until it shows (a dialog never answered
    // would wait for ever: then it is rejected after a while).
    bool answered = false;
    QTimer poll;
    int tries = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                    dialog = d;
        }
        QLineEdit *name = dialog && dialog->isVisible() ? dialog->findChild<QLineEdit *>("fileNameEdit") : nullptr;
        if (name) {
            poll.stop();
            name->setText(file);
            QTest::keyClick(name, Qt::Key_Return);
            answered = true;
        } else if (++tries > 200) {
            poll.stop();
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
    poll.start(50);
    button->click();
    EXPECT_TRUE(answered);
}

// A statement is one state of the register: the rows, the header and the
// codes of the moment it is issued, in its preview and in the PDF file saved
// from it after another program changed the company's employees. Rows that
// are no longer those the totals were made from are refused until
// "Recalcular".
TEST_F(EmTest, AStatementHoldsTheRegisterAsItWasIssuedFromPreviewToPdf)
{
    db.addEmployee(employee("1", alfa, "Uno", 1000, 0, 20, 25, 1));
    db.addEmployee(employee("2", alfa, "Dos", 2000, 0, 40, 50, 1));
    db.addEmployee(employee("3", alfa, "Tres", 3000, 0, 60, 75, 1));
    delete vistaDeclaracion();
    ScriptedDialogs scripted;
    open();
    // Another program changes a salary after the totals ran: the statement
    // would list other rows than the captions and codes add up.
    writeAsAnotherProgram(db.databaseFile(), QStringLiteral("UPDATE Empleados SET sueldo = 9999 WHERE cuil = '3'"));
    click("Image5");
    ASSERT_EQ(scripted.shown.size(), 1);
    EXPECT_EQ(scripted.shown.first().text, textoEmpleadosCambiaron);
    EXPECT_EQ(declaracionActual(), nullptr);
    EXPECT_FALSE(em->boletaHabilitada());

    scripted.shown.clear();
    click("Image4");
    ASSERT_EQ(caption("Label13"), QStringLiteral("12999.00"));
    click("Image5");
    ASSERT_TRUE(scripted.shown.isEmpty()) << qPrintable(scripted.shown.value(0).text);
    ReportPreview *preview = vistaDeclaracion();
    ASSERT_TRUE(preview);
    const QString codigos = declaracionActual()->barCodeData(QStringLiteral("StrokeScribe2"));

    // Then an employee is added and another changed, and the PDF is saved.
    writeAsAnotherProgram(db.databaseFile(),
                          QStringLiteral("INSERT INTO Empleados (cuil, cuit, apellidoynombre, sueldo, acuerdos, "
                                         "aporte2, aporte25, total, fechaalta, fechabaja, afiliado) VALUES "
                                         "('4', '%1', 'Cuatro', 500000, 0, 10000, 12500, 22500, '', '', 1); "
                                         "UPDATE Empleados SET sueldo = 1 WHERE cuil = '1';")
                              .arg(alfa));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("declaracion.pdf"));
    saveFromPreview(preview, file);
    ASSERT_TRUE(scripted.shown.isEmpty()) << qPrintable(scripted.shown.value(0).text);
    ASSERT_EQ(pdfPageCount(file), 1);
    const QString page = pdfPageText(file, 1);
    for (const char *nombre : {"Uno", "Dos", "Tres"})
        EXPECT_TRUE(page.contains(QLatin1String(nombre))) << nombre;
    EXPECT_FALSE(page.contains(QStringLiteral("Cuatro")));
    EXPECT_FALSE(page.contains(QStringLiteral("500,000.00")));
    // The footer adds the rows printed: the salaries of the header.
    EXPECT_TRUE(page.contains(QStringLiteral("12,999.00"))) << qPrintable(page);
    EXPECT_TRUE(page.contains(QStringLiteral("12999.00")));
    EXPECT_EQ(declaracionActual()->barCodeData(QStringLiteral("StrokeScribe2")), codigos);
    // The preview still shows what was issued.
    EXPECT_EQ(preview->pageCount(), 1);
    EXPECT_EQ(declaracionActual()->lastRun().pages, 1);
    delete vistaDeclaracion();
}

// The statement's running sums and the "Caja de Control" are one arithmetic:
// amounts of three decimals (as the import stores them) that add up to
// half-cent ties print the same figure, to the cent, in the last footer and
// in the captions the statement copies.
TEST_F(EmTest, TheLastFooterOfTheStatementPrintsTheFiguresOfTheCajaDeControl)
{
    const struct
    {
        const char *cuil;
        double sueldo, acuerdos, aporte2, aporte25;
    } amounts[] = {
        {"1", 1000.125, 0.125, 20.125, 25.625},
        {"2", 2000.000, 0.000, 40.000, 0.000},
        {"3", 0.000, 1.000, 0.000, 0.250},
    };
    for (const auto &a : amounts) {
        EmployeeRow row = employee(QLatin1String(a.cuil), alfa, QStringLiteral("Nombre ") + QLatin1String(a.cuil),
                                   0, 0, 0, 0, 1);
        row.sueldo = a.sueldo;
        row.acuerdos = a.acuerdos;
        row.aporte2 = a.aporte2;
        row.aporte25 = a.aporte25;
        db.addEmployee(row);
    }
    delete vistaDeclaracion();
    ScriptedDialogs scripted;
    open();
    // 3000.125, 1.125, 60.125, 25.875: each a tie, rounded to the even cent.
    EXPECT_EQ(caption("Label13"), QStringLiteral("3000.12"));
    EXPECT_EQ(caption("Label20"), QStringLiteral("1.12"));
    EXPECT_EQ(caption("Label14"), QStringLiteral("60.12"));
    EXPECT_EQ(caption("Label18"), QStringLiteral("25.88"));
    click("Image5");
    ASSERT_TRUE(scripted.shown.isEmpty()) << qPrintable(scripted.shown.value(0).text);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sumas.pdf"));
    ASSERT_TRUE(declaracionActual()->writePdf(file).ok());
    // The footer's line: Sueldos (with its thousands), O. Concep., 2%, 2.5%.
    const QString page = pdfPageText(file, 1);
    const QRegularExpression footer(QStringLiteral("3,000\\.\\d+\\s+\\S+\\s+\\S+\\s+\\S+"));
    const QRegularExpressionMatch match = footer.match(page);
    ASSERT_TRUE(match.hasMatch()) << qPrintable(page);
    EXPECT_EQ(match.captured(0).simplified(), QStringLiteral("3,000.12 1.12 60.12 25.88"));
    delete vistaDeclaracion();
}

// Each document prints the company whose CUIT it carries as the register
// holds it at the click, not the company the companies window activated
// last; a company no longer in the register is refused with one box.
TEST_F(EmTest, TheDocumentsPrintTheirOwnCompanyAsTheRegisterHoldsIt)
{
    db.addEmployee(employee("1", alfa, "Uno", 1000, 0, 20, 25, 1));
    delete vistaDeclaracion();
    ScriptedDialogs scripted;
    open();
    // Another company activated in the companies window meanwhile.
    numeroactivo = QStringLiteral("999");
    direccionactiva = QStringLiteral("Otra Calle 5");
    ciudadactiva = QStringLiteral("Otra Ciudad");
    telefonoactivo = QStringLiteral("000");
    // And the company's own address changed in the register since it was
    // activated.
    writeAsAnotherProgram(db.databaseFile(), QStringLiteral("UPDATE Empresas SET direccion = 'Calle Nueva 10', "
                                                            "ciudad = '4444 * Valdoria Norte' WHERE cuit = '%1'")
                                                 .arg(alfa));
    click("Image5");
    ASSERT_TRUE(scripted.shown.isEmpty()) << qPrintable(scripted.shown.value(0).text);
    Report *declaracion = declaracionActual();
    ASSERT_TRUE(declaracion);
    EXPECT_EQ(declaracion->caption(QStringLiteral("Label113")), QStringLiteral("7"));
    EXPECT_EQ(declaracion->caption(QStringLiteral("Label24")), QStringLiteral("Calle Nueva 10"));
    EXPECT_EQ(declaracion->caption(QStringLiteral("Label25")), QStringLiteral("Valdoria Norte"));
    EXPECT_EQ(declaracion->caption(QStringLiteral("Label227")), QStringLiteral("Detalle de la empresa"));
    click("Image3");
    ASSERT_TRUE(scripted.shown.isEmpty()) << qPrintable(scripted.shown.value(0).text);
    Report *boleta = boletaActual();
    ASSERT_TRUE(boleta);
    for (const auto &[control, valor] : {std::pair{"Label156", "7"}, std::pair{"Label158", "7"},
                                         std::pair{"Label157", "Calle Nueva 10"}, std::pair{"Label159", "Calle Nueva 10"},
                                         std::pair{"Label191", "Valdoria Norte"}, std::pair{"Label193", "Valdoria Norte"}})
        EXPECT_EQ(boleta->caption(QLatin1String(control)), QLatin1String(valor)) << control;
    delete vistaDeclaracion();
    delete vistaBoleta();

    // The company deleted: both documents are refused with one box.
    writeAsAnotherProgram(db.databaseFile(), QStringLiteral("DELETE FROM Empresas WHERE cuit = '%1'").arg(alfa));
    expectBothDocumentsRefused(scripted, {QStringLiteral("ya no está en el registro"), alfa});
    EXPECT_EQ(declaracionActual(), nullptr);
    EXPECT_EQ(boletaActual(), nullptr);
}

// The window and the statement list the employees in one order: by name in
// the Spanish order (accents with their letter, Ñ after N), upper and lower
// case alike, equal names in the order they were entered.
TEST_F(EmTest, TheStatementListsTheEmployeesInTheWindowsOrder)
{
    const char *const nombres[] = {"UNO SOLO", "abel lower", "Zeta",  "Ábalos", "Ñandu",  "Nuñez",
                                   "Nunez",    "beto",       "ALBA",  "Alba",   "Élida",  "Eliana"};
    int cuil = 1;
    for (const char *nombre : nombres)
        db.addEmployee(employee(QString::number(cuil++), alfa, QString::fromUtf8(nombre), 1000, 0, 20, 25, 1));
    ScriptedDialogs scripted;
    open();
    QStringList enLaVentana;
    for (int row = 0; row < grid()->model()->rowCount(); ++row)
        enLaVentana << grid()->model()->index(row, 3).data().toString();
    EXPECT_EQ(enLaVentana, QStringList({"Ábalos", "abel lower", "ALBA", "Alba", "beto", "Eliana", "Élida", "Nunez",
                                        "Nuñez", "Ñandu", "UNO SOLO", "Zeta"}));

    click("Image5");
    ASSERT_TRUE(scripted.shown.isEmpty()) << qPrintable(scripted.shown.value(0).text);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("declaracion.pdf"));
    ASSERT_TRUE(declaracionActual()->writePdf(pdf).ok());
    QStringList enElPapel;
    for (const QString &linea : pdfPageText(pdf, 1).split(u'\n'))
        for (const QString &nombre : enLaVentana)
            if (linea.trimmed().startsWith(nombre + QStringLiteral(" ")) && !enElPapel.contains(nombre))
                enElPapel << nombre;
    EXPECT_EQ(enElPapel, enLaVentana);
    delete vistaDeclaracion();
}

// Image3 issues the deposit slip with what the window shows, then waits for
// the next sworn statement; a refused slip leaves the button as it was.
TEST_F(EmTest, SlipButtonIssuesTheSlipThenDisablesItself)
{
    db.addEmployee(employee("1", alfa, "Uno", 1000, 0, 20, 25, 1));
    ScriptedDialogs scripted;
    open();
    em->setBoletaHabilitada(true);
    type("Text14", QStringLiteral("  Banco Sur "));
    type("Text15", QStringLiteral(" 123 "));
    click("Image3");
    EXPECT_TRUE(scripted.shown.isEmpty()) << scripted.shown.first().text.toStdString();
    EXPECT_FALSE(em->boletaHabilitada());
    EXPECT_EQ(bancocheque, "Banco Sur");
    EXPECT_EQ(numerocheque, "123");
    bool previewShown = false;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == "Boleta de deposito") {
            previewShown = true;
            window->close();
        }
    EXPECT_TRUE(previewShown);

    // A refused slip: the period box holds a month that may not be used.
    em->setBoletaHabilitada(true);
    type("Text8", QStringLiteral("05-2017"));
    click("Image3");
    ASSERT_EQ(scripted.shown.size(), 1);
    EXPECT_TRUE(scripted.shown.first().text.startsWith("No se pueder realizar la boleta de pago"));
    EXPECT_TRUE(em->boletaHabilitada());
}

TEST_F(EmTest, ClosingRunsTheClosingStepsOnce)
{
    open();
    em->close();
    EXPECT_EQ(closings, 1);
}

TEST_F(EmTest, AMissingDatabaseShowsOneErrorAndTheWindowStillOpens)
{
    carpetadatos = db.folder() + QStringLiteral("/nada");
    open();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown.at(0).kind, ShownBox::Error);
    EXPECT_TRUE(boxes.shown.at(0).text.contains(QStringLiteral("leer la lista de empleados")));
    EXPECT_TRUE(em->isVisible());
}

// --- Enter and Tab ------------------------------------------------------------

TEST_F(EmTest, TabRunsThroughTheControlsInOrderAndBack)
{
    open();
    box("Text1")->setFocus();
    QStringList visited;
    for (int i = 0; i < 17; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(visited, QStringList({"Text3", "Text2", "Text4", "Text6", "Text5", "Text7", "Text12", "Text13",
                                    "Check1", "Text14", "Text15", "Text8", "Text11", "Command1", "DBGrid1",
                                    "Command2", "Text1"}));
}

TEST_F(EmTest, EnterMovesOnFromTheEditBoxesAndTheMarkButNotFromTheChequeBoxes)
{
    open();
    struct Case
    {
        const char *from;
        const char *to;
    } cases[] = {{"Text1", "Text3"}, {"Text3", "Text2"}, {"Text2", "Text4"}, {"Text4", "Text6"},
                 {"Text6", "Text5"}, {"Text5", "Text7"}, {"Text7", "Text12"}, {"Text12", "Text13"},
                 {"Text13", "Check1"}, {"Check1", "Text14"}, {"Text14", "Text14"}, {"Text15", "Text15"},
                 {"Text8", "Text11"}, {"Text11", "Command1"}};
    for (const Case &c : cases) {
        QWidget *from = em->findChild<QWidget *>(QLatin1String(c.from));
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(c.to)) << c.from;
    }
    EXPECT_FALSE(member()->isChecked());  // Enter does not tick the mark
}

// --- Choosing an employee ---------------------------------------------------

TEST_F(EmTest, ChoosingShowsStoredContributionsOnlyWhenTheMarkDoesNotChange)
{
    db.addEmployee(employee("20-1", alfa, "A Miembro", 1000, 0, 15, 10, 1));
    db.addEmployee(employee("20-2", alfa, "B Otro", 500, 100, 3, 2, 0));
    open();

    // A member right after the unchecked start: the mark changes and the
    // rule recomputes from the loaded amounts.
    clickRow(0);
    EXPECT_EQ(text("Text1"), QStringLiteral("20-1"));
    EXPECT_TRUE(member()->isChecked());
    EXPECT_EQ(amounts(), QStringList({" 1000", " 0", " 20", " 25"}));
    // The same member again: the mark stays, the stored amounts show.
    clickButton("Command1");
    EXPECT_EQ(amounts(), QStringList({" 1000", " 0", " 15", " 10"}));
    // A non-member after a member: 2 % of salary plus other concepts, no dues.
    clickRow(1);
    EXPECT_FALSE(member()->isChecked());
    EXPECT_EQ(amounts(), QStringList({" 500", " 100", " 12", " 0"}));
    EXPECT_EQ(text("Text2"), QStringLiteral("B Otro"));
    EXPECT_EQ(text("Text3"), QStringLiteral("Cat"));
    EXPECT_EQ(text("Text12"), QStringLiteral("01-02-2015"));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(EmTest, ChoosingSkipsColumnsWithoutValueAndTakesOnlyAfiliadoOneAsMember)
{
    EmployeeRow sinNombre = employee("1", alfa, QString(), 1234.5, 0, 7, 8, 2, QStringLiteral("31-12-2016"));
    sinNombre.apellidoynombre = QVariant();
    sinNombre.aporte25 = QVariant();
    db.addEmployee(sinNombre);
    open();
    member()->setChecked(true);
    clickRow(0);
    EXPECT_EQ(text("Text1"), QStringLiteral("1"));
    EXPECT_EQ(text("Text2"), QString());
    EXPECT_EQ(text("Text13"), QStringLiteral("31-12-2016"));
    EXPECT_FALSE(member()->isChecked());
    // The mark changed, so the rule wrote both contributions last.
    EXPECT_EQ(amounts(), QStringList({" 1234.5", " 0", " 24.69", " 0"}));
}

TEST_F(EmTest, RecalcularLeavesTheListAndTheGridWithoutACurrentEmployee)
{
    db.addEmployee(employee("1", alfa, "Acosta", 800, 200, 20, 0, 0));
    db.addEmployee(employee("2", alfa, "Bravo", 1000, 0, 20, 25, 1));
    open();
    EXPECT_FALSE(grid()->currentIndex().isValid());
    clickRow(1);
    ASSERT_EQ(em->Data1->position(), 1);
    EXPECT_EQ(grid()->currentIndex().row(), 1);
    click("Image4");
    EXPECT_FALSE(em->Data1->hasCurrent());
    EXPECT_FALSE(grid()->currentIndex().isValid());
    EXPECT_EQ(caption("Label32"), QStringLiteral("265.00"));
    clickButton("Command1");
    EXPECT_EQ(text("Text1"), QString());
}

// The "Caja de Control" of random lists equals the walk that adds the
// list's records one by one in double precision (to the cent, the
// captions): after the activation (the list's records summed by SQLite in
// one pass), after saves and a delete through the window (the changed
// records taken out and put back), and after another program added an
// employee that the list does not hold (the list walked).
TEST_F(EmTest, TotalsOfRandomListsEqualTheWalkOverTheList)
{
    std::mt19937 random(20240612);
    const auto amount = [&random](int cents) { return double(std::uniform_int_distribution<int>(0, cents)(random)) / 100; };
    const auto pick = [&random](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    const QVariant bajas[] = {QStringLiteral(""), QStringLiteral("  "), QStringLiteral("31-12-2016"), QVariant()};
    const QVariant afiliados[] = {0, 1, 1, 2, QVariant()};

    // The walk: every record of the company but those left out, in
    // double precision, one after the other.
    const auto walk = [this](const QSet<QString> &leftOut) {
        double sueldos = 0, aportes2 = 0, aportes25 = 0, acuerdos = 0;
        int empleados = 0, afiliados = 0, noAfiliados = 0, bajas = 0;
        for (const EmployeeRow &row : rowsOf(db, alfa)) {
            if (leftOut.contains(row.cuil.toString()))
                continue;
            ++empleados;
            sueldos += row.sueldo.toDouble();
            aportes2 += row.aporte2.toDouble();
            aportes25 += row.aporte25.toDouble();
            acuerdos += row.acuerdos.toDouble();
            if (!row.fechabaja.isValid())
                continue;
            if (!row.fechabaja.toString().trimmed().isEmpty())
                ++bajas;
            else if (row.afiliado.isValid())
                ++(row.afiliado.toDouble() == 1 ? afiliados : noAfiliados);
        }
        const auto money = [](double sum) { return formatearnumero(redondear(sum, 2), QStringLiteral("###0.00")); };
        const auto count = [](int n) { return formatearnumero(n, QStringLiteral("###0")); };
        return QStringList{numeroatexto(empleados), money(sueldos), money(aportes2), count(afiliados),
                           count(noAfiliados), money(aportes25), money(acuerdos),
                           formatearnumero(redondear((aportes2 + aportes25) + acuerdos, 3), QStringLiteral("####0.00")),
                           count(bajas)};
    };

    for (int trial = 0; trial < 3; ++trial) {
        SCOPED_TRACE(trial);
        db.execute(QStringLiteral("DELETE FROM Empleados"));
        const int size = 20 + pick(150);
        for (int i = 0; i < size; ++i) {
            EmployeeRow row = employee(QString::number(1000 + i), i % 10 == 9 ? beta : alfa,
                                       QStringLiteral("Empleado %1").arg(pick(40)), amount(90000000),
                                       amount(2000000) - 5000, amount(1800000), amount(2250000), 0);
            row.fechabaja = bajas[pick(4)];
            row.afiliado = afiliados[pick(5)];
            db.addEmployee(row);
        }
        open();
        EXPECT_EQ(caja(), walk({})) << "activation";

        for (int save = 0; save < 4; ++save) {
            const QString cuil = save % 2 ? QStringLiteral("N%1-%2").arg(trial).arg(save)
                                          : em->Data1->value(pick(em->Data1->recordCount()), QStringLiteral("cuil")).toString();
            fill(cuil, QStringLiteral("Guardado %1").arg(save), QStringLiteral("Cat"),
                 QString::number(amount(50000000), 'f', 2), QString::number(amount(100000), 'f', 2), pick(2) == 1,
                 QStringLiteral("01-03-2016"), pick(3) == 0 ? QStringLiteral("31-12-2016") : QString());
            click("Image1");
            ASSERT_TRUE(boxes.shown.isEmpty()) << boxes.shown.first().text.toStdString();
            EXPECT_EQ(caja(), walk({})) << "save " << save;
        }

        boxes.answers = {true};
        box("Text1")->setText(em->Data1->value(pick(em->Data1->recordCount()), QStringLiteral("cuil")).toString());
        click("Image2");
        boxes.shown.clear();
        EXPECT_EQ(caja(), walk({})) << "delete";

        db.addEmployee(employee(QStringLiteral("otro"), alfa, QStringLiteral("Otro programa"), 777.77, 0, 1, 1, 1));
        click("Image4");
        EXPECT_EQ(caja(), walk({QStringLiteral("otro")})) << "recalculated over the list, without the new record";
        em.reset();
    }
}

TEST_F(EmTest, Command1WithoutACurrentEmployeeEmptiesTheBoxesAndKeepsTheMark)
{
    db.addEmployee(employee("1", alfa, "Acosta", 800, 200, 20, 0, 0));
    open();
    member()->setChecked(true);
    fill(QStringLiteral("9"), QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("300"),
         QStringLiteral("5"), true, QStringLiteral("01-01-2017"), QStringLiteral("02-02-2017"));
    clickButton("Command1");  // the totals left the list without a current record
    for (const char *name : {"Text1", "Text2", "Text3", "Text12", "Text13"})
        EXPECT_EQ(text(name), QString()) << name;
    EXPECT_EQ(text("Text4"), QStringLiteral("0"));
    EXPECT_EQ(text("Text6"), QStringLiteral("0"));
    EXPECT_EQ(text("Text7"), QStringLiteral("0"));
    EXPECT_TRUE(member()->isChecked());
    EXPECT_EQ(text("Text8"), QStringLiteral("10-2017"));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// --- Contribution rule --------------------------------------------------------

struct RuleCase
{
    const char *name;
    bool afiliado;
    const char *acuerdos;  // typed first
    const char *sueldo;    // typed after
    const char *expectedSueldo;
    const char *aporte2;
    const char *aporte25;
};

class EmRule : public EmTest, public ::testing::WithParamInterface<RuleCase>
{
};

TEST_P(EmRule, TypingRecomputesBothContributions)
{
    const RuleCase c = GetParam();
    open();
    if (c.afiliado)
        QTest::mouseClick(member(), Qt::LeftButton);
    type("Text6", QString::fromLatin1(c.acuerdos));
    type("Text4", QString::fromLatin1(c.sueldo));
    EXPECT_EQ(text("Text4"), QString::fromLatin1(c.expectedSueldo));
    EXPECT_EQ(text("Text5"), QString::fromLatin1(c.aporte2));
    EXPECT_EQ(text("Text7"), QString::fromLatin1(c.aporte25));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmRule,
    ::testing::Values(RuleCase{"member", true, "200", "800", "800", " 20", " 25"},
                      RuleCase{"nonMember", false, "200", "800", "800", " 20", " 0"},
                      RuleCase{"trailingComma", true, "0", "250,", "250.", " 5", " 6.25"},
                      RuleCase{"letters", true, "100", "abc", "abc", " 2", " 2.5"},
                      RuleCase{"halfToEven", false, "0", "0.625", "0.625", " .01", " 0"}),
    [](const ::testing::TestParamInfo<RuleCase> &info) { return std::string(info.param.name); });

TEST_F(EmTest, TheOrderOfTypingSalaryAndOtherConceptsGivesTheSameAmounts)
{
    open();
    QTest::mouseClick(member(), Qt::LeftButton);
    type("Text4", QStringLiteral("800"));
    type("Text6", QStringLiteral("200"));
    EXPECT_EQ(amounts(), QStringList({"800", "200", " 20", " 25"}));
}

TEST_F(EmTest, ACommaReplacedInTheProgramsOwnAssignmentDropsTheBlanks)
{
    open();
    box("Text4")->setText(QStringLiteral("  12, "));
    EXPECT_EQ(text("Text4"), QStringLiteral("12."));
    EXPECT_EQ(text("Text5"), QStringLiteral(" .24"));
    // A comma before the last place stays, and the number ends there.
    box("Text4")->setText(QStringLiteral("1,5"));
    EXPECT_EQ(text("Text4"), QStringLiteral("1,5"));
    EXPECT_EQ(text("Text5"), QStringLiteral(" .02"));
}

TEST_F(EmTest, AnEmptyOrBlankSalaryChangesNeitherContribution)
{
    open();
    QTest::mouseClick(member(), Qt::LeftButton);
    type("Text4", QStringLiteral("1000"));
    ASSERT_EQ(text("Text7"), QStringLiteral(" 25"));
    type("Text4", QString());
    EXPECT_EQ(text("Text5"), QStringLiteral(" 20"));
    EXPECT_EQ(text("Text7"), QStringLiteral(" 25"));
    type("Text4", QStringLiteral("   "));
    EXPECT_EQ(text("Text5"), QStringLiteral(" 20"));
    EXPECT_EQ(text("Text7"), QStringLiteral(" 25"));
    // An empty other-concepts box counts as 0 and recomputes.
    type("Text4", QStringLiteral("100"));
    type("Text6", QStringLiteral("50"));
    type("Text6", QString());
    EXPECT_EQ(text("Text5"), QStringLiteral(" 2"));
    EXPECT_EQ(text("Text7"), QStringLiteral(" 2.5"));
}

TEST_F(EmTest, Command2ZeroesTheSalaryAndTheMarkSwitchesTheDues)
{
    open();
    QTest::mouseClick(member(), Qt::LeftButton);
    type("Text6", QStringLiteral("200"));
    type("Text4", QStringLiteral("800"));
    clickButton("Command2");
    EXPECT_EQ(amounts(), QStringList({"0", "200", " 4", " 5"}));
    QTest::mouseClick(member(), Qt::LeftButton);
    EXPECT_EQ(text("Text7"), QStringLiteral(" 0"));
    QTest::mouseClick(member(), Qt::LeftButton);
    EXPECT_EQ(text("Text7"), QStringLiteral(" 5"));
}

TEST_F(EmTest, LimpiarLeavesTheMarkAndThePeriod)
{
    open();
    QTest::mouseClick(member(), Qt::LeftButton);
    fill(QStringLiteral("9"), QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("300"),
         QStringLiteral("5"), true);
    box("Text8")->setText(QStringLiteral("03-2017"));
    em->limpiar();
    EXPECT_EQ(amounts(), QStringList({"0", "0", " 0", "0"}));
    EXPECT_TRUE(member()->isChecked());
    EXPECT_EQ(text("Text8"), QStringLiteral("03-2017"));
}

// --- Saving ---------------------------------------------------------------------

TEST_F(EmTest, SaveRefusesAtTheFirstFailingCheckWithItsMessage)
{
    db.addEmployee(employee("1", alfa, "Acosta", 800, 200, 20, 0, 0));
    open();
    const QStringList before = caja();
    struct Case
    {
        const char *box;
        const char *value;
        const char *message;
    } cases[] = {
        // Each case breaks one more box, so the earlier message hides the later.
        {"Text12", "", "Debe ingresar la fecha de alta"},
        {"Text7", "x", "Debe ingresar un numero en APORTE 2.5%"},
        {"Text5", "", "Debe ingresar un numero en APORTE 2%"},
        {"Text6", "1.2.3", "Debe ingresar un numero en ACUERDOS"},
        {"Text4", "", "Debe ingresar un numero en SUELDO"},
        {"Text3", "   ", "Ingrese datos"},
    };
    fill(QStringLiteral("5"), QStringLiteral("Nuevo"), QStringLiteral("C"), QStringLiteral("100"),
         QStringLiteral("0"), false, QStringLiteral("01-03-2016"), QStringLiteral("32-01-2017"));
    click("Image1");
    EXPECT_EQ(boxes.shown, QList<ShownBox>({errorBox("Debe ingresar bien la fecha de baja")}));
    for (const Case &c : cases) {
        boxes.shown.clear();
        box(c.box)->setText(QString::fromLatin1(c.value));
        click("Image1");
        EXPECT_EQ(boxes.shown, QList<ShownBox>({errorBox(c.message)})) << c.box;
    }
    EXPECT_EQ(db.employees().size(), 1);
    EXPECT_EQ(caja(), before);
    EXPECT_EQ(text("Text1"), QStringLiteral("5"));
}

// Under a comma locale "200,50" is a number, but the register would get
// 200: an amount box that is not read whole is refused with its own message
// and nothing is written.
TEST_F(EmTest, AnAmountWithADecimalCommaIsRefusedNotStoredWithoutItsCents)
{
    LocaleScope argentina{QLocale(QLocale::Spanish, QLocale::Argentina)};
    open();
    const struct
    {
        const char *box;
        const char *value;
        const char *message;
    } cases[] = {
        {"Text4", "1500,50", "Debe ingresar un numero en SUELDO"},
        {"Text6", "200,50", "Debe ingresar un numero en ACUERDOS"},
        {"Text5", "30,01", "Debe ingresar un numero en APORTE 2%"},
        {"Text7", "37,51", "Debe ingresar un numero en APORTE 2.5%"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box);
        boxes.shown.clear();
        em->limpiar();
        fill(QStringLiteral("5"), QStringLiteral("Nuevo"), QStringLiteral("C"), QStringLiteral("1500.50"),
             QStringLiteral("200.50"), true);
        box(c.box)->setText(QString::fromLatin1(c.value));
        click("Image1");
        EXPECT_EQ(boxes.shown, QList<ShownBox>({errorBox(c.message)}));
        EXPECT_TRUE(db.employees().isEmpty());
    }
    // With points the same amounts are stored whole.
    boxes.shown.clear();
    em->limpiar();
    fill(QStringLiteral("5"), QStringLiteral("Nuevo"), QStringLiteral("C"), QStringLiteral("1500.50"),
         QStringLiteral("200.50"), true);
    click("Image1");
    EXPECT_TRUE(boxes.shown.isEmpty());
    const QList<EmployeeRow> rows = db.employees();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).sueldo.toDouble(), 1500.50);
    EXPECT_EQ(rows.at(0).acuerdos.toDouble(), 200.50);
}

// A thousands point or comma: an amount is stored only as the number the
// regional settings read in the box, or refused with the box's own message
// and nothing written. Under "," for decimals "850.000" is 850000 there but
// would be stored as 850.
TEST_F(EmTest, AnAmountIsStoredOnlyAsTheNumberTheRegionalSettingsRead)
{
    const struct
    {
        QLocale::Language language;
        QLocale::Territory territory;
        const char *text;
        double stored;  // -1: refused
    } cases[] = {
        {QLocale::Spanish, QLocale::Argentina, "850.000", -1},
        {QLocale::Spanish, QLocale::Argentina, "1.234.567", -1},
        {QLocale::Spanish, QLocale::Argentina, "1.234,56", -1},
        {QLocale::Spanish, QLocale::Argentina, "12.500", -1},
        {QLocale::Spanish, QLocale::Argentina, "1500,", -1},
        {QLocale::Spanish, QLocale::Argentina, "200.50", 200.5},
        {QLocale::English, QLocale::UnitedStates, "850.000", 850},
        {QLocale::English, QLocale::UnitedStates, "1.234.567", -1},
        {QLocale::English, QLocale::UnitedStates, "1.234,56", -1},
        {QLocale::English, QLocale::UnitedStates, "12.500", 12.5},
        {QLocale::English, QLocale::UnitedStates, "1500,", -1},
        {QLocale::English, QLocale::UnitedStates, "200.50", 200.5},
    };
    // Each text in O. CONCEPTOS and in APORTE 2% (SUELDO turns a last comma
    // into a point as it is typed).
    const struct
    {
        const char *box;
        const char *message;
    } amountBoxes[] = {
        {"Text6", "Debe ingresar un numero en ACUERDOS"},
        {"Text5", "Debe ingresar un numero en APORTE 2%"},
    };
    open();
    for (const auto &c : cases) {
        LocaleScope locale{QLocale(c.language, c.territory)};
        for (const auto &b : amountBoxes) {
            SCOPED_TRACE(QStringLiteral("%1 %2 in %3")
                             .arg(QLocale().name(), QLatin1String(c.text), QLatin1String(b.box))
                             .toStdString());
            db.execute(QStringLiteral("DELETE FROM Empleados"));
            em->recargarLista();
            em->limpiar();
            boxes.shown.clear();
            fill(QStringLiteral("5"), QStringLiteral("Nuevo"), QStringLiteral("C"), QStringLiteral("1000"),
                 QStringLiteral("0"), false);
            box(b.box)->setText(QString::fromLatin1(c.text));
            click("Image1");
            const QList<EmployeeRow> rows = db.employees();
            if (c.stored < 0) {
                EXPECT_EQ(boxes.shown, QList<ShownBox>({errorBox(b.message)}));
                EXPECT_TRUE(rows.isEmpty());
            } else {
                EXPECT_TRUE(boxes.shown.isEmpty());
                ASSERT_EQ(rows.size(), 1);
                const QVariant stored = QLatin1String(b.box) == QLatin1String("Text6") ? rows.at(0).acuerdos
                                                                                        : rows.at(0).aporte2;
                EXPECT_EQ(stored.toDouble(), c.stored);
            }
        }
    }
}

TEST_F(EmTest, CuilNameAndCategoryEmptyGiveOneMessage)
{
    open();
    fill(QString(), QStringLiteral(" "), QString(), QStringLiteral("1"), QStringLiteral("0"), false);
    click("Image1");
    EXPECT_EQ(boxes.shown, QList<ShownBox>({errorBox("Ingrese datos")}));
}

TEST_F(EmTest, SavesANewEmployeeInThirteenColumnsThenTotalsAndEmptiesTheBoxes)
{
    db.addEmployee(employee("1", alfa, "Acosta", 800, 200, 20, 0, 0));
    open();
    fill(QStringLiteral(" 27-5 "), QStringLiteral("Zeta"), QStringLiteral("Ofic"), QStringLiteral("1000"),
         QStringLiteral("0"), true, QStringLiteral("01-03-2016"), QStringLiteral("  "));
    box("Text5")->setText(QStringLiteral("100"));  // typed by hand: stored as typed
    click("Image1");
    EXPECT_TRUE(boxes.shown.isEmpty());

    const QList<EmployeeRow> rows = db.employees();
    ASSERT_EQ(rows.size(), 2);
    const EmployeeRow &saved = rows.at(1);
    EXPECT_EQ(saved.cuil, QVariant(QStringLiteral(" 27-5 ")));
    EXPECT_EQ(saved.cuit, QVariant(alfa));
    EXPECT_EQ(saved.empresa, QVariant(QStringLiteral("Alfa SA")));
    EXPECT_EQ(saved.apellidoynombre, QVariant(QStringLiteral("Zeta")));
    EXPECT_EQ(saved.categoria, QVariant(QStringLiteral("Ofic")));
    EXPECT_DOUBLE_EQ(saved.sueldo.toDouble(), 1000);
    EXPECT_DOUBLE_EQ(saved.acuerdos.toDouble(), 0);
    EXPECT_DOUBLE_EQ(saved.aporte2.toDouble(), 100);
    EXPECT_DOUBLE_EQ(saved.aporte25.toDouble(), 25);
    EXPECT_DOUBLE_EQ(saved.total.toDouble(), 125);
    EXPECT_EQ(saved.fechaalta, QVariant(QStringLiteral("01-03-2016")));
    EXPECT_EQ(saved.fechabaja, QVariant(QStringLiteral("  ")));
    EXPECT_EQ(saved.afiliado.toInt(), 1);

    // The new employee joins the end of the list until the next activation.
    EXPECT_EQ(listed(), QStringList({"1", " 27-5 "}));
    EXPECT_EQ(caja(), QStringList({" 2", "1800.00", "120.00", "1", "1", "25.00", "200.00", "345.00", "0"}));
    // limpiar: O. CONCEPTOS already held "0", so only SUELDO ran the rule
    // before APORTE 2 % received "0".
    EXPECT_EQ(amounts(), QStringList({"0", "0", "0", "0"}));
    EXPECT_EQ(text("Text1"), QString());
    EXPECT_TRUE(member()->isChecked());
}

TEST_F(EmTest, SavingAKnownCuilRewritesItsFirstRecordFoundWithTheTrimmedCuil)
{
    db.addEmployee(employee("27-5", alfa, "Viejo", 800, 200, 20, 0, 0));
    db.addEmployee(employee("27-5", beta, "Otra empresa", 500, 0, 10, 0, 0));
    open();
    fill(QStringLiteral("  27-5"), QStringLiteral("Nuevo nombre"), QStringLiteral("C"), QStringLiteral("1000"),
         QStringLiteral("0"), false);
    click("Image1");
    const QList<EmployeeRow> rows = db.employees();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).cuil, QVariant(QStringLiteral("  27-5")));
    EXPECT_EQ(rows.at(0).apellidoynombre, QVariant(QStringLiteral("Nuevo nombre")));
    EXPECT_DOUBLE_EQ(rows.at(0).total.toDouble(), 20);
    EXPECT_EQ(rows.at(1).apellidoynombre, QVariant(QStringLiteral("Otra empresa")));
    EXPECT_EQ(caja(), QStringList({" 1", "1000.00", "20.00", "0", "1", "0.00", "0.00", "20.00", "0"}));
}

TEST_F(EmTest, TheSameCuilUnderAnotherCompanyIsANewEmployeeOfThisOne)
{
    db.addEmployee(employee("27-5", beta, "Otra empresa", 500, 0, 10, 0, 0));
    open();
    fill(QStringLiteral("27-5"), QStringLiteral("Propio"), QStringLiteral("C"), QStringLiteral("1000"),
         QStringLiteral("0"), false);
    click("Image1");
    ASSERT_EQ(rowsOf(db, alfa).size(), 1);
    EXPECT_EQ(rowsOf(db, alfa).at(0).apellidoynombre, QVariant(QStringLiteral("Propio")));
    ASSERT_EQ(rowsOf(db, beta).size(), 1);
    EXPECT_EQ(rowsOf(db, beta).at(0).apellidoynombre, QVariant(QStringLiteral("Otra empresa")));
}

// Another copy of the program saved the CUIL after this window read its
// list: the save finds it in the file and changes it, never a second record
// with the same CUIL; the list is read again and shows it once.
TEST_F(EmTest, SavingACuilThatAnotherCopySavedSinceTheListWasReadChangesThatRecord)
{
    db.addEmployee(employee("27-1", alfa, "Listado", 100, 0, 2, 0, 0));
    open();
    db.addEmployee(employee("27000000006", alfa, "De la otra copia", 500, 0, 10, 0, 0));
    fill(QStringLiteral("27000000006 "), QStringLiteral("Desde esta copia"), QStringLiteral("C"),
         QStringLiteral("1000"), QStringLiteral("0"), false);
    click("Image1");
    EXPECT_TRUE(boxes.shown.isEmpty());
    const QList<EmployeeRow> rows = rowsOf(db, alfa);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(1).apellidoynombre, QVariant(QStringLiteral("Desde esta copia")));
    EXPECT_EQ(rows.at(1).cuil, QVariant(QStringLiteral("27000000006 ")));
    EXPECT_EQ(listed(), QStringList({"27000000006 ", "27-1"}));
    EXPECT_EQ(caption("Label10"), QStringLiteral(" 2"));
}

TEST_F(EmTest, SavingRightAfterAChoiceStoresWhatTheBoxesShow)
{
    db.addEmployee(employee("1", alfa, "Miembro", 1000, 0, 15, 10, 1));
    open();
    clickRow(0);  // the mark changes: recomputed 20 and 25
    click("Image1");
    ASSERT_EQ(db.employees().size(), 1);
    EXPECT_DOUBLE_EQ(db.employees().at(0).aporte2.toDouble(), 20);
    EXPECT_DOUBLE_EQ(db.employees().at(0).aporte25.toDouble(), 25);
    EXPECT_DOUBLE_EQ(db.employees().at(0).total.toDouble(), 45);
}

TEST_F(EmTest, AWriteTheDatabaseRefusesShowsOneErrorAndKeepsTheBoxes)
{
    open();
    db.execute(QStringLiteral("CREATE TRIGGER no_insert BEFORE INSERT ON Empleados BEGIN "
                              "SELECT RAISE(ABORT, 'bloqueado'); END"));
    fill(QStringLiteral("5"), QStringLiteral("Nuevo"), QStringLiteral("C"), QStringLiteral("100"),
         QStringLiteral("0"), false);
    click("Image1");
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown.at(0).kind, ShownBox::Error);
    EXPECT_TRUE(boxes.shown.at(0).text.contains(QStringLiteral("grabar el empleado")));
    EXPECT_EQ(text("Text1"), QStringLiteral("5"));
    EXPECT_TRUE(db.employees().isEmpty());
    EXPECT_FALSE(em->Data1->editing());
}

// --- Deleting and zeroing -----------------------------------------------------

class EmDeleteTest : public EmTest
{
protected:
    void SetUp() override
    {
        EmTest::SetUp();
        db.addEmployee(employee("7", alfa, "B Segundo", 1000, 0, 20, 25, 1));
        db.addEmployee(employee("7", alfa, "C Tercero", 500, 0, 10, 0, 0));
        db.addEmployee(employee("8", alfa, "A Primero", 100, 50, 3, 0, 0));
        db.addEmployee(employee("7", beta, "Otra empresa", 300, 0, 6, 0, 0));
        open();
        before = caja();
    }
    QStringList before;
};

TEST_F(EmDeleteTest, DeletingOneTakesTheFirstMatchOfTheListThenTotalsAndReloads)
{
    boxes.answers = {true};
    box("Text1")->setText(QStringLiteral("7"));
    click("Image2");
    EXPECT_EQ(boxes.shown, QList<ShownBox>({{ShownBox::Confirm, QStringLiteral("Esta seguro de Borrar al empleado?")}}));
    QStringList names;
    for (const EmployeeRow &row : rowsOf(db, alfa))
        names << row.apellidoynombre.toString();
    EXPECT_EQ(names, QStringList({"C Tercero", "A Primero"}));
    EXPECT_EQ(rowsOf(db, beta).size(), 1);
    EXPECT_EQ(listed(), QStringList({"8", "7"}));
    EXPECT_EQ(caja(), QStringList({" 2", "600.00", "13.00", "0", "2", "0.00", "50.00", "63.00", "0"}));
    EXPECT_EQ(text("Text1"), QStringLiteral("7"));  // the boxes stay
    EXPECT_TRUE(em->Data1->hasCurrent());
}

TEST_F(EmDeleteTest, DeletingOneSearchesTheCuilUntrimmed)
{
    boxes.answers = {true};
    box("Text1")->setText(QStringLiteral(" 8"));
    click("Image2");
    EXPECT_EQ(rowsOf(db, alfa).size(), 3);
    EXPECT_EQ(caja(), before);  // the totals ran over the same list
}

TEST_F(EmDeleteTest, CancelChangesNothing)
{
    box("Text1")->setText(QStringLiteral("8"));
    for (const char *button : {"Image2", "Image6"}) {
        boxes.answers = {false};
        click(button);
        EXPECT_EQ(db.employees().size(), 4) << button;
        EXPECT_EQ(listed(), QStringList({"8", "7", "7"})) << button;
        EXPECT_EQ(caja(), before) << button;
    }
    EXPECT_EQ(boxes.shown.size(), 2);
}

TEST_F(EmDeleteTest, DeletingAllTakesEveryRecordOfTheCompanyAndKeepsTheTotals)
{
    db.addEmployee(employee("9", QStringLiteral(" ") + alfa, "Con blanco", 1, 0, 0, 0, 0));
    boxes.answers = {true};
    const QString codigo = codigoboleta;
    click("Image6");
    EXPECT_EQ(boxes.shown,
              QList<ShownBox>({{ShownBox::Confirm, QStringLiteral("Esta seguro de Borrar todos los empleados?")}}));
    EXPECT_TRUE(rowsOf(db, alfa).isEmpty());
    EXPECT_EQ(db.employees().size(), 2);  // the other company's and the blank-prefixed CUIT
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(caja(), before);
    EXPECT_EQ(codigoboleta, codigo);
    // The totals over the empty list change nothing either.
    click("Image4");
    EXPECT_EQ(caja(), before);
}

TEST_F(EmDeleteTest, ZeroingSetsEveryOtherConceptToZeroWithoutAskingAndTotals)
{
    clickRow(0);  // A Primero, other concepts 50
    ASSERT_EQ(text("Text6"), QStringLiteral(" 50"));
    click("Image8");
    EXPECT_TRUE(boxes.shown.isEmpty());
    for (const EmployeeRow &row : rowsOf(db, alfa))
        EXPECT_EQ(row.acuerdos.toDouble(), 0) << row.apellidoynombre.toString().toStdString();
    EXPECT_EQ(rowsOf(db, beta).at(0).acuerdos.toDouble(), 0);
    EXPECT_EQ(caja(), QStringList({" 3", "1600.00", "33.00", "1", "2", "25.00", "0.00", "58.00", "0"}));
    EXPECT_EQ(text("Text6"), QStringLiteral(" 50"));  // the boxes stay

    // Saving the employee loaded before the zeroing writes its amount back.
    click("Image1");
    EXPECT_DOUBLE_EQ(rowsOf(db, alfa).at(2).acuerdos.toDouble(), 50);
    EXPECT_EQ(caption("Label20"), QStringLiteral("50.00"));
}

// A write the database refuses half-way through the list: no employee
// changes (not even those before it), one error box, the list and the
// totals as they were; the same click works once the cause is gone.
TEST_F(EmDeleteTest, ZeroingThatFailsChangesNoEmployee)
{
    db.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Empleados WHEN old.apellidoynombre = 'C Tercero' "
                              "BEGIN SELECT RAISE(ABORT, 'no'); END"));
    click("Image8");
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown.at(0).kind, ShownBox::Error);
    EXPECT_TRUE(boxes.shown.at(0).text.contains(QStringLiteral("Ningún empleado cambió"))) << boxes.shown.at(0).text.toStdString();
    QList<double> acuerdos;
    for (const EmployeeRow &row : rowsOf(db, alfa))
        acuerdos << row.acuerdos.toDouble();
    EXPECT_EQ(acuerdos, QList<double>({0, 0, 50}));
    EXPECT_EQ(grid()->model()->index(0, 6).data().toString(), QStringLiteral("50.00"));
    EXPECT_EQ(caja(), before);

    db.execute(QStringLiteral("DROP TRIGGER refuse"));
    click("Image8");
    EXPECT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(rowsOf(db, alfa).at(2).acuerdos.toDouble(), 0);
    EXPECT_EQ(grid()->model()->index(0, 6).data().toString(), QStringLiteral("0.00"));
}

TEST_F(EmDeleteTest, DeletingAllThatFailsDeletesNoEmployee)
{
    db.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON Empleados WHEN old.apellidoynombre = 'C Tercero' "
                              "BEGIN SELECT RAISE(ABORT, 'no'); END"));
    boxes.answers = {true};
    click("Image6");
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_EQ(boxes.shown.at(1).kind, ShownBox::Error);
    EXPECT_TRUE(boxes.shown.at(1).text.contains(QStringLiteral("No se borró ningún empleado"))) << boxes.shown.at(1).text.toStdString();
    EXPECT_EQ(rowsOf(db, alfa).size(), 3);
    EXPECT_EQ(listed(), QStringList({"8", "7", "7"}));
}

// --- With the companies window ------------------------------------------------

TEST_F(EmTest, TheCompaniesWindowOpensOneEmployeesWindowAndItsClosingEmptiesSixBoxes)
{
    db.addEmployee(employee("1", alfa, "Acosta", 800, 200, 20, 0, 0));
    EP ep;
    ep.show();
    auto epBox = [&ep](const char *name) { return ep.findChild<QLineEdit *>(QLatin1String(name)); };
    const char *const names[] = {"Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Text7", "Text8"};
    for (const char *name : names)
        epBox(name)->setText(QStringLiteral("x"));
    epBox("Text1")->setText(QStringLiteral("   "));
    QTest::mouseClick(ep.findChild<PictureButton *>(QStringLiteral("Image5")), Qt::LeftButton);
    Em *found = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if ((found = qobject_cast<Em *>(top)))
            break;
    EXPECT_EQ(found, nullptr);

    epBox("Text1")->setText(alfa);
    epBox("Text2")->setText(QStringLiteral("Alfa SA"));
    QTest::mouseClick(ep.findChild<PictureButton *>(QStringLiteral("Image5")), Qt::LeftButton);
    QList<Em *> windows;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<Em *>(top))
            windows << window;
    ASSERT_EQ(windows.size(), 1);
    Em *opened = windows.at(0);
    ASSERT_TRUE(QTest::qWaitForWindowActive(opened));
    EXPECT_EQ(opened->cuit(), alfa);
    EXPECT_EQ(opened->Data1->recordCount(), 1);

    // Again while open: the same window, the first company kept.
    epBox("Text1")->setText(beta);
    QTest::mouseClick(ep.findChild<PictureButton *>(QStringLiteral("Image5")), Qt::LeftButton);
    int count = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        count += qobject_cast<Em *>(top) != nullptr;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(opened->cuit(), alfa);

    QPointer<Em> guard(opened);
    opened->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(epBox(names[i])->text(), QString()) << names[i];
    EXPECT_EQ(epBox("Text7")->text(), QStringLiteral("x"));
    EXPECT_EQ(epBox("Text8")->text(), QStringLiteral("x"));
}

} // namespace
