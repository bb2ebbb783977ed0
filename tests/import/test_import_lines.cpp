// The lines of "importar.txt" without window or database: line ends, the
// cut into eleven fields, the reading of the fields, and which lines the
// import refuses.
#include "import/ImportLines.h"

#include "support/TestHelpers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Bytes of a file and the lines they hold.
struct LinesCase
{
    // Shared by the line-end tests, which read the bytes as Latin-1, and by the file tests, which
    // write them to disk.
    const char *name;
    QByteArray bytes;
    QStringList lines;
};

std::string caseName(const ::testing::TestParamInfo<LinesCase> &info)
{
    return info.param.name;
}

class LineEnds : public ::testing::TestWithParam<LinesCase>
{
};

TEST_P(LineEnds, SplitTheTextIntoLines)
{
    // fromLatin1 maps each byte to one character, so the bytes themselves are what is split.
    EXPECT_EQ(lineasDeTexto(QString::fromLatin1(GetParam().bytes)), GetParam().lines);
}

// The cases fix these rules. "\r\n" is one line end, while "\n\r" is two. A line end after the
// last line adds no empty line, but a further end does. An empty text gives no lines at all, and
// blanks inside a line are kept.
INSTANTIATE_TEST_SUITE_P(
    Import, LineEnds,
    ::testing::Values(
        LinesCase{"Empty", "", {}},
        LinesCase{"OneLineWithoutEnd", "a;b", {"a;b"}},
        LinesCase{"CrLfEndsEachLine", "a\r\nb\r\n", {"a", "b"}},
        LinesCase{"LastLineWithoutEnd", "a\r\nb", {"a", "b"}},
        LinesCase{"LineFeedAloneEndsALine", "a\nb\n", {"a", "b"}},
        LinesCase{"CarriageReturnAloneEndsALine", "a\rb\r", {"a", "b"}},
        LinesCase{"MixedEnds", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        LinesCase{"EmptyLinesKept", "a\r\n\r\n\r\nb\r\n", {"a", "", "", "b"}},
        LinesCase{"EmptyLastLine", "a\r\n\r\n", {"a", ""}},
        LinesCase{"OnlyALineEnd", "\r\n", {""}},
        LinesCase{"LineFeedThenCarriageReturnIsTwoEnds", "a\n\rb", {"a", "", "b"}},
        LinesCase{"BlanksKeptInTheLine", "  a ; b  \r\n", {"  a ; b  "}}),
    caseName);

TEST(ImportView, ShowsEveryLineFollowedByALineBreakTheLastOneToo)
{
    // An empty list gives an empty text, not a lone line break.
    EXPECT_EQ(textoDeVista({}), QString());
    // Each line, the empty one and the last included, gets "\r\n", and blanks inside are kept.
    EXPECT_EQ(textoDeVista({"a", "", " b "}), QStringLiteral("a\r\n\r\n b \r\n"));
}

struct CutCase
{
    const char *name;
    const char *line;
    std::optional<QStringList> fields;
};

class LineCut : public ::testing::TestWithParam<CutCase>
{
};

TEST_P(LineCut, CutsTheTrimmedLineAtItsTenSemicolons)
{
    // Exactly ten semicolons give eleven fields; any other count, or an empty line, gives nullopt.
    EXPECT_EQ(cortarLinea(QString::fromUtf8(GetParam().line)), GetParam().fields);
}

// Only spaces around the whole line are dropped, and tabs stay; blanks beside each semicolon stay
// in their fields.
INSTANTIATE_TEST_SUITE_P(
    Import, LineCut,
    ::testing::Values(
        CutCase{"ElevenFields", "1;2;3;4;5;6;7;8;9;10;11",
                QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
        CutCase{"AllEmpty", ";;;;;;;;;;", QStringList(11, QString())},
        CutCase{"BlanksNextToSemicolonsBelongToTheFields", "20 ; PEREZ JUAN ;A; 1 ;;;;;;; 1",
                QStringList{"20 ", " PEREZ JUAN ", "A", " 1 ", "", "", "", "", "", "", " 1"}},
        CutCase{"LineBlanksIgnored", "   20;N;A;1;2;3;4;01-01-2017;5;;1   ",
                QStringList{"20", "N", "A", "1", "2", "3", "4", "01-01-2017", "5", "", "1"}},
        CutCase{"OnlySpacesAreLineBlanks", "\t20;N;A;1;2;3;4;f;5;;1\t",
                QStringList{"\t20", "N", "A", "1", "2", "3", "4", "f", "5", "", "1\t"}},
        CutCase{"NineSemicolons", "1;2;3;4;5;6;7;8;9;10", std::nullopt},
        CutCase{"ElevenSemicolons", "1;2;3;4;5;6;7;8;9;10;11;12", std::nullopt},
        CutCase{"NoSemicolon", "PEREZ JUAN", std::nullopt},
        CutCase{"Empty", "", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ImportFields, TextsAreKeptAsCutAndNumbersReadWithTheirLeadingNumber)
{
    // Field order: cuil, name, category, salary, 2%, 2.5%, other concepts, start date, total,
    // leaving date, member mark.
    const EmpleadoImportado e = leerCampos(
        {"20-12345678-9", "PEÑA ANA ", " Adm.", "1234.5", "24.69", "30.86", "100", "01-03-2017", "55.55", "", "1"});
    EXPECT_EQ(e.cuil, "20-12345678-9");
    EXPECT_EQ(e.apellidoynombre, QStringLiteral("PEÑA ANA "));
    // Text fields keep the blanks they had after the cut.
    EXPECT_EQ(e.categoria, " Adm.");
    EXPECT_DOUBLE_EQ(e.sueldo, 1234.5);
    EXPECT_DOUBLE_EQ(e.aporte2, 24.69);
    EXPECT_DOUBLE_EQ(e.aporte25, 30.86);
    EXPECT_DOUBLE_EQ(e.acuerdos, 100);
    EXPECT_EQ(e.fechaalta, "01-03-2017");
    // The ninth field is read as given, not recomputed from the contributions.
    EXPECT_DOUBLE_EQ(e.total, 55.55) << "the file's total, not aporte2 plus aporte25";
    EXPECT_EQ(e.fechabaja, "");
    EXPECT_DOUBLE_EQ(e.afiliado, 1);
}

struct AmountCase
{
    const char *text;
    double value;
};

class ImportAmounts : public ::testing::TestWithParam<AmountCase>
{
};

// Every amount field and the member mark go through the same reading.
TEST_P(ImportAmounts, EveryNumberFieldReadsTheLeadingNumber)
{
    const QString t = QString::fromUtf8(GetParam().text);
    // The same text goes into the six number fields at indexes 3, 4, 5, 6, 8 and 10.
    const EmpleadoImportado e = leerCampos({"1", "N", "C", t, t, t, t, "f", t, "", t});
    for (double value : {e.sueldo, e.aporte2, e.aporte25, e.acuerdos, e.total, e.afiliado})
        EXPECT_DOUBLE_EQ(value, GetParam().value) << GetParam().text;
}

// Only the leading number with a "." decimal point is read. "12,50" stops at the comma and gives
// 12, and "1.250,50" gives 1.25. Blanks around the number are ignored, and text without a leading
// number gives 0.
INSTANTIATE_TEST_SUITE_P(Import, ImportAmounts,
                         ::testing::Values(AmountCase{"12.50", 12.5}, AmountCase{"12,50", 12},
                                           AmountCase{"1.250,50", 1.25}, AmountCase{"", 0},
                                           AmountCase{"   ", 0}, AmountCase{" 7 ", 7}, AmountCase{"-3.5", -3.5},
                                           AmountCase{"1", 1}, AmountCase{"2", 2}, AmountCase{"S", 0},
                                           AmountCase{"12abc", 12}));

// A file of exactly these lines.
QStringList lines(std::initializer_list<const char *> texts)
{
    QStringList list;
    // Read as UTF-8 so that accented literals keep their letters.
    for (const char *t : texts)
        list << QString::fromUtf8(t);
    return list;
}

TEST(ImportPlan, TakesTheLinesInFileOrderAndPassesOverBlankLines)
{
    // Blank and space-only lines are passed over. Line numbers count from 1 over every line of the
    // file, so the kept lines are 2, 4 and 5.
    const PlanImportacion plan = planificarImportacion(
        lines({"", "1;A;;;;;;;;;", "   ", " 2;B;;;;;;;;; ", "1;C;;;;;;;;;", ""}));
    EXPECT_FALSE(plan.rechazado());
    ASSERT_EQ(plan.lineas.size(), 3);
    QList<int> numbers;
    QStringList names;
    for (const auto &line : plan.lineas) {
        numbers << line.numero;
        names << line.empleado.apellidoynombre;
    }
    EXPECT_EQ(numbers, (QList<int>{2, 4, 5}));
    // Two lines with the same cuil "1" are both kept; the plan does not merge them.
    EXPECT_EQ(names, (QStringList{"A", "B", "C"}));
}

TEST(ImportPlan, RefusesLinesWithoutTenSemicolonsAndLinesWithoutCuil)
{
    const PlanImportacion plan = planificarImportacion(
        lines({"1;A;;;;;;;;;", "2;B;;;;;;;;", "", ";C;;;;;;;;;", "3;D;;;;;;;;;;", "  ;E;;;;;;;;;", "PEREZ"}));
    EXPECT_TRUE(plan.rechazado());
    EXPECT_EQ(plan.malFormadas, (QList<int>{2, 5, 7}));
    EXPECT_EQ(plan.sinCuil, (QList<int>{4, 6}));
}

TEST(ImportPlan, EmptyFileIsNoWorkAndNoRefusal)
{
    // No lines, one empty line, or only blank lines are all no work and no refusal.
    for (const QStringList &file : {QStringList{}, QStringList{""}, QStringList{"", "  "}}) {
        const PlanImportacion plan = planificarImportacion(file);
        EXPECT_FALSE(plan.rechazado());
        EXPECT_TRUE(plan.lineas.isEmpty());
    }
}

TEST(ImportMessages, LineNumbersListedUpToTheFirstFew)
{
    // shown is how many numbers are listed before the rest are counted as "y N más".
    const struct
    {
        QList<int> numbers;
        int shown;
        const char *text;
    } cases[] = {
        {{7}, 10, "7"},
        {{3, 8}, 10, "3 y 8"},
        {{3, 8, 15}, 10, "3, 8 y 15"},
        {{1, 2, 3, 4, 5}, 3, "1, 2, 3 y 2 más"},
        {{1, 2, 3, 4}, 4, "1, 2, 3 y 4"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(listaDeLineas(c.numbers, c.shown), QString::fromUtf8(c.text));
}

TEST(ImportMessages, RefusalNamesTheFileAndTheLines)
{
    const PlanImportacion plan = planificarImportacion(lines({"1;A;;;;;;;;;", "x;y", ";B;;;;;;;;;"}));
    const QString text = mensajeDeRechazo(plan, QStringLiteral("/datos/importar.txt"));
    // The path appears in double quotes.
    EXPECT_TRUE(text.contains(QStringLiteral("\"/datos/importar.txt\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("No se importó ningún empleado"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("(11 campos): 2."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("sin CUIL: 3."))) << text.toStdString();
}

class ImportFile : public ::testing::TestWithParam<LinesCase>
{
};

TEST_P(ImportFile, ReadsUtf8OrElseWindows1252)
{
    // A fresh directory per case, removed when the test ends.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("importar.txt"));
    writeFile(path, GetParam().bytes);
    const ArchivoImportacion file = leerArchivoImportacion(path);
    // The Ok status is asserted first, since the lines are meaningless on a failed read.
    ASSERT_EQ(file.status, TextFileContents::Ok);
    EXPECT_EQ(file.lineas, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Import, ImportFile,
    ::testing::Values(
        LinesCase{"Windows1252", QByteArray("1;PE\xD1" "A;A\xF1o;;;;;;;;\r\n"), {QStringLiteral("1;PEÑA;Año;;;;;;;;")}},
        LinesCase{"Utf8", QByteArray("1;PE\xC3\x91" "A;A\xC3\xB1o;;;;;;;;\n"), {QStringLiteral("1;PEÑA;Año;;;;;;;;")}},
        LinesCase{"Utf8WithByteOrderMark", QByteArray("\xEF\xBB\xBF" "1;A;;;;;;;;;\r\n"), {"1;A;;;;;;;;;"}},
        // One line with an invalid byte is Windows-1252; the others stay UTF-8.
        LinesCase{"EachLineItsOwnEncoding", QByteArray("1;PE\xC3\x91" "A;;;;;;;;;\r\n2;MU\xD1OZ;;;;;;;;;\r\n3;\xC3\x81VILA;;;;;;;;;"),
                  {QStringLiteral("1;PEÑA;;;;;;;;;"), QStringLiteral("2;MUÑOZ;;;;;;;;;"), QStringLiteral("3;ÁVILA;;;;;;;;;")}},
        LinesCase{"Empty", QByteArray(), {}}),
    caseName);

TEST(ImportFileMissing, IsReportedAsMissing)
{
    QTemporaryDir dir;
    // The file is never written, so the read must report Missing with no lines.
    const ArchivoImportacion file = leerArchivoImportacion(dir.filePath(QStringLiteral("importar.txt")));
    EXPECT_EQ(file.status, TextFileContents::Missing);
    EXPECT_TRUE(file.lineas.isEmpty());
}

} // namespace
