// The companies window driven as the user drives it: typing, Enter and Tab,
// clicks on the grid, the navigation bar and the picture buttons. What is
// stored is read back from the database file.
#include "companies/EP.h"

#include "core/DataSource.h"
#include "core/SharedValues.h"
#include "platform/DataControl.h"
#include "platform/PictureButton.h"
#include "support/RegisterFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowProbe.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// googletest uses a PrintTo overload for the argument's type when it reports a failed comparison,
// so mismatched QStrings show up in quotes as readable UTF-8 text instead of raw bytes.
static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// All eight line edits of the window, the filter box Text4 included, so a test can check or preset
// every box in one loop.
const char *const allBoxes[] = {"Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Text7", "Text8"};

// The detail, address and number are built from the CUIT, so a test can predict them. For example,
// "20000000003" gives "detalle 20000000003", "Calle 20000000003" and number "N003". The default
// ciudad holds a phone and a city split by an asterisk, which activation separates.
CompanyRow company(const QString &cuit, const QVariant &empresa, const QVariant &ciudad = QStringLiteral("4551234 * Rosario"))
{
    // Field order is cuit, empresa, detalle, direccion, ciudad, numero, as the saved rows compared
    // later in this file show.
    return {cuit, empresa, QStringLiteral("detalle ") + cuit, QStringLiteral("Calle ") + cuit, ciudad,
            QStringLiteral("N") + cuit.right(3)};
}

// Lists the CUIT column in stored order. A null CUIT becomes an empty string, which is how an
// employee without a company shows up in the expected lists.
QStringList cuitsOf(const QList<CompanyRow> &rows)
{
    QStringList cuits;
    for (const CompanyRow &row : rows)
        cuits << row.cuit.toString();
    return cuits;
}

// Same as the company version, for employee rows. Blanks stored around a CUIT are kept, so "
// 20000000004" and "20000000004" stay distinct.
QStringList cuitsOf(const QList<EmployeeRow> &rows)
{
    QStringList cuits;
    for (const EmployeeRow &row : rows)
        cuits << row.cuit.toString();
    return cuits;
}

// Every test gets a fresh register, scripted dialogs that record each message box instead of
// showing it, and at most one window. Members are destroyed in reverse order, so the window goes
// before the dialogs and the register it reads.
class EPTest : public ::testing::Test
{
protected:
    // The shared values are reset so one test's active values or data folder cannot leak into the
    // next. carpetadatos points at this test's register until a test changes it before calling
    // open().
    void SetUp() override
    {
        resetSharedValues();
        carpetadatos = db.folder();
    }

    // Creates the window on carpetadatos, shows it and makes it active.
    EP &open()
    {
        // Assigning a new window destroys any earlier one, so a test can reopen on a changed table
        // or folder.
        ep = std::make_unique<EP>();
        ep->show();
        ep->activateWindow();
        // Key clicks and focus checks need the window to be active. EXPECT is used rather than
        // ASSERT because googletest's ASSERT macros only work in functions that return void.
        EXPECT_TRUE(QTest::qWaitForWindowActive(ep.get()));
        return *ep;
    }

    // A new probe is built on every call, so the helpers always follow the current window, even
    // after it has been reopened.
    WindowProbe probe() const { return WindowProbe(ep.get()); }
    QLineEdit *box(const char *name) const { return probe().box(name); }
    QString text(const char *name) const { return probe().text(name); }
    void setText(const char *name, const QString &value) { box(name)->setText(value); }
    QTableView *grid() const { return probe().grid(); }
    PictureButton *picture(const char *name) const { return probe().picture(name); }

    // The CUITs that the grid shows, top to bottom.
    QStringList listed() const { return probe().gridColumn(0); }

    // The marked company: the data source's current record, which the
    // grid's current row must always show.
    int marked() const
    {
        // -1 stands for "no current record". The grid's invalid current index maps to -1 as well,
        // so an empty list agrees on both sides.
        const int position = ep->Data1->hasCurrent() ? ep->Data1->position() : -1;
        const QModelIndex current = grid()->currentIndex();
        EXPECT_EQ(current.isValid() ? current.row() : -1, position) << "grid and Data1 disagree";
        return position;
    }

    // The click lands on column 1, the name column; column 0 holds the CUIT.
    void clickRow(int row) { probe().clickCell(row, 1); }

    // Command1 is the activate button; Image1 and Image2 are the save and delete picture buttons,
    // reached through a different probe call.
    void clickActivate() { probe().clickButton("Command1"); }
    void clickSave() { probe().click("Image1"); }
    void clickDelete() { probe().click("Image2"); }

    // Fills the seven company boxes.
    void fill(const QString &cuit, const QString &empresa, const QString &numero, const QString &telefono,
              const QString &detalle = QStringLiteral("det"), const QString &direccion = QStringLiteral("dir"),
              const QString &ciudad = QStringLiteral("ciu"))
    {
        // Box mapping: Text1 cuit, Text2 empresa, Text3 detalle, Text5 direccion, Text6 ciudad,
        // Text7 numero, Text8 telefono. Text4, the filter, is left as it is.
        setText("Text1", cuit);
        setText("Text2", empresa);
        setText("Text3", detalle);
        setText("Text5", direccion);
        setText("Text6", ciudad);
        setText("Text7", numero);
        setText("Text8", telefono);
    }

    // All eight boxes count, the filter included, so this also checks that the filter was cleared.
    void expectBoxesEmptyAndFocusInCuit()
    {
        for (const char *name : allBoxes)
            EXPECT_EQ(text(name), QString()) << name;
        EXPECT_EQ(QApplication::focusWidget(), box("Text1"));
    }

    // Presets the four shared active values with recognisable text; prefix "previo" gives
    // "previo-direccion" and so on. A test can then tell whether an action overwrote them or left
    // them alone.
    void setActiveValues(const QString &prefix)
    {
        direccionactiva = prefix + QStringLiteral("-direccion");
        telefonoactivo = prefix + QStringLiteral("-telefono");
        ciudadactiva = prefix + QStringLiteral("-ciudad");
        numeroactivo = prefix + QStringLiteral("-numero");
    }

