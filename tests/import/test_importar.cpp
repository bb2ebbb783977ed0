// The import window driven as the user drives it: it opens on a file
// "importar.txt" and a register database, and each click on its picture
// button imports the lines. What is stored is read back from the database
// file on a connection of its own.
#include "import/Importar.h"

#include "core/DataSource.h"
#include "core/SharedValues.h"
#include "platform/PictureButton.h"
#include "support/RegisterFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestHelpers.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The company of the employees window that opens the import.
const QString emCuit = QStringLiteral("30712345679");
const QString emEmpresa = QStringLiteral("Metalurgica Sur SA");
const QString otraCuit = QStringLiteral("30999888771");
const QString otraEmpresa = QStringLiteral("Otra SRL");

// A stored employee with every column given.
EmployeeRow row(const QString &cuil, const QString &cuit, const QString &empresa, const QString &nombre,
                const QString &categoria, double sueldo, double aporte2, double aporte25, double acuerdos,
                const QString &alta, double total, const QString &baja, double afiliado)
{
    // Takes its arguments in the order of an import line's fields (cuil, name, category, sueldo,
    // aporte2, aporte25, acuerdos, alta, total, baja, afiliado), with cuit and empresa after the
    // cuil. The designated initializers follow EmployeeRow's field order instead, where acuerdos
    // comes before aporte2; so a case's expected row can be copied from its line field by field.
    return {.cuil = cuil, .cuit = cuit, .empresa = empresa, .apellidoynombre = nombre, .categoria = categoria,
            .sueldo = sueldo, .acuerdos = acuerdos, .aporte2 = aporte2, .aporte25 = aporte25, .total = total,
            .fechaalta = alta, .fechabaja = baja, .afiliado = afiliado};
}

// An employee of another company and one of Em's, as stored before an import.
EmployeeRow gomezDeOtra()
{
    // CUIL 20222 under the other company. Cases use it to show that a line with this CUIL updates
    // the row where it is stored.
    return row("20222", otraCuit, otraEmpresa, "GOMEZ ANA", "Adm", 900, 18, 22.5, 5, "01-01-2010", 40.5, "", 1);
}
EmployeeRow diazDeEm()
{
    // CUIL 20333 already under Em's company, so a line with this CUIL updates it in place.
    return row("20333", emCuit, emEmpresa, "DIAZ LUIS", "Op", 800, 16, 20, 0, "02-02-2012", 36, "", 0);
}

// Each test gets a fresh register database, a fresh program folder and a fresh record of boxes.
// The window is built only when open() is called, so a test first lays out the file and the rows
// it needs.
class ImportarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // carpetaprograma and the other shared values are set by some tests; clearing them here
        // keeps one test's values from reaching the next.
        resetSharedValues();
        // The lock test lowers the busy timeout to 100 ms, so every test starts again from 5 s.
        DataSource::setBusyTimeout(5000);
    }

    // Every line gets the ending, the last one too. An empty list gives an empty file, not a
    // missing one.
    void writeLines(const QStringList &lines, const char *end = "\r\n")
    {
        QByteArray bytes;
        for (const QString &line : lines)
            bytes += line.toUtf8() + end;
        // The window is opened on this folder, so this is the file it reads.
        writeFile(programa.filePath(QStringLiteral("importar.txt")), bytes);
    }

    // Opens the window as the employees window does: with its company and a
    // refresh of its list (the company's employees by name), which records
    // the names the list shows after each refresh.
    Importar &open()
    {
        // A list of its own over the same database file, filtered to Em's cuit and sorted by
        // apellidoynombre. Reading it back after each refresh shows what the import has written so
        // far.
        emLista = std::make_unique<DataSource>();
        emLista->bind(db.databaseFile());
        emLista->setRecordSource(QStringLiteral("Empleados"), QStringLiteral("cuit = ?"), {emCuit},
                                 QStringLiteral("apellidoynombre"));
        window = std::make_unique<Importar>(db.databaseFile(), emCuit, emEmpresa,
                                            [this] {
                                                // The callback's number is 1-based and derived from
                                                // listed, which grows by one entry per refresh. The
                                                // first refresh gets 1, the second gets 2, and so
                                                // on.
                                                if (onRefresh)
                                                    onRefresh(int(listed.size()) + 1);
                                                // With refreshList off, an empty entry is still
                                                // appended so the count stays right, while the list
                                                // is not re-read once per line of a large file.
                                                if (!refreshList) {
                                                    listed << QStringList();
                                                    return;
                                                }
                                                // Re-queries the database, so the names include rows
                                                // written by the line just imported.
                                                emLista->refresh();
                                                QStringList names;
                                                for (int i = 0; i < emLista->recordCount(); ++i)
                                                    names << emLista->value(i, QStringLiteral("apellidoynombre")).toString();
                                                listed << names;
                                            },
                                            nullptr, programa.path());
        // The window and the list are owned by the fixture. Calling open() again replaces both,
        // which the looping tests rely on.
        return *window;
    }

    // Clicking the picture button is the only way a test starts an import.
    void click() { QTest::mouseClick(picture(), Qt::LeftButton, Qt::NoModifier, picture()->rect().center()); }

    // Both lookups go by object name and give null if the window has no such child.
    PictureButton *picture() const { return window->findChild<PictureButton *>(QStringLiteral("Image1")); }
    QPlainTextEdit *view() const { return window->findChild<QPlainTextEdit *>(QStringLiteral("Text1")); }

    // employees() reads the Empleados table back in the table's own order, and execute() runs raw
    // SQL against it.
    RegisterFixture db;
    // Holds importar.txt and is passed to the window as its program folder.
    QTemporaryDir programa;
    // Collects every box the window shows in shown, each with its kind and text, so tests count
    // and compare them.
    ScriptedDialogs boxes;
    // Members are destroyed in reverse order, so window goes before emLista. The refresh callback,
    // which uses emLista, never outlives it.
    std::unique_ptr<DataSource> emLista;
    std::unique_ptr<Importar> window;
    // Besides the names, its size is the number of refreshes so far, which open() uses to number
    // them.
    QList<QStringList> listed;                // Em's list after each refresh
    std::function<void(int)> onRefresh;       // runs before the n-th refresh
    bool refreshList = true;                  // false: refreshes are only counted
};

// ---------------------------------------------------------------- layout

TEST_F(ImportarTest, LaidOutAsDocumented)
{
    // An empty file lets the window open without an error box.
    writeLines({});
    Importar &w = open();
    EXPECT_EQ(w.windowTitle(), "Importacion de datos");
    EXPECT_TRUE(w.isModal());
    EXPECT_EQ(w.size(), QSize(771, 430));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "fixed size";

    // Shape1 and Label1 share one rectangle, so the label is drawn over the shape.
    const struct
    {
        const char *name;
        QRect geometry;
    } places[] = {
        {"Text1", {0, 0, 769, 369}},   {"Shape1", {8, 376, 393, 49}}, {"Label1", {8, 376, 393, 49}},
        {"Label2", {528, 392, 161, 17}}, {"Image1", {704, 376, 57, 49}},
    };
    for (const auto &p : places) {
        const QWidget *widget = w.findChild<QWidget *>(QLatin1String(p.name));
        // ASSERT stops the test at the first missing widget, before its geometry is read through a
        // null pointer.
        ASSERT_NE(widget, nullptr) << p.name;
        EXPECT_EQ(widget->geometry(), p.geometry) << p.name;
    }
    const QWidget *dataControl = w.findChild<QWidget *>(QStringLiteral("Data1"));
    ASSERT_NE(dataControl, nullptr);
    // Data1 exists but lies at or below the bottom edge, so it is never seen.
    EXPECT_GE(dataControl->y(), w.height()) << "below the visible area";

    const auto *label1 = w.findChild<QLabel *>(QStringLiteral("Label1"));
    EXPECT_EQ(label1->text(), "Recuerde que el boton IMPORTAR realizara un borrado de la base de datos antes de "
                              "realizar el proceso. ");
    EXPECT_TRUE(label1->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("Label2"))->text(), "Click Aqui para importar -->");
    EXPECT_EQ(picture()->toolTip(), "Importar datos");

    // Fonts and colours are checked only once the window is shown and exposed.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(view()->font().family(), "Liberation Mono");
    EXPECT_TRUE(view()->font().bold());
    EXPECT_DOUBLE_EQ(view()->font().pointSizeF(), 9.75);
    EXPECT_EQ(view()->palette().color(QPalette::Base), QColor(192, 255, 192));
    EXPECT_EQ(view()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(label1->font().family(), "Liberation Sans");
    EXPECT_TRUE(label1->font().bold());
    EXPECT_EQ(label1->palette().color(QPalette::Window), QColor(0, 0, 128));
    EXPECT_EQ(label1->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_EQ(w.palette().color(QPalette::Window), QColor(255, 255, 255));
}

// ---------------------------------------------------------------- loading

TEST_F(ImportarTest, LoadingReadsEveryLineAndShowsEachFollowedByALineBreak)
{
    // Leading and trailing blanks, an empty third line and a last line with no line break.
    writeFile(programa.filePath(QStringLiteral("importar.txt")),
              "  1;A;;;;;;;;;  \r\n2;B;;;;;;;;;\r\n\r\n3;C;;;;;;;;;");
    Importar &w = open();
    // Lines are kept as written: blanks stay, the empty line counts, and the unterminated last
    // line is included.
    EXPECT_EQ(w.lineas(), (QStringList{"  1;A;;;;;;;;;  ", "2;B;;;;;;;;;", "", "3;C;;;;;;;;;"}));
    // ultimalinea is the index of the last line: four lines give 3.
    EXPECT_EQ(w.ultimalinea(), 3);
    // CR LF endings become a single line break, and every line, the last included, ends with one.
    EXPECT_EQ(view()->toPlainText(), "  1;A;;;;;;;;;  \n2;B;;;;;;;;;\n\n3;C;;;;;;;;;\n");
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_TRUE(db.employees().isEmpty()) << "loading writes nothing";
}

TEST_F(ImportarTest, ReadsImportarTxtFromTheProgramFolderByDefault)
{
    writeLines({"20111;PEREZ;;;;;;;;;1"});
    // With no folder argument, the window takes its folder from the shared carpetaprograma. SetUp
    // clears it again for the next test.
    carpetaprograma = programa.path();
    Importar w(db.databaseFile(), emCuit, emEmpresa, [] {});
    EXPECT_EQ(w.lineas(), QStringList{"20111;PEREZ;;;;;;;;;1"});
    EXPECT_EQ(w.archivoImportacion(), programa.filePath(QStringLiteral("importar.txt")));
}

TEST_F(ImportarTest, EmptyFileShowsNothingAndAClickChangesNothing)
{
    // The warning label speaks of a deletion, yet the stored row must survive a click on an empty
    // file.
    db.addEmployee(diazDeEm());
    writeLines({});
    Importar &w = open();
    // No lines gives -1, one less than the line count.
    EXPECT_EQ(w.ultimalinea(), -1);
    EXPECT_EQ(view()->toPlainText(), "");
    click();
    EXPECT_EQ(db.employees(), QList<EmployeeRow>{diazDeEm()});
    // A refresh follows each imported line, so no line means no refresh.
    EXPECT_TRUE(listed.isEmpty()) << "no line, no refresh";
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(ImportarTest, MissingFileIsReportedNamingItAndNothingIsImported)
{
    // No file is written, so importar.txt is missing when the window opens.
    db.addEmployee(diazDeEm());
    Importar &w = open();
    // The message names the path with the platform's separators.
    const QString path = QDir::toNativeSeparators(programa.filePath(QStringLiteral("importar.txt")));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown.at(0).kind, ShownBox::Error);
    EXPECT_TRUE(boxes.shown.at(0).text.contains(path)) << boxes.shown.at(0).text.toStdString();
    EXPECT_EQ(w.ultimalinea(), -1);

    click();
    // The click does not read the file again; it shows a box equal to the one shown at opening.
    ASSERT_EQ(boxes.shown.size(), 2) << "the click says again why nothing is imported";
    EXPECT_EQ(boxes.shown.at(1), boxes.shown.at(0));
    EXPECT_EQ(db.employees(), QList<EmployeeRow>{diazDeEm()});
    EXPECT_TRUE(listed.isEmpty());
}

// A file that cannot be imported (missing, not a regular file, beyond the
// import's limits) gives one box that says why, and the window does not
// open. Nothing is read without end and nothing is waited on.
TEST_F(ImportarTest, FileThatCannotBeImportedGivesOneBoxAndTheWindowDoesNotOpen)
{
    // Every case lays its own obstacle at this path.
    const QString file = programa.filePath(QStringLiteral("importar.txt"));
    // A well-formed 11-field line of 47 bytes with its CR LF.
    const QByteArray line = "20111;PEREZ;ADM;1000;20;25;0;01-02-2015;45;;1\r\n";
    struct Case
    {
        const char *what;
        std::function<void()> lay;
        const char *says;
    };
    // Declared outside the table so a case's lambda can create it and the loop can remove it.
    // fired() tells whether the window waited on it.
    std::unique_ptr<UnwrittenFifo> fifo;
    // For "6 MB", 6,291,456 / 47 gives 133,860 lines, 6,291,420 bytes. That is past both limits,
    // yet the size message is the one expected. For 20,001 lines the file is 940,047 bytes, so
    // only the line limit applies. The UTF-16 case has its mark, one full character and then a
    // lone byte.
    const Case cases[] = {
        {"missing", [] {}, "No se encuentra el archivo de importación"},
        {"a folder", [&] { QDir(programa.path()).mkdir(QStringLiteral("importar.txt")); },
         "No se puede leer el archivo de importación"},
        {"a link to /dev/zero", [&] { QFile::link(QStringLiteral("/dev/zero"), file); },
         "No se puede leer el archivo de importación"},
        {"a FIFO", [&] { fifo = std::make_unique<UnwrittenFifo>(file); },
         "No se puede leer el archivo de importación"},
        {"6 MB", [&] { writeFile(file, line.repeated(6 * 1024 * 1024 / line.size())); },
         "tiene más de 5 MB (5.242.880 bytes), el máximo que se importa"},
        {"20,001 lines", [&] { writeFile(file, line.repeated(20001)); },
         "tiene más de 20.000 líneas, el máximo que se importa"},
        {"a UTF-16 byte order mark, then a character cut in two", [&] { writeFile(file, QByteArrayLiteral("\xFF\xFE" "2\0" "0")); },
         "empieza como un texto UTF-16 (Unicode), pero no es un texto UTF-16 válido"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's FIFO before its path is cleared.
        fifo.reset();
        clearPath(file);
        c.lay();
        // Cleared after laying the file, so only the box from this opening is counted.
        boxes.shown.clear();
        Importar &w = open();
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown.at(0).kind, ShownBox::Error);
        EXPECT_TRUE(boxes.shown.at(0).text.contains(QString::fromUtf8(c.says))) << boxes.shown.at(0).text.toStdString();
        EXPECT_TRUE(boxes.shown.at(0).text.contains(QDir::toNativeSeparators(file))) << boxes.shown.at(0).text.toStdString();
        EXPECT_TRUE(boxes.shown.at(0).text.contains(QStringLiteral("No se importó ningún empleado")));
        EXPECT_TRUE(w.lineas().isEmpty());
        if (fifo)
            EXPECT_FALSE(fifo->fired()) << "the FIFO was waited on";
        // Should the window open after all, it is closed again at once.
        bool shown = false;
        // A zero-delay single shot fires once exec() runs its event loop. If the window has become
        // the active modal widget, it is closed and noted.
        QTimer closer;
        closer.setSingleShot(true);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                shown = true;
                modal->close();
            }
        });
        closer.start(0);
        // exec() must return at once without showing the window, which is why shown stays false.
        EXPECT_EQ(w.exec(), QDialog::Rejected);
        EXPECT_FALSE(shown);
        // Neither exec() nor closing adds a second box.
        EXPECT_EQ(boxes.shown.size(), 1);
    }
    // The FIFO is removed before the end checks.
    fifo.reset();
    EXPECT_TRUE(db.employees().isEmpty());

    // At the line limit the file is read.
    QFile::remove(file);
    writeFile(file, line.repeated(20000));
    boxes.shown.clear();
    EXPECT_EQ(open().lineas().size(), 20000);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// ---------------------------------------------------------------- the import