    // Arguments go in the order direccion, telefono, ciudad, numero.
    void expectActiveValues(const QString &direccion, const QString &telefono, const QString &ciudad,
                            const QString &numero)
    {
        EXPECT_EQ(direccionactiva, direccion);
        EXPECT_EQ(telefonoactivo, telefono);
        EXPECT_EQ(ciudadactiva, ciudad);
        EXPECT_EQ(numeroactivo, numero);
    }

    // Its folder and database file are what the window reads unless a test points carpetadatos
    // elsewhere.
    RegisterFixture db;
    ScriptedDialogs boxes;
    std::unique_ptr<EP> ep;
};

// --- Start, layout, focus --------------------------------------------------

TEST_F(EPTest, StartsWithEveryCompanyListedFirstMarkedBoxesEmptyAndFocusInCuit)
{
    // Stored out of name order: the list must keep the table's order, not sort by name.
    db.addCompany(company(QStringLiteral("20000000001"), QStringLiteral("Beta")));
    db.addCompany(company(QStringLiteral("20000000002"), QVariant()));  // no name: never written by the program
    db.addCompany(company(QStringLiteral("20000000003"), QStringLiteral("Alfa")));
    open();

    // The title and the size are compared exactly; equal minimum and maximum sizes mean the window
    // cannot be resized.
    EXPECT_EQ(ep->windowTitle(), QStringLiteral("Quelmarin - Version 2.2 Noviembre 2017"));
    EXPECT_EQ(ep->size(), QSize(649, 450));
    EXPECT_EQ(ep->minimumSize(), ep->maximumSize());
    // On first load the company without a name is listed too, unlike the lists that a filter
    // change produces.
    EXPECT_EQ(listed(), QStringList({"20000000001", "20000000002", "20000000003"}));
    EXPECT_EQ(marked(), 0);
    expectBoxesEmptyAndFocusInCuit();
    const QAbstractItemModel *model = grid()->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Cuit"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Empresa"));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Datos Extras"));
    // Column 2 shows the detail field of the matching row.
    EXPECT_EQ(model->index(2, 2).data().toString(), QStringLiteral("detalle 20000000003"));
    // Only these four widgets are hidden at start.
    for (const char *hidden : {"Image3", "Image4", "Label2_6", "Label2_7"})
        EXPECT_FALSE(ep->findChild<QWidget *>(QLatin1String(hidden))->isVisible()) << hidden;
    // A normal start shows no message box.
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// A fixed-size window with minimize and close buttons and no maximize
// button: the flags say so, not only the fixed size.
TEST_F(EPTest, WindowHasMinimizeAndCloseButtonsButNoMaximizeButton)
{
    open();
    const Qt::WindowFlags flags = ep->windowFlags();
    // The type bits under the mask must be plain Qt::Window: a top-level window, not a dialog or
    // tool window.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowFullscreenButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));  // no default buttons added
    // What the window system is handed once the window is shown.
    ASSERT_NE(ep->windowHandle(), nullptr);
    // The handle's flags are what the platform window actually got, which can differ from the
    // widget's requested flags.
    const Qt::WindowFlags shown = ep->windowHandle()->flags();
    EXPECT_FALSE(shown.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(shown.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(shown.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(ep->minimumSize(), ep->maximumSize());
    EXPECT_EQ(ep->windowHandle()->minimumSize(), ep->windowHandle()->maximumSize());
}

// The record selector column of the grid has its width from the start, on
// an empty register too, and marks the first company saved into it.
TEST_F(EPTest, RecordSelectorColumnShowsItsMarkFromTheFirstSavedCompany)
{
    // The width of the column when a row is marked, on a register with one
    // company at the start.
    db.addCompany(company(QStringLiteral("20000000001"), QStringLiteral("Alfa")));
    open();
    // The vertical header plays the part of the record selector column.
    QHeaderView *selectors = grid()->verticalHeader();
    // Lets the header lay itself out before its width is read.
    QApplication::processEvents();
    const int markedWidth = selectors->width();
    // At least 12 pixels, so there is room to draw the mark.
    ASSERT_GE(markedWidth, 12) << "a marked record selector column";
    // A decoration on row 0 is the drawn mark of the current record.
    ASSERT_FALSE(grid()->model()->headerData(0, Qt::Vertical, Qt::DecorationRole).isNull());
    // The window is closed before the table is emptied under it.
    ep.reset();

    // An empty register.
    db.execute(QStringLiteral("DELETE FROM Empresas"));
    open();
    selectors = grid()->verticalHeader();
    QApplication::processEvents();
    // Even with no rows, the column keeps the width it has when a row is marked.
    EXPECT_EQ(selectors->width(), markedWidth) << "empty grid";

    fill(QStringLiteral("20123456789"), QStringLiteral("Primera"), QStringLiteral("1"), QStringLiteral("2"));
    clickSave();
    QApplication::processEvents();
    ASSERT_EQ(listed(), QStringList({"20123456789"}));
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(selectors->width(), markedWidth) << "after the first save";
    EXPECT_TRUE(selectors->isVisible());
    // The first saved company becomes the current record.
    EXPECT_EQ(marked(), 0);
    EXPECT_FALSE(grid()->model()->headerData(0, Qt::Vertical, Qt::DecorationRole).isNull()) << "the mark shows";
    // The saved company is marked, not activated.
    EXPECT_TRUE(numeroactivo.isEmpty());
    expectBoxesEmptyAndFocusInCuit();

    // A second company joins the end of the list; the mark stays on the first.
    fill(QStringLiteral("20123456788"), QStringLiteral("Segunda"), QStringLiteral("1"), QStringLiteral("2"));
    clickSave();
    QApplication::processEvents();
    EXPECT_EQ(listed(), QStringList({"20123456789", "20123456788"}));
    EXPECT_EQ(marked(), 0);
    EXPECT_EQ(selectors->width(), markedWidth);

    // A filter that lists nothing leaves no company marked; a company saved
    // then is marked, and the column keeps its width throughout.
    setText("Text4", QStringLiteral("zzz"));
    // "zzz" is the first letters of no name, so nothing is listed.
    EXPECT_TRUE(listed().isEmpty());
    QApplication::processEvents();
    EXPECT_EQ(selectors->width(), markedWidth) << "empty list";
    fill(QStringLiteral("20123456787"), QStringLiteral("Tercera"), QStringLiteral("1"), QStringLiteral("2"));
    clickSave();  // limpiar empties the filter: the whole list, the first marked
    QApplication::processEvents();
    EXPECT_EQ(listed(), QStringList({"20123456789", "20123456788", "20123456787"}));
    EXPECT_EQ(marked(), 0);
    EXPECT_EQ(selectors->width(), markedWidth);
}

TEST_F(EPTest, TabOrderRunsThroughTheTenControlsAndBack)
{
    // Focus starts in Text1, so ten Tabs should visit every control and come back to it.
    db.addCompany(company(QStringLiteral("20000000001"), QStringLiteral("Alfa")));
    open();
    QStringList visited;
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    // The order starts at Text7 because the first Tab leaves Text1; DBGrid1 is the grid.
    EXPECT_EQ(visited, QStringList({"Text7", "Text2", "Text5", "Text6", "Text3", "Text4", "Command1", "DBGrid1",
                                    "Text8", "Text1"}));
}

TEST_F(EPTest, EnterMovesOnOnlyFromCuitNumberNameAddressAndCity)
{
    open();
    // Enter runs the chain Text1, Text7, Text2, Text5, Text6, Text3. Text3, Text4 and Text8 keep
    // the focus.
    const struct
    {
        const char *from;
        const char *to;
    } cases[] = {
        {"Text1", "Text7"}, {"Text7", "Text2"}, {"Text2", "Text5"}, {"Text5", "Text6"},
        {"Text6", "Text3"}, {"Text3", "Text3"}, {"Text4", "Text4"}, {"Text8", "Text8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        box(c.from)->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), box(c.from));
        // Checks that the key reached the box itself, so the focus move follows from the box
        // receiving Enter.
        QSignalSpy reachedTheBox(box(c.from), &QLineEdit::returnPressed);
        QTest::keyClick(box(c.from), Qt::Key_Return);
        // Lets any focus move that was posted, rather than done at once, take effect before the
        // check.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(reachedTheBox.count(), 1);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(c.to));
    }
}

// --- Name filter -------------------------------------------------------------

class EPFilterTest : public EPTest
{
protected:
    void SetUp() override
    {
        // Names chosen to probe case, prefix-only matching, a quote, SQL LIKE wildcards (% and _),
        // a null name and non-ASCII letters.
        EPTest::SetUp();
        db.addCompany(company(QStringLiteral("20000000001"), QStringLiteral("abeto")));
        db.addCompany(company(QStringLiteral("20000000002"), QStringLiteral("ABD Dos")));
        db.addCompany(company(QStringLiteral("20000000003"), QStringLiteral("acme")));
        db.addCompany(company(QStringLiteral("20000000004"), QStringLiteral("bravo ab")));
        db.addCompany(company(QStringLiteral("20000000005"), QStringLiteral("O'Brien")));
        db.addCompany(company(QStringLiteral("20000000006"), QStringLiteral("%descuento")));
        db.addCompany(company(QStringLiteral("20000000007"), QStringLiteral("50% menos")));
        db.addCompany(company(QStringLiteral("20000000008"), QStringLiteral("_guion")));
        // A null name is never listed once a filter has been applied, not even for an empty
        // filter; the expected lists of named companies leave 20000000009 out.
        db.addCompany(company(QStringLiteral("20000000009"), QVariant()));
        db.addCompany(company(QStringLiteral("20000000010"), QStringLiteral("Ñandú Transportes")));
        open();
    }
};

TEST_F(EPFilterTest, EachTypedLetterReloadsTheListWithTheNamesBeginningWithTheText)
{
    // Each emission of setChanged counts as one reload of the list.
    QSignalSpy reloads(ep->Data1, &DataSource::setChanged);
    QTest::keyClick(box("Text4"), Qt::Key_A);
    EXPECT_EQ(reloads.count(), 1);
    // "a" matches abeto, ABD Dos and acme whatever their case, but not "bravo ab": the text must
    // begin the name.
    EXPECT_EQ(listed(), QStringList({"20000000001", "20000000002", "20000000003"}));
    EXPECT_EQ(marked(), 0);
    QTest::keyClick(box("Text4"), Qt::Key_B);
    EXPECT_EQ(reloads.count(), 2);
    EXPECT_EQ(listed(), QStringList({"20000000001", "20000000002"}));
    EXPECT_EQ(marked(), 0);
    // Filtering touches only the list; the company boxes stay empty.
    for (const char *name : {"Text1", "Text2", "Text3", "Text5", "Text6", "Text7", "Text8"})
        EXPECT_EQ(text(name), QString()) << name;
}

TEST_F(EPFilterTest, FilterTextIsTrimmedAndItsCharactersMatchOnlyThemselves)
{
    // Every company with a name, in table order: what an empty or all-blank filter lists.
    const QStringList named = {"20000000001", "20000000002", "20000000003", "20000000004",
                               "20000000005", "20000000006", "20000000007", "20000000008",
                               "20000000010"};
    const struct
    {
        QString filter;
        QStringList expected;
    } cases[] = {
        {QStringLiteral("  ab  "), {"20000000001", "20000000002"}},
        {QStringLiteral("   "), named},
        {QStringLiteral("o'b"), {"20000000005"}},
        {QStringLiteral("%"), {"20000000006"}},
        {QStringLiteral("50%"), {"20000000007"}},
        {QStringLiteral("_"), {"20000000008"}},
        {QStringLiteral("zzz"), {}},
        {QStringLiteral("ñANDÚ"), {"20000000010"}},
        {QStringLiteral("AB"), {"20000000001", "20000000002"}},
        {QString(), named},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        setText("Text4", QStringLiteral("x"));  // a different text, so the next one is a change
        setText("Text4", c.filter);
        EXPECT_EQ(listed(), c.expected);
        // An empty list leaves no record marked; any other list marks its first row.
        EXPECT_EQ(marked(), c.expected.isEmpty() ? -1 : 0);
    }
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(EPFilterTest, LimpiarEmptiesTheFilterAndListsAllCompaniesAgain)
{
    // keyClicks types the letters one by one, so the list is reloaded three times.
    QTest::keyClicks(box("Text4"), QStringLiteral("acm"));
    ASSERT_EQ(listed(), QStringList({"20000000003"}));
    fill(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("7"), QStringLiteral("8"));
    ep->limpiar();
    expectBoxesEmptyAndFocusInCuit();
    // Nine, not ten: after limpiar reloads, the unnamed company is not listed.
    EXPECT_EQ(listed().size(), 9);  // every company with a name
    EXPECT_EQ(marked(), 0);
}

// --- Activation ---------------------------------------------------------------

TEST_F(EPTest, ActivationSplitsCiudadAtItsFirstAsterisk)
{
    // The text before the first asterisk, trimmed, is the phone; the rest, trimmed, is the city.
    // Traced on " a * b*c ", this gives "a" and "b*c". With no asterisk, the whole trimmed text is
    // the city and there is no phone part.
    const struct
    {
        QString ciudad;
        bool complete;
        QString phone;
        QString city;
    } cases[] = {
        {QStringLiteral("123 * Rosario"), true, QStringLiteral("123"), QStringLiteral("Rosario")},
        {QStringLiteral("*Rosario"), true, QString(), QStringLiteral("Rosario")},
        {QStringLiteral("123*"), true, QStringLiteral("123"), QString()},
        {QStringLiteral(" a * b*c "), true, QStringLiteral("a"), QStringLiteral("b*c")},
        {QStringLiteral("  Villa Rosa  "), false, QString(), QStringLiteral("Villa Rosa")},
        {QStringLiteral(""), false, QString(), QString()},
    };
    // CUITs 30000000000 to 30000000005, taken from the current count, so each case's row index
    // matches its last digit.
    for (const auto &c : cases)
        db.addCompany(company(QStringLiteral("3000000000") + QString::number(db.companies().size()), QStringLiteral("Empresa"), c.ciudad));
    open();

    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ciudad.toStdString());
        const QString cuit = QStringLiteral("3000000000") + QString::number(row);
        // Every name starts with "Emp", so row positions still match the cases.
        setText("Text4", QStringLiteral("Emp"));  // still lists every company
        // Marks the row directly, without a grid click, so that only the Command1 click activates
        // it.
        ep->Data1->setPosition(row++);
        // Preset boxes reveal any field that activation leaves unwritten.
        for (const char *name : {"Text1", "Text2", "Text3", "Text5", "Text6", "Text7", "Text8"})
            setText(name, QStringLiteral("previo"));
        setActiveValues(QStringLiteral("previo"));

        clickActivate();

        EXPECT_EQ(text("Text1"), cuit);
        EXPECT_EQ(text("Text2"), QStringLiteral("Empresa"));
        EXPECT_EQ(text("Text3"), QStringLiteral("detalle ") + cuit);
        EXPECT_EQ(text("Text5"), QStringLiteral("Calle ") + cuit);
        EXPECT_EQ(text("Text6"), c.city);
        EXPECT_EQ(text("Text7"), QStringLiteral("N") + cuit.right(3));
        EXPECT_EQ(text("Text4"), QStringLiteral("Emp"));  // the filter is not touched
        if (c.complete) {
            EXPECT_EQ(text("Text8"), c.phone);
            expectActiveValues(QStringLiteral("Calle ") + cuit, c.phone, c.city, QStringLiteral("N") + cuit.right(3));
        } else {
            // No phone part: the activation ends before the phone box.
            EXPECT_EQ(text("Text8"), QStringLiteral("previo"));
            expectActiveValues(QStringLiteral("previo-direccion"), QStringLiteral("previo-telefono"),
                               QStringLiteral("previo-ciudad"), QStringLiteral("previo-numero"));
        }
        EXPECT_TRUE(boxes.shown.isEmpty());
    }
}

TEST_F(EPTest, ActivationSkipsFieldsWithoutValue)
{
    // Alfa has no detail. Beta has only a CUIT, a name and a detail; its address, ciudad and
    // number are null.
    db.addCompany({QStringLiteral("20000000001"), QStringLiteral("Alfa"), QVariant(), QStringLiteral("Calle 1"),
                   QStringLiteral("11 * Rosario"), QStringLiteral("7")});
    db.addCompany({QStringLiteral("20000000002"), QStringLiteral("Beta"), QStringLiteral("det"), QVariant(),
                   QVariant(), QVariant()});
    open();

    setText("Text3", QStringLiteral("detalle previo"));
    clickActivate();
    // A null detail leaves the box's earlier text in place.
    EXPECT_EQ(text("Text3"), QStringLiteral("detalle previo"));
    EXPECT_EQ(text("Text2"), QStringLiteral("Alfa"));
    EXPECT_EQ(text("Text8"), QStringLiteral("11"));
    expectActiveValues(QStringLiteral("Calle 1"), QStringLiteral("11"), QStringLiteral("Rosario"), QStringLiteral("7"));

    // No address, ciudad or number: those boxes and values keep Alfa's.
    ep->Data1->setPosition(1);
    clickActivate();
    EXPECT_EQ(text("Text1"), QStringLiteral("20000000002"));
    EXPECT_EQ(text("Text2"), QStringLiteral("Beta"));
    EXPECT_EQ(text("Text3"), QStringLiteral("det"));
    EXPECT_EQ(text("Text5"), QStringLiteral("Calle 1"));
    EXPECT_EQ(text("Text6"), QStringLiteral("Rosario"));
    EXPECT_EQ(text("Text7"), QStringLiteral("7"));
    EXPECT_EQ(text("Text8"), QStringLiteral("11"));
    expectActiveValues(QStringLiteral("Calle 1"), QStringLiteral("11"), QStringLiteral("Rosario"), QStringLiteral("7"));
}

TEST_F(EPTest, ClickingAGridRowMarksAndActivatesIt)
{
    db.addCompany(company(QStringLiteral("20000000001"), QStringLiteral("Alfa")));
    // Beta's ciudad splits into phone "22" and city "Funes".
    db.addCompany(company(QStringLiteral("20000000002"), QStringLiteral("Beta"), QStringLiteral("22 * Funes")));
    db.addCompany(company(QStringLiteral("20000000003"), QStringLiteral("Gama")));
    open();
    clickRow(1);
    EXPECT_EQ(marked(), 1);
    EXPECT_EQ(text("Text1"), QStringLiteral("20000000002"));
    EXPECT_EQ(text("Text2"), QStringLiteral("Beta"));
    expectActiveValues(QStringLiteral("Calle 20000000002"), QStringLiteral("22"), QStringLiteral("Funes"),
                       QStringLiteral("N002"));
}

TEST_F(EPTest, NavigationBarMovesTheMarkWithoutActivating)
{
    for (int i = 1; i <= 3; ++i)
        db.addCompany(company(QStringLiteral("2000000000") + QString::number(i), QStringLiteral("E%1").arg(i)));
    open();
    // The navigation bar is looked up by its object name.
    auto *bar = ep->findChild<DataControl *>(QStringLiteral("Data1"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->caption(), QStringLiteral("Empresas"));
    const struct
    {
        const char *button;
        int marked;
    } steps[] = {{"last", 2}, {"next", 2}, {"previous", 1}, {"first", 0}, {"previous", 0}, {"next", 1}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.button);
        QTest::mouseClick(bar->findChild<QToolButton *>(QLatin1String(step.button)), Qt::LeftButton);
        EXPECT_EQ(marked(), step.marked);
    }
    // An empty CUIT box and an empty active address show that no step activated a company.
    EXPECT_EQ(text("Text1"), QString());
    EXPECT_TRUE(direccionactiva.isEmpty());
}

TEST_F(EPTest, ActivationWithAnEmptyListChangesNothing)
{
    db.addCompany(company(QStringLiteral("20000000001"), QStringLiteral("Alfa")));
    open();
    // The filter empties the list, so there is no current record to activate.
    setText("Text4", QStringLiteral("zzz"));
    ASSERT_EQ(marked(), -1);
    for (const char *name : allBoxes)
        setText(name, QStringLiteral("previo"));
    setActiveValues(QStringLiteral("previo"));
    clickActivate();
    for (const char *name : allBoxes)
        EXPECT_EQ(text(name), QStringLiteral("previo")) << name;
    expectActiveValues(QStringLiteral("previo-direccion"), QStringLiteral("previo-telefono"),
                       QStringLiteral("previo-ciudad"), QStringLiteral("previo-numero"));
}

// --- Saving --------------------------------------------------------------------

TEST_F(EPTest, SaveRefusesInTheOrderOfItsChecksWithOneMessage)
{
    const CompanyRow stored = company(QStringLiteral("20999999999"), QStringLiteral("Guardada"));
    db.addCompany(stored);
    open();
    const ShownBox generic{ShownBox::Error, QStringLiteral("Ingrese bien los datos, revise el manual")};
    const ShownBox number{ShownBox::Information, QStringLiteral("Debe Obtener el numero de empresa")};
    const ShownBox phone{ShownBox::Information,
                         QStringLiteral("Debe colocar numero telefonico de empresa o contador")};
    const ShownBox digits{ShownBox::Error, QStringLiteral("Error, el cuit debe ser de la forma 20132334559")};
    const struct
    {
        QString cuit, empresa, numero, telefono;
        ShownBox expected;
    } cases[] = {
        {"", "", "", "", generic},
        {"   ", "Nombre", "1", "2", generic},
        {"20123456789", "   ", "1", "2", generic},
        {"2012345678", "Nombre", "1", "2", generic},
        {"201234567890", "Nombre", "1", "2", generic},
        {"20-12345678-9", "Nombre", "1", "2", generic},
        {"2012345678A", "Nombre", "", "", number},
        {" 20123456789 ", "Nombre", "  ", "2", number},
        {"2012345678A", "Nombre", "1", "", phone},
        {"20123456789", "Nombre", "1", "   ", phone},
        {"2012345678A", "Nombre", "1", "2", digits},
        {"A0123456789", "Nombre", "1", "2", digits},
        {QStringLiteral("2012345678\u0663"), "Nombre", "1", "2", digits},  // a digit, but not 0 to 9
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(("cuit '" + c.cuit + "' numero '" + c.numero + "' telefono '" + c.telefono + "'").toStdString());
        // Cleared before each case, so exactly one message per refusal is checked.
        boxes.shown.clear();
        fill(c.cuit, c.empresa, c.numero, c.telefono);
        clickSave();
        // A refusal leaves the boxes as typed and the table as it was.
        EXPECT_EQ(boxes.shown, QList<ShownBox>({c.expected}));
        EXPECT_EQ(text("Text1"), c.cuit);
        EXPECT_EQ(text("Text8"), c.telefono);
        EXPECT_EQ(db.companies(), QList<CompanyRow>({stored}));
    }
}

TEST_F(EPTest, SaveAddsANewCompanyTrimmedAndEmptiesTheBoxes)
{
    const CompanyRow other = company(QStringLiteral("20999999999"), QStringLiteral("Otra"));
    db.addCompany(other);
    open();
    // Saving must not change the active values.
    setActiveValues(QStringLiteral("activa"));
    fill(QStringLiteral(" 20123456789 "), QStringLiteral("  Nueva SA "), QStringLiteral(" 12 "),
         QStringLiteral(" 4551234 "), QStringLiteral(" detalle "), QStringLiteral(" Calle 1 "),
         QStringLiteral(" Rosario "));
    clickSave();
    EXPECT_TRUE(boxes.shown.isEmpty());
    // A new company is stored with every field trimmed, and ciudad as phone, " * ", city: "
    // 4551234 " and " Rosario " become "4551234 * Rosario".
    const CompanyRow added{QStringLiteral("20123456789"), QStringLiteral("Nueva SA"), QStringLiteral("detalle"),
                           QStringLiteral("Calle 1"), QStringLiteral("4551234 * Rosario"), QStringLiteral("12")};
    EXPECT_EQ(db.companies(), QList<CompanyRow>({other, added}));
    expectBoxesEmptyAndFocusInCuit();
    EXPECT_EQ(listed(), QStringList({"20999999999", "20123456789"}));  // joins the end of the list
    expectActiveValues(QStringLiteral("activa-direccion"), QStringLiteral("activa-telefono"),
                       QStringLiteral("activa-ciudad"), QStringLiteral("activa-numero"));

    // An empty city box: ciudad is the phone followed by " * ".
    fill(QStringLiteral("20123456788"), QStringLiteral("Sin Ciudad"), QStringLiteral("3"), QStringLiteral("44"),
         QString(), QString(), QString());
    clickSave();
    ASSERT_EQ(db.companies().size(), 3);
    // Empty detail and address are stored as empty strings, not null, and ciudad ends in " * ".
    EXPECT_EQ(db.companies().at(2),
              (CompanyRow{QStringLiteral("20123456788"), QStringLiteral("Sin Ciudad"), QStringLiteral(""), QStringLiteral(""),
                          QStringLiteral("44 * "), QStringLiteral("3")}));
}

TEST_F(EPTest, SaveIntoAnEmptyTableStoresTheCuitTrimmed)
{
    open();
    fill(QStringLiteral("  20123456789"), QStringLiteral("Primera"), QStringLiteral("1"), QStringLiteral("2"));
    clickSave();
    ASSERT_EQ(db.companies().size(), 1);
    // Leading blanks are trimmed even when the table had no row to compare with.
    EXPECT_EQ(db.companies().at(0).cuit, QVariant(QStringLiteral("20123456789")));
    EXPECT_EQ(listed(), QStringList({"20123456789"}));
}

TEST_F(EPTest, SavingAKnownCuitChangesItsRecordWhateverTheFilterShows)
{
    // The filter may show the company, show others only, or show nothing:
    // the whole table is searched, so the company is changed, never doubled.
    const QString filters[] = {QString(), QStringLiteral("Acme"), QStringLiteral("Otra"), QStringLiteral("zzz")};
    for (const QString &filter : filters) {
        SCOPED_TRACE(filter.toStdString());
        // Each filter starts from the same two rows; open() then replaces the earlier window.
        db.execute(QStringLiteral("DELETE FROM Empresas"));
        const CompanyRow other = company(QStringLiteral("20999999999"), QStringLiteral("Otra"));
        db.addCompany(other);
        db.addCompany(company(QStringLiteral("20123456789"), QStringLiteral("Acme")));
        open();
        setText("Text4", filter);
        fill(QStringLiteral(" 20123456789  "), QStringLiteral(" Acme Nueva "), QStringLiteral(" 99 "),
             QStringLiteral(" 11 "), QStringLiteral(" otro detalle "), QStringLiteral(" Calle 2 "),
             QStringLiteral(" Funes "));
        clickSave();
        EXPECT_TRUE(boxes.shown.isEmpty());
        // A changed company keeps the blanks typed around its name and
        // detail; its CUIT is stored trimmed.
        const CompanyRow changed{QStringLiteral("20123456789"), QStringLiteral(" Acme Nueva "),
                                 QStringLiteral(" otro detalle "), QStringLiteral("Calle 2"),
                                 QStringLiteral("11 * Funes"), QStringLiteral("99")};
        EXPECT_EQ(db.companies(), QList<CompanyRow>({other, changed}));
        expectBoxesEmptyAndFocusInCuit();
        // After saving, the filter is cleared and both companies are listed.
        EXPECT_EQ(listed(), QStringList({"20999999999", "20123456789"}));
        EXPECT_EQ(grid()->model()->index(1, 1).data().toString(), QStringLiteral(" Acme Nueva "));
    }
}

TEST_F(EPTest, SavingTheSameCuitTwiceKeepsOneRecord)
{
    open();
    fill(QStringLiteral("20123456789"), QStringLiteral("Primera"), QStringLiteral("1"), QStringLiteral("2"));
    clickSave();
    fill(QStringLiteral("20123456789"), QStringLiteral("Segunda"), QStringLiteral("3"), QStringLiteral("4"));
    clickSave();
    ASSERT_EQ(db.companies().size(), 1);
    EXPECT_EQ(db.companies().at(0).empresa, QVariant(QStringLiteral("Segunda")));
    // "4" is the second phone and "ciu" the default city of fill, joined as "4 * ciu".
    EXPECT_EQ(db.companies().at(0).ciudad, QVariant(QStringLiteral("4 * ciu")));
    EXPECT_EQ(listed(), QStringList({"20123456789"}));
}

// --- Deleting ---------------------------------------------------------------------

class EPDeleteTest : public EPTest
{
protected:
    void SetUp() override
    {
        EPTest::SetUp();
        db.addCompany(company(QStringLiteral("20000000001"), QStringLiteral("Alfa")));
        db.addCompany(company(QStringLiteral("20000000002"), QStringLiteral("Beta")));
        db.addCompany(company(QStringLiteral("20000000003"), QStringLiteral("Bravo")));
        db.addCompany(company(QStringLiteral("20000000004"), QStringLiteral("Bueno")));
        db.addCompany(company(QStringLiteral("20000000005"), QStringLiteral("Zeta")));
        // Employees 1 and 5 carry Bueno's CUIT exactly. Employees 3 and 4 carry it with a blank
        // before or after, so they do not match.
        db.addEmployee(QStringLiteral("1"), QStringLiteral("20000000004"));
        db.addEmployee(QStringLiteral("2"), QStringLiteral("20000000002"));
        db.addEmployee(QStringLiteral("3"), QStringLiteral(" 20000000004"));
        db.addEmployee(QStringLiteral("4"), QStringLiteral("20000000004 "));
        db.addEmployee(QStringLiteral("5"), QStringLiteral("20000000004"));
        // An employee with a null CUIT, listed as an empty string.
        EmployeeRow withoutCompany;
        withoutCompany.cuil = QStringLiteral("6");
        withoutCompany.apellidoynombre = QStringLiteral("Sin empresa");
        db.addEmployee(withoutCompany);
    }
};

TEST_F(EPDeleteTest, DeletesTheMarkedCompanyOfTheFilteredListAndExactlyItsEmployees)
{
    open();
    // Data2 stays closed until a delete needs the employees.
    EXPECT_FALSE(ep->Data2->isOpen()) << "the start reads no employee";
    // The boxes and the active values show Alfa; the list marks Bueno.
    clickActivate();
    ASSERT_EQ(text("Text1"), QStringLiteral("20000000001"));
    const QString alfaPhone = telefonoactivo;
    // "B" lists Beta, Bravo and Bueno, and marks Beta.
    QTest::keyClick(box("Text4"), Qt::Key_B);
    ASSERT_EQ(listed(), QStringList({"20000000002", "20000000003", "20000000004"}));
    // The navigation bar marks without activating.
    QTest::mouseClick(ep->findChild<DataControl *>(QStringLiteral("Data1"))->findChild<QToolButton *>(QStringLiteral("last")),
                      Qt::LeftButton);
    ASSERT_EQ(marked(), 2);
    // The delete uses the marked row, so Alfa's CUIT in the box must not matter.
    setText("Text1", QStringLiteral("20000000001"));  // the boxes play no part
    // An employee added after the window opened goes too.
    db.addEmployee(QStringLiteral("7"), QStringLiteral("20000000004"));

    clickDelete();

    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(cuitsOf(db.companies()), QStringList({"20000000001", "20000000002", "20000000003", "20000000005"}));
    // Only the exact CUIT matches: the blank-padded ones and the null one stay.
    EXPECT_EQ(cuitsOf(db.employees()), QStringList({"20000000002", " 20000000004", "20000000004 ", ""}));
    expectBoxesEmptyAndFocusInCuit();
    EXPECT_EQ(listed(), QStringList({"20000000001", "20000000002", "20000000003", "20000000005"}));
    // After a delete the filter is cleared and the first row is marked.
    EXPECT_EQ(marked(), 0);
    // Deleting does not touch the active values, which still show Alfa.
    EXPECT_EQ(telefonoactivo, alfaPhone);
    EXPECT_EQ(direccionactiva, QStringLiteral("Calle 20000000001"));
}

TEST_F(EPDeleteTest, TwoDeletesInARowTakeTheMarkedThenTheFirstCompany)
{
    open();
    // Row 3 is Bueno; the click also activates it.
    clickRow(3);
    clickDelete();
    // After the first delete the mark is on row 0, Alfa, which the second delete takes.
    EXPECT_EQ(marked(), 0);
    clickDelete();
    EXPECT_EQ(cuitsOf(db.companies()), QStringList({"20000000002", "20000000003", "20000000005"}));
    EXPECT_EQ(listed(), QStringList({"20000000002", "20000000003", "20000000005"}));
    EXPECT_EQ(cuitsOf(db.employees()), QStringList({"20000000002", " 20000000004", "20000000004 ", ""}));
}

TEST_F(EPDeleteTest, DeleteWithAnEmptyListDeletesNothingAndListsEveryCompany)
{
    open();
    setText("Text4", QStringLiteral("zzz"));
    // A box text that limpiar must clear even though nothing is deleted.
    setText("Text2", QStringLiteral("algo"));
    clickDelete();
    EXPECT_EQ(db.companies().size(), 5);
    EXPECT_EQ(db.employees().size(), 6);
    expectBoxesEmptyAndFocusInCuit();
    EXPECT_EQ(listed().size(), 5);
    EXPECT_EQ(marked(), 0);
}

TEST_F(EPDeleteTest, ACompanyWithoutCuitTakesNoEmployeeWithIt)
{
    // Appended last, so it is grid row 5.
    db.addCompany({QVariant(), QStringLiteral("Sin cuit"), QString(), QString(), QStringLiteral("1 * "), QStringLiteral("1")});
    open();
    clickRow(5);
    ASSERT_EQ(grid()->model()->index(5, 1).data().toString(), QStringLiteral("Sin cuit"));
    clickDelete();
    // Six companies become five, yet the employee with a null CUIT stays: a null CUIT matches no
    // employee.
    EXPECT_EQ(db.companies().size(), 5);
    EXPECT_EQ(db.employees().size(), 6);
}

// --- Database errors ------------------------------------------------------------------

TEST_F(EPTest, AWriteTheDatabaseRefusesShowsOneErrorAndKeepsTheBoxes)
{
    const CompanyRow stored = company(QStringLiteral("20123456789"), QStringLiteral("Acme"));
    db.addCompany(stored);
    db.addEmployee(QStringLiteral("1"), QStringLiteral("20123456789"));
    open();
    // One trigger per kind of write makes every insert, update and delete on Empresas fail.
    for (const char *change : {"INSERT", "UPDATE", "DELETE"})
        db.execute(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON Empresas BEGIN SELECT RAISE(ABORT, 'no'); END")
                       .arg(QLatin1String(change)));
    const struct
    {
        const char *what;
        QString cuit;
        bool remove;
    } cases[] = {
        {"new company", QStringLiteral("20000000001"), false},
        {"changed company", QStringLiteral("20123456789"), false},
        {"deleted company", QStringLiteral("20000000001"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.shown.clear();
        fill(c.cuit, QStringLiteral("Nombre"), QStringLiteral("1"), QStringLiteral("2"));
        // "A" keeps Acme listed and marked, so the delete case targets Acme whatever the CUIT box
        // says.
        setText("Text4", QStringLiteral("A"));
        c.remove ? clickDelete() : clickSave();
        // Exactly one error, naming the database file, per failed write.
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown.at(0).kind, ShownBox::Error);
        EXPECT_TRUE(boxes.shown.at(0).text.contains(db.databaseFile())) << boxes.shown.at(0).text.toStdString();
        // On failure the boxes and the filter are not cleared, unlike after a successful write.
        EXPECT_EQ(text("Text1"), c.cuit);
        EXPECT_EQ(text("Text4"), QStringLiteral("A"));
        EXPECT_EQ(db.companies(), QList<CompanyRow>({stored}));
        // The employee survives a refused company delete, so its own delete is not kept either.
        EXPECT_EQ(db.employees().size(), 1);
        // The window goes on working: the pending write was abandoned.
        EXPECT_FALSE(ep->Data1->editing());
        EXPECT_EQ(listed(), QStringList({"20123456789"}));
    }
}

// All or nothing: when its employees cannot be deleted the company stays
// too, the list shows it marked as before and the window goes on working.
TEST_F(EPTest, AFailedEmployeeDeleteKeepsTheCompanyAndItsEmployees)
{
    db.addCompany(company(QStringLiteral("20000000001"), QStringLiteral("Alfa")));
    db.addCompany(company(QStringLiteral("20123456789"), QStringLiteral("Acme")));
    db.addEmployee(QStringLiteral("1"), QStringLiteral("20123456789"));
    db.addEmployee(QStringLiteral("2"), QStringLiteral("20123456789"));
    open();
    // Only employee 2 cannot be deleted; employee 1 could be, yet it must stay too.
    db.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON Empleados WHEN old.cuil = '2' "
                              "BEGIN SELECT RAISE(ABORT, 'no'); END"));
    clickRow(1);
    setText("Text2", QStringLiteral("escrito"));
    clickDelete();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown.at(0).kind, ShownBox::Error);
    EXPECT_TRUE(boxes.shown.at(0).text.contains(QStringLiteral("quedan como estaban"))) << boxes.shown.at(0).text.toStdString();
    EXPECT_EQ(cuitsOf(db.companies()), QStringList({"20000000001", "20123456789"}));
    EXPECT_EQ(db.employees().size(), 2);
    EXPECT_EQ(text("Text2"), QStringLiteral("escrito"));
    EXPECT_EQ(listed(), QStringList({"20000000001", "20123456789"}));
    // The list and the mark are as they were before the attempt.
    EXPECT_EQ(marked(), 1);

    db.execute(QStringLiteral("DROP TRIGGER refuse"));
    clickDelete();
    // Still one: the second, successful delete adds no message.
    EXPECT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(cuitsOf(db.companies()), QStringList({"20000000001"}));
    EXPECT_TRUE(db.employees().isEmpty());
}

TEST_F(EPTest, AMissingDatabaseShowsOneErrorAndTheWindowStillOpens)
{
    QTemporaryDir empty;
    // An empty temporary folder holds no register, so the first read fails.
    carpetadatos = empty.path();
    open();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown.at(0).kind, ShownBox::Error);
    EXPECT_TRUE(boxes.shown.at(0).text.contains(empty.path())) << boxes.shown.at(0).text.toStdString();
    EXPECT_TRUE(listed().isEmpty());
    // Activating with no rows shows no message; only the reload that limpiar starts does.
    clickActivate();
    clickDelete();  // limpiar runs; reloading the list fails again with its own message
    EXPECT_EQ(boxes.shown.size(), 2);
}