struct ImportCase
{
    const char *name;
    QList<EmployeeRow> before;
    QStringList lines;
    // Expected rows are compared by position, so the order matters.
    QList<EmployeeRow> after;  // every row of Empleados, in the table's own order
};

// gtest prints a parameter with this, showing the case's name instead of its bytes.
void PrintTo(const ImportCase &c, std::ostream *os)
{
    *os << c.name;
}

class ImportCases : public ImportarTest, public ::testing::WithParamInterface<ImportCase>
{
};

TEST_P(ImportCases, StoresWhatTheLinesSay)
{
    // The rows stored before the window opens.
    for (const EmployeeRow &r : GetParam().before)
        db.addEmployee(r);
    writeLines(GetParam().lines);
    open();
    click();
    EXPECT_TRUE(boxes.shown.isEmpty());
    const QList<EmployeeRow> stored = db.employees();
    ASSERT_EQ(stored.size(), GetParam().after.size());
    for (int i = 0; i < stored.size(); ++i) {
        const EmployeeRow &s = stored.at(i), &e = GetParam().after.at(i);
        const struct
        {
            const char *column;
            const QVariant &stored, &expected;
        } columns[] = {
            {"cuil", s.cuil, e.cuil},           {"cuit", s.cuit, e.cuit},
            {"empresa", s.empresa, e.empresa},  {"apellidoynombre", s.apellidoynombre, e.apellidoynombre},
            {"categoria", s.categoria, e.categoria}, {"sueldo", s.sueldo, e.sueldo},
            {"acuerdos", s.acuerdos, e.acuerdos}, {"aporte2", s.aporte2, e.aporte2},
            {"aporte25", s.aporte25, e.aporte25}, {"total", s.total, e.total},
            {"fechaalta", s.fechaalta, e.fechaalta}, {"fechabaja", s.fechabaja, e.fechabaja},
            {"afiliado", s.afiliado, e.afiliado},
        };
        for (const auto &c : columns) {
            // The import leaves no column null: empty fields become an empty text or 0.
            EXPECT_FALSE(c.stored.isNull()) << "row " << i << " " << c.column << " has no value";
            // Expected numbers come from row()'s double arguments, so they are compared as
            // doubles. Text columns are compared as strings, so an empty field must be stored as
            // "".
            if (c.expected.typeId() == QMetaType::Double || c.expected.typeId() == QMetaType::Int)
                EXPECT_DOUBLE_EQ(c.stored.toDouble(), c.expected.toDouble()) << "row " << i << " " << c.column;
            else
                EXPECT_EQ(c.stored.toString(), c.expected.toString()) << "row " << i << " " << c.column;
        }
    }
    // None of these cases has a blank line, so one refresh is expected per line.
    EXPECT_EQ(listed.size(), GetParam().lines.size()) << "Em's list is refreshed after every line";
}

// Each case is traced from its line. An unknown CUIL is added under Em's company. A known CUIL
// keeps its stored name, cuit and empresa, and its other columns are replaced; only the first
// matching row in table order changes. Amounts are read up to their first other character: "12,50"
// gives 12, "1.250,50" gives 1.25, and "abc" or an empty field gives 0. Field 11 "S" gives 0.
// Blanks inside fields stay, while those around the whole line go. Total is not recomputed
// (1000+20+25 against 999.99), and quotes are stored as they are.
INSTANTIATE_TEST_SUITE_P(
    Import, ImportCases,
    ::testing::Values(
        ImportCase{"NewCuilIsAddedUnderEmsCompany",
                   {gomezDeOtra()},
                   {"20111;PEREZ JUAN;Operario;1000.5;20.01;25.01;10;01-03-2017;45.02;;1"},
                   {gomezDeOtra(), row("20111", emCuit, emEmpresa, "PEREZ JUAN", "Operario", 1000.5, 20.01, 25.01,
                                       10, "01-03-2017", 45.02, "", 1)}},
        ImportCase{"CuilOfAnotherCompanyIsUpdatedThereAndNotMoved",
                   {diazDeEm(), gomezDeOtra()},
                   {"20222;OTRO NOMBRE;Jefe;2000;40;50;7;15-06-2015;90;30-06-2017;0"},
                   {diazDeEm(), row("20222", otraCuit, otraEmpresa, "GOMEZ ANA", "Jefe", 2000, 40, 50, 7,
                                    "15-06-2015", 90, "30-06-2017", 0)}},
        ImportCase{"CuilOfEmsCompanyKeepsItsStoredName",
                   {diazDeEm()},
                   {"20333;DIAZ LUIS ALBERTO;Op2;850;17;21.25;3;02-02-2012;38.25;;1"},
                   {row("20333", emCuit, emEmpresa, "DIAZ LUIS", "Op2", 850, 17, 21.25, 3, "02-02-2012", 38.25, "",
                        1)}},
        ImportCase{"SameNewCuilTwiceAddsOnceWithTheFirstNameAndTheSecondValues",
                   {},
                   {"20444;PRIMERO;A;100;2;2.5;0;f1;4.5;;1", "20444;SEGUNDO;B;200;4;5;1;f2;9;b2;0"},
                   {row("20444", emCuit, emEmpresa, "PRIMERO", "B", 200, 4, 5, 1, "f2", 9, "b2", 0)}},
        ImportCase{"OnlyTheFirstRowWithTheCuilIsUpdated",
                   {gomezDeOtra(), row("20222", emCuit, emEmpresa, "GOMEZ ANA", "Adm", 1, 1, 1, 1, "x", 1, "", 1)},
                   {"20222;X;Nueva;5;5;5;5;f;5;;2"},
                   {row("20222", otraCuit, otraEmpresa, "GOMEZ ANA", "Nueva", 5, 5, 5, 5, "f", 5, "", 2),
                    row("20222", emCuit, emEmpresa, "GOMEZ ANA", "Adm", 1, 1, 1, 1, "x", 1, "", 1)}},
        ImportCase{"AmountsReadUpToTheirFirstOtherCharacter",
                   {},
                   {"20555;N;C;12,50;1.250,50;;abc;f;7.5x;;1"},
                   {row("20555", emCuit, emEmpresa, "N", "C", 12, 1.25, 0, 0, "f", 7.5, "", 1)}},
        ImportCase{"MemberMarkIsTheNumberOfField11",
                   {},
                   {"1;A;;;;;;;;;1", "2;B;;;;;;;;;2", "3;C;;;;;;;;;S", "4;D;;;;;;;;;"},
                   {row("1", emCuit, emEmpresa, "A", "", 0, 0, 0, 0, "", 0, "", 1),
                    row("2", emCuit, emEmpresa, "B", "", 0, 0, 0, 0, "", 0, "", 2),
                    row("3", emCuit, emEmpresa, "C", "", 0, 0, 0, 0, "", 0, "", 0),
                    row("4", emCuit, emEmpresa, "D", "", 0, 0, 0, 0, "", 0, "", 0)}},
        ImportCase{"BlanksBeforeASemicolonBelongToTheField",
                   {},
                   {"20666 ;PEREZ ; Op ;1;;;;01-01-2017 ;;  ;1"},
                   {row("20666 ", emCuit, emEmpresa, "PEREZ ", " Op ", 1, 0, 0, 0, "01-01-2017 ", 0, "  ", 1)}},
        ImportCase{"LineBlanksAreIgnored",
                   {},
                   {"    20777;PEREZ;Op;1;2;3;4;f;5;b;1    "},
                   {row("20777", emCuit, emEmpresa, "PEREZ", "Op", 1, 2, 3, 4, "f", 5, "b", 1)}},
        ImportCase{"TotalIsStoredAsWrittenAndDatesAreNotTested",
                   {},
                   {"20888;N;C;1000;20;25;0;no es fecha;999.99;31-02-2017;1"},
                   {row("20888", emCuit, emEmpresa, "N", "C", 1000, 20, 25, 0, "no es fecha", 999.99, "31-02-2017",
                        1)}},
        ImportCase{"QuotesAreOrdinaryCharacters",
                   {},
                   {"20'9;O'BRIEN \"X\";C;1;;;;;;;1"},
                   {row("20'9", emCuit, emEmpresa, "O'BRIEN \"X\"", "C", 1, 0, 0, 0, "", 0, "", 1)}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ImportarTest, EmsListListsEachNewEmployeeRightAfterItsLine)
{
    // Its CUIL 20222 is the one the file's second line carries.
    db.addEmployee(gomezDeOtra());
    writeLines({"1;ZAPATA;;;;;;;;;", "20222;NO VA A EM;;;;;;;;;", "2;ACOSTA;;;;;;;;;"});
    open();
    click();
    EXPECT_EQ(listed, (QList<QStringList>{{"ZAPATA"}, {"ZAPATA"}, {"ACOSTA", "ZAPATA"}}));
}

TEST_F(ImportarTest, BlankLinesArePassedOver)
{
    // Lines that are empty or only blanks add nobody and get no refresh: five lines give two
    // employees and two refreshes.
    writeLines({"", "1;A;;;;;;;;;", "   ", "2;B;;;;;;;;;", ""});
    open();
    click();
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(db.employees().size(), 2);
    EXPECT_EQ(listed.size(), 2);
}

TEST_F(ImportarTest, SecondClickAddsNobodyAndUpdatesEveryLineAgain)
{
    writeLines({"1;A;C;10;;;;;;;1", "2;B;C;20;;;;;;;0"});
    open();
    click();
    const QList<EmployeeRow> first = db.employees();
    ASSERT_EQ(first.size(), 2);
    // A change made in between is written over by the second click.
    db.execute(QStringLiteral("UPDATE Empleados SET sueldo = 99, categoria = 'Z'"));
    click();
    EXPECT_EQ(db.employees(), first);
    // Two lines per click, so two clicks give four refreshes.
    EXPECT_EQ(listed.size(), 4);
}

TEST_F(ImportarTest, ClosingReturnsAndWritesNothing)
{
    writeLines({"1;A;;;;;;;;;"});
    Importar &w = open();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    click();
    const QList<EmployeeRow> imported = db.employees();
    ASSERT_EQ(imported.size(), 1);
    // Closing only rejects the dialog; what the click imported stays stored.
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_EQ(db.employees(), imported);
    EXPECT_EQ(listed.size(), 1);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(ImportarTest, WhatIsTypedIntoTheViewHasNoEffect)
{
    writeLines({"1;A;;;;;;;;;"});
    open();
    // The import works from the lines read at opening, not from the view's text.
    view()->setPlainText(QStringLiteral("2;B;;;;;;;;;"));
    click();
    ASSERT_EQ(db.employees().size(), 1);
    EXPECT_EQ(db.employees().at(0).apellidoynombre.toString(), "A");
}

TEST_F(ImportarTest, Windows1252FileKeepsItsEnyeAndAccents)
{
    // Bytes in Windows-1252; the expectation below shows D1, CD and F1 read as Ñ, Í and ñ.
    writeFile(programa.filePath(QStringLiteral("importar.txt")),
              QByteArray("20999;PE\xD1" "A MAR\xCD" "A;A\xF1o;1;;;;;;;1\r\n"));
    Importar &w = open();
    EXPECT_EQ(w.lineas().value(0), QStringLiteral("20999;PEÑA MARÍA;Año;1;;;;;;;1"));
    EXPECT_TRUE(view()->toPlainText().contains(QStringLiteral("PEÑA MARÍA")));
    click();
    ASSERT_EQ(db.employees().size(), 1);
    EXPECT_EQ(db.employees().at(0).apellidoynombre.toString(), QStringLiteral("PEÑA MARÍA"));
    EXPECT_EQ(db.employees().at(0).categoria.toString(), QStringLiteral("Año"));
}

TEST_F(ImportarTest, LinesEndedByLineFeedsAloneAreLinesToo)
{
    // Plain LF endings: two lines, so the last index is 1.
    writeLines({"1;A;;;;;;;;;", "2;B;;;;;;;;;"}, "\n");
    Importar &w = open();
    EXPECT_EQ(w.ultimalinea(), 1);
    click();
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(db.employees().size(), 2);
}

// ---------------------------------------------------------------- files saved as "Unicode"

namespace {

// text in UTF-16 after its byte order mark, as Notepad saves "Unicode".
QByteArray utf16ConMarca(const QString &text, bool bigEndian)
{
    // The byte order mark comes first, in the order asked for.
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        // Each UTF-16 code unit is split into its high and low byte, then written high first for
        // big endian and low first for little endian.
        const char alto = char(c.unicode() >> 8), bajo = char(c.unicode() & 0xFF);
        bytes += bigEndian ? QByteArray{1, alto} + bajo : QByteArray{1, bajo} + alto;
    }
    return bytes;
}

} // namespace

// A file with a UTF-16 byte order mark (either byte order, CR LF or LF line
// ends, one line or more) is the text it holds: its employees are stored
// with their accents and their amounts.
TEST_F(ImportarTest, Utf16FileWithItsByteOrderMarkIsReadAsItsText)
{
    // The second line leaves aporte fields empty, so empty amounts are read from UTF-16 as well.
    const QStringList lineas = {QStringLiteral("20111;PEÑA MARÍA;Año;1000.5;20;25;0;01-02-2015;45;;1"),
                                QStringLiteral("20222;GÓMEZ JOSÉ;Peón;800;16;20;;;36;;0")};
    // Two byte orders, two line endings and one or two lines make eight runs in one fixture.
    for (const bool bigEndian : {false, true}) {
        for (const char *fin : {"\r\n", "\n"}) {
            for (const qsizetype cuantas : {qsizetype(1), lineas.size()}) {
                SCOPED_TRACE(testing::Message() << (bigEndian ? "big endian" : "little endian") << ", "
                                                << (fin[1] ? "CR LF" : "LF") << ", " << cuantas << " lines");
                // Table, boxes and refreshes are cleared by hand, since the runs share the
                // fixture; open() replaces the window.
                db.execute(QStringLiteral("DELETE FROM Empleados"));
                boxes.shown.clear();
                listed.clear();
                // Every line ends with the chosen ending, the last one too.
                const QString texto = lineas.mid(0, cuantas).join(QLatin1String(fin)) + QLatin1String(fin);
                writeFile(programa.filePath(QStringLiteral("importar.txt")), utf16ConMarca(texto, bigEndian));
                Importar &w = open();
                ASSERT_TRUE(w.archivoLeido());
                EXPECT_EQ(w.lineas(), lineas.mid(0, cuantas));
                click();
                EXPECT_TRUE(boxes.shown.isEmpty());
                const QList<EmployeeRow> stored = db.employees();
                ASSERT_EQ(stored.size(), cuantas);
                EXPECT_EQ(stored.at(0).cuil.toString(), QStringLiteral("20111"));
                EXPECT_EQ(stored.at(0).apellidoynombre.toString(), QStringLiteral("PEÑA MARÍA"));
                EXPECT_EQ(stored.at(0).categoria.toString(), QStringLiteral("Año"));
                EXPECT_DOUBLE_EQ(stored.at(0).sueldo.toDouble(), 1000.5);
                EXPECT_DOUBLE_EQ(stored.at(0).total.toDouble(), 45);
                if (cuantas > 1)
                    EXPECT_EQ(stored.at(1).apellidoynombre.toString(), QStringLiteral("GÓMEZ JOSÉ"));
            }
        }
    }
}

// A line that holds a NUL, or another control character than the tab,
// refuses the whole import naming the line, before anything is written: so
// does a file in UTF-16 without its byte order mark, whose every other byte
// is a NUL.
TEST_F(ImportarTest, LineWithAControlCharacterRefusesTheWholeImport)
{
    // lineas is the 1-based line list the box must name.
    const struct
    {
        const char *caso;
        QByteArray bytes;
        const char *lineas;
    } casos[] = {
        {"a NUL in line 2", QByteArrayLiteral("1;A;;;;;;;;;\r\n2;B\0;;;;;;;;;\r\n3;C;;;;;;;;;\r\n"), "2"},
        {"an escape in line 3, a tab in line 1", QByteArray("1;A\t;;;;;;;;;\n2;B;;;;;;;;;\n3;\x1B" "C;;;;;;;;;\n"), "3"},
        {"utf-16 without its byte order mark", utf16ConMarca(QStringLiteral("20111;PEÑA;;;;;;;;;"), false).mid(2),
         "1"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.caso);
        boxes.shown.clear();
        writeFile(programa.filePath(QStringLiteral("importar.txt")), c.bytes);
        // Opening shows no box here; the refusal comes only with the click.
        open();
        click();
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown.at(0).kind, ShownBox::Error);
        EXPECT_TRUE(boxes.shown.at(0).text.contains(
            QStringLiteral("Líneas con caracteres de control (NUL u otros): %1.").arg(QLatin1String(c.lineas))))
            << boxes.shown.at(0).text.toStdString();
        EXPECT_TRUE(db.employees().isEmpty()) << "nothing written";
        EXPECT_TRUE(listed.isEmpty());
    }
}

class LargeFiles : public ImportarTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(LargeFiles, AreReadAndImportedWhole)
{
    const int count = GetParam();
    db.addEmployee(row("00007", otraCuit, otraEmpresa, "OTRA", "", 0, 0, 0, 0, "", 0, "", 0));
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("%1;EMPLEADO %2;C;%3;;;;;;;1").arg(i, 5, 10, QLatin1Char('0')).arg(i).arg(i);
    writeLines(lines);
    // Em's list is not re-read once per line; refreshes are still counted.
    refreshList = false;
    Importar &w = open();
    EXPECT_EQ(w.ultimalinea(), count - 1);
    EXPECT_EQ(w.lineas().last(), lines.last());
    click();
    EXPECT_TRUE(boxes.shown.isEmpty());
    const QList<EmployeeRow> stored = db.employees();
    ASSERT_EQ(stored.size(), count) << "line 7 updated the other company's employee; every other line added one";
    EXPECT_EQ(stored.at(0).categoria.toString(), "C");
    EXPECT_EQ(stored.at(0).cuit.toString(), otraCuit);
    // The last CUIL is the padded count, such as "05000".
    EXPECT_EQ(stored.last().cuil.toString(), lines.last().section(QLatin1Char(';'), 0, 0));
    EXPECT_DOUBLE_EQ(stored.last().sueldo.toDouble(), count);
    EXPECT_EQ(listed.size(), count);
}

// Files of 1001 and 5000 lines.
INSTANTIATE_TEST_SUITE_P(Import, LargeFiles, ::testing::Values(1001, 5000));

// ---------------------------------------------------------------- refusals and failures

TEST_F(ImportarTest, MalformedLineRefusesTheWholeImportBeforeAnythingIsWritten)
{
    db.addEmployee(diazDeEm());
    writeLines({"1;A;;;;;;;;;", "20333;DIAZ;Nueva;1;;;;;;;1", "3;C;;;;;;;;", "4;D;;;;;;;;;", ";SIN CUIL;;;;;;;;;",
                "5;E;;;;;;;;;;"});
    open();
    click();
    ASSERT_EQ(boxes.shown.size(), 1);
    const ShownBox box = boxes.shown.at(0);
    EXPECT_EQ(box.kind, ShownBox::Error);
    // Every faulty line is listed, grouped by what is wrong with it.
    EXPECT_TRUE(box.text.contains(QStringLiteral("(11 campos): 3 y 6."))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("sin CUIL: 5."))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QDir::toNativeSeparators(programa.filePath(QStringLiteral("importar.txt")))));
    EXPECT_EQ(db.employees(), QList<EmployeeRow>{diazDeEm()}) << "nothing written, nothing updated";
    EXPECT_TRUE(listed.isEmpty());
}