// --- Closing ------------------------------------------------------------------------

// A damaged register: one of its pages overwritten, or the file cut short.
// The first read that finds the damage shows one box that names the file,
// says it is damaged and says to restore a copy; the grid shows no rows in
// place of blank ones; and from then on nothing is written to the file.
TEST_F(EPTest, ADamagedRegisterIsToldOnceShowsNoRowsAndTakesNoWrite)
{
    // 600 rows with long names make the table span many pages, so there is a leaf page to
    // overwrite and cutting the file removes rows.
    const auto companies = [](RegisterFixture &fixture) {
        for (int i = 0; i < 600; ++i)
            fixture.addCompany({QStringLiteral("30%1").arg(i, 9, 10, QLatin1Char('0')),
                                QStringLiteral("Empresa %1 con un nombre largo para llenar paginas").arg(i),
                                QStringLiteral("detalle"), QStringLiteral("direccion"), QStringLiteral("1 * ciudad"),
                                QString::number(i)});
    };
    // The page of the table that holds its first rows (a leaf), by SQLite's
    // own account of the file, with its kind overwritten.
    const auto overwritePage = [](const QString &file) {
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"),
                    {file, QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'Empresas' AND pagetype = 'leaf' "
                                          "ORDER BY pageno LIMIT 1; PRAGMA page_size;")});
        ASSERT_TRUE(shell.waitForFinished(60000));
        const QStringList out = QString::fromUtf8(shell.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(out.size(), 2) << shell.readAllStandardError().toStdString();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Pages are numbered from 1, so page n starts at (n - 1) times the page size; page 3 with
        // 4096-byte pages starts at byte 8192.
        ASSERT_TRUE(f.seek((out.at(0).toLongLong() - 1) * out.at(1).toLongLong()));
        ASSERT_EQ(f.write(QByteArray(8, char(0x7f))), 8);
    };
    const auto cutShort = [](const QString &file) {
        QFile f(file);
        // Keeps the first 60 percent; the multiply comes before the divide, so a 1,000,000-byte
        // file becomes 600,000 bytes.
        ASSERT_TRUE(f.resize(f.size() * 6 / 10));
    };
    const struct
    {
        const char *what;
        std::function<void(const QString &)> damage;
    } cases[] = {{"a page overwritten", overwritePage}, {"the file cut short", cutShort}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A separate register for each case, apart from the fixture's own db.
        RegisterFixture damaged;
        companies(damaged);
        c.damage(damaged.databaseFile());
        QFile file(damaged.databaseFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The bytes before the window opens, to show later that nothing was written.
        const QByteArray before = file.readAll();
        file.close();

        carpetadatos = damaged.folder();
        boxes.shown.clear();
        open();
        // Gives the view time to paint, so any read that painting causes happens before the
        // messages are counted.
        QTest::qWait(50);  // the view paints its rows
        QCoreApplication::processEvents();
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown.first().kind, ShownBox::Error);
        const QString text = boxes.shown.first().text;
        // The message names the file, says it is damaged and points to a backup copy.
        EXPECT_TRUE(text.contains(QStringLiteral("boleta.mdb"))) << qPrintable(text);
        EXPECT_TRUE(text.contains(QStringLiteral("dañado"))) << qPrintable(text);
        EXPECT_TRUE(text.contains(QStringLiteral("copia de seguridad"))) << qPrintable(text);
        // Zero rows, rather than rows with blank cells.
        EXPECT_EQ(grid()->model()->rowCount(), 0);

        // A save and a delete are refused, with the same reason, and the
        // file stays as it was.
        boxes.shown.clear();
        fill(QStringLiteral("20999999999"), QStringLiteral("Nueva"), QStringLiteral("1"), QStringLiteral("555"));
        clickSave();
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_TRUE(boxes.shown.first().text.contains(QStringLiteral("copia de seguridad")))
            << qPrintable(boxes.shown.first().text);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before) << "nothing was written";
        file.close();
        // The window is closed before this case's damaged register goes out of scope.
        ep.reset();
    }
}

TEST_F(EPTest, ClosingTheWindowEndsTheProgramWhileAnotherWindowIsOpen)
{
    open();
    // With another window still open, closing the last window cannot be what ends the loop.
    QWidget other;  // stands for the employees window
    other.show();
    // If closing did not end the event loop, the next turn of the loop ends
    // it with 1.
    QTimer::singleShot(0, ep.get(), [this] {
        ep->close();
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
    });
    // exec() returns the code the loop was told to exit with: 0 means the close ended it, 1 means
    // the fallback timer did.
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

} // namespace