TEST_F(ImportarTest, FailedWriteStopsAtItsLineAndKeepsTheLinesBefore)
{
    // A value the table refuses on the fourth line of the file (third
    // employee, after a blank line).
    db.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Empleados WHEN NEW.cuil = '3' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    writeLines({"1;A;;;;;;;;;", "", "2;B;;;;;;;;;", "3;C;;;;;;;;;", "4;D;;;;;;;;;"});
    open();
    click();
    ASSERT_EQ(boxes.shown.size(), 1);
    const ShownBox box = boxes.shown.at(0);
    EXPECT_EQ(box.kind, ShownBox::Error);
    EXPECT_TRUE(box.text.contains(QStringLiteral("se detuvo en la línea 4 "))) << box.text.toStdString();
    // The count covers only the lines written before the stop.
    EXPECT_TRUE(box.text.contains(QStringLiteral("(2 empleados agregados o actualizados)"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(db.databaseFile())) << box.text.toStdString();
    QStringList cuils;
    for (const EmployeeRow &r : db.employees())
        cuils << r.cuil.toString();
    EXPECT_EQ(cuils, (QStringList{"1", "2"}));
    // One refresh for each of the two lines written.
    EXPECT_EQ(listed.size(), 2);
}

TEST_F(ImportarTest, DatabaseLockedByAnotherProgramStopsTheImportAtThatLine)
{
    // A short timeout makes the locked write fail quickly instead of waiting 5 s.
    DataSource::setBusyTimeout(100);
    db.addEmployee(diazDeEm());
    writeLines({"1;A;;;;;;;;;", "20333;DIAZ;Nueva;1;;;;;;;1", "3;C;;;;;;;;;"});
    // A separate named connection to the same file stands for the other program.
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
    other.setDatabaseName(db.databaseFile());
    ASSERT_TRUE(other.open());
    QSqlQuery lock(other);
    // Another program takes the file after the first line.
    onRefresh = [&](int n) {
        if (n == 1)
            ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
    };
    open();
    click();
    // Releases the lock, then drops the query and the handle, so removeDatabase finds the
    // connection no longer in use.
    lock.exec(QStringLiteral("ROLLBACK"));
    lock = QSqlQuery();
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other"));

    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown.at(0).text.contains(QStringLiteral("línea 2 "))) << boxes.shown.at(0).text.toStdString();
    EXPECT_TRUE(boxes.shown.at(0).text.contains(QStringLiteral("(1 empleado agregado o actualizado)")));
    const QList<EmployeeRow> stored = db.employees();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.at(0), diazDeEm()) << "the locked line is not written";
    EXPECT_EQ(stored.at(1).cuil.toString(), "1");
}

TEST_F(ImportarTest, FailedRefreshOfEmsListStopsTheImportAndSaysTheLineIsWritten)
{
    writeLines({"1;A;;;;;;;;;", "2;B;;;;;;;;;", "3;C;;;;;;;;;"});
    onRefresh = [](int n) {
        if (n == 2)
            throw DatabaseError(QStringLiteral("lista rota"));
    };
    open();
    click();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown.at(0).text.contains(QStringLiteral("La línea 2 ")));
    EXPECT_TRUE(boxes.shown.at(0).text.contains(QStringLiteral("lista rota")));
    EXPECT_EQ(db.employees().size(), 2);
}

} // namespace
