// Settings of the documents in their INI file: defaults, values written and
// read back, the file used by tests, a payee account that the payment codes
// must refuse rather than pad, the file read as the plain text a person
// writes, and a setting written into a file a person wrote.
#include "core/DocumentSettings.h"
#include "core/SharedValues.h"
#include "documents/DocumentChecks.h"
#include "employees/PaymentCodes.h"
#include "employees/Totals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/ScriptedDialogs.h"
#include "support/TestHelpers.h"

#include <functional>
#include <memory>
#include <tuple>

namespace {

class DocumentSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override
    {
        DocumentSettings::useFileForTests(QString());
        carpetaprograma.clear();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(DocumentSettingsTest, MissingFileGivesTheDefaults)
{
    const DocumentSettings settings(path(QStringLiteral("none.ini")));
    EXPECT_EQ(settings.cuentaboleta(), DocumentSettings::defaultCuentaboleta);
    EXPECT_EQ(settings.cuentacorriente(), DocumentSettings::defaultCuentacorriente);
    EXPECT_TRUE(settings.logo().isEmpty());
    EXPECT_TRUE(settings.logoFile().isEmpty());
    // The default account makes valid codes.
    const auto totals = computeTotals({{100, 2, 2.5, 0, QStringLiteral(""), 1}});
    ASSERT_TRUE(totals.has_value());
    EXPECT_TRUE(buildPaymentCodes(*totals, QStringLiteral("20123456789"), QStringLiteral("03-2017"),
                                  settings.cuentaboleta()).isValid());
}

TEST_F(DocumentSettingsTest, ValuesWrittenByHandAreReadAsStored)
{
    const QString file = path(QStringLiteral("hand.ini"));
    writeFile(file, "[documentos]\n"
                    "cuentaboleta=0001234567890\n"
                    "cuentacorriente=12,345/6\n"
                    "logo=imagenes/logo.png\n");
    carpetaprograma = path(QStringLiteral("programa"));
    const DocumentSettings settings(file);
    EXPECT_EQ(settings.cuentaboleta(), QStringLiteral("0001234567890"));
    EXPECT_EQ(settings.cuentacorriente(), QStringLiteral("12,345/6"));
    EXPECT_EQ(settings.logoFile(), QDir(carpetaprograma).filePath(QStringLiteral("imagenes/logo.png")));

    // Thirteen digits are refused by the codes, with the account as stored.
    const auto totals = computeTotals({{100, 2, 2.5, 0, QStringLiteral(""), 1}});
    ASSERT_TRUE(totals.has_value());
    const PaymentCodes codes = buildPaymentCodes(*totals, QStringLiteral("20123456789"),
                                                 QStringLiteral("03-2017"), settings.cuentaboleta());
    EXPECT_FALSE(codes.isValid());
    EXPECT_TRUE(codes.codigoboleta.startsWith(QStringLiteral("0001234567890" "20123456789")));
    EXPECT_TRUE(codes.errorText().contains(QStringLiteral("0001234567890")));
}

TEST_F(DocumentSettingsTest, SettersWriteTheFileAtOnce)
{
    const QString file = path(QStringLiteral("written.ini"));
    {
        DocumentSettings settings(file);
        EXPECT_TRUE(settings.setCuentaboleta(QStringLiteral("99999999999999")));
        EXPECT_TRUE(settings.setCuentacorriente(QStringLiteral("9999-9")));
        EXPECT_TRUE(settings.setLogo(QStringLiteral("/srv/logo.png")));
    }
    const DocumentSettings again(file);
    EXPECT_EQ(again.cuentaboleta(), QStringLiteral("99999999999999"));
    EXPECT_EQ(again.cuentacorriente(), QStringLiteral("9999-9"));
    EXPECT_EQ(again.logoFile(), QStringLiteral("/srv/logo.png"));
}

TEST_F(DocumentSettingsTest, FileThatCannotBeWrittenIsReported)
{
    writeFile(path(QStringLiteral("plain")), "not a folder");
    DocumentSettings settings(path(QStringLiteral("plain/settings.ini")));
    EXPECT_FALSE(settings.setCuentaboleta(QStringLiteral("99999999999999")));
}

TEST_F(DocumentSettingsTest, ProgramFileBesideTheProgramOrTheTestFile)
{
    carpetaprograma = path(QStringLiteral("programa"));
    EXPECT_EQ(DocumentSettings().file(), QDir(carpetaprograma).filePath(QStringLiteral("quelmarin.ini")));

    const QString file = path(QStringLiteral("test.ini"));
    writeFile(file, "[documentos]\ncuentaboleta=11111111111111\n");
    DocumentSettings::useFileForTests(file);
    EXPECT_EQ(DocumentSettings().file(), file);
    EXPECT_EQ(DocumentSettings().cuentaboleta(), QStringLiteral("11111111111111"));

    DocumentSettings::useFileForTests(QString());
    EXPECT_EQ(DocumentSettings().file(), QDir(carpetaprograma).filePath(QStringLiteral("quelmarin.ini")));
}

namespace {

QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        bytes += bigEndian ? QByteArray{1, high} + low : QByteArray{1, low} + high;
    }
    return bytes;
}

} // namespace

// A file saved as "Unicode" by a Windows editor (UTF-16 with its byte order
// mark, either byte order) is read like any other; so is one in the ANSI
// code page.
TEST_F(DocumentSettingsTest, Utf16WithByteOrderMarkAndAnsiFilesAreRead)
{
    const QString ini = QStringLiteral("[documentos]\r\ncuentaboleta=11112222333344\r\n"
                                       "cuentacorriente=1111-2222333344\r\nlogo=/srv/Año/logo.png\r\n");
    const QString file = path(QStringLiteral("quelmarin.ini"));
    for (const auto &[what, bytes] : {std::pair{"utf-16 little endian", utf16(ini, false)},
                                      std::pair{"utf-16 big endian", utf16(ini, true)},
                                      std::pair{"windows-1252", ini.toLatin1()}}) {
        SCOPED_TRACE(what);
        writeFile(file, bytes);
        const DocumentSettings settings(file);
        EXPECT_EQ(settings.problem(), QString());
        EXPECT_EQ(settings.cuentaboleta(), QStringLiteral("11112222333344"));
        EXPECT_EQ(settings.cuentacorriente(), QStringLiteral("1111-2222333344"));
        EXPECT_EQ(settings.logoFile(), QStringLiteral("/srv/Año/logo.png"));
    }
}

// A file that exists but cannot be used: the documents must not print the
// default account in its place. The problem names the file, and the key
// whose value is wrong; a missing file or key is no problem (defaults).
TEST_F(DocumentSettingsTest, ProblemNamesTheFileAndTheKey)
{
    const QString file = path(QStringLiteral("quelmarin.ini"));
    const QString valid = QStringLiteral("[documentos]\ncuentaboleta=11112222333344\ncuentacorriente=1111-22223333/4\n");
    std::unique_ptr<UnwrittenFifo> fifo;
    struct Case
    {
        const char *what;
        std::function<void()> lay;
        const char *says;  // empty: no problem
    };
    const Case cases[] = {
        {"missing", [] {}, ""},
        {"valid", [&] { writeFile(file, valid.toUtf8()); }, ""},
        {"only the logo", [&] { writeFile(file, "[documentos]\nlogo=x.png\n"); }, ""},
        {"utf-16 without byte order mark", [&] { writeFile(file, utf16(valid, false).mid(2)); }, "está dañado"},
        {"utf-16 cut in the middle of a character", [&] { writeFile(file, utf16(valid, false).chopped(1)); },
         "está dañado"},
        {"binary garbage", [&] { writeFile(file, QByteArray("\x7F" "ELF\x02\x01\x01\x00\x00[documentos]", 19)); },
         "está dañado"},
        {"a folder", [&] { QDir(dir.path()).mkdir(QStringLiteral("quelmarin.ini")); }, "No se puede leer"},
        {"a FIFO", [&] { fifo = std::make_unique<UnwrittenFifo>(file); }, "No se puede leer"},
        {"thirteen digits", [&] { writeFile(file, "[documentos]\ncuentaboleta=0001234567890\n"); },
         "la clave cuentaboleta no es una cuenta de 14 dígitos: \"0001234567890\""},
        {"a letter in the account", [&] { writeFile(file, "[documentos]\ncuentaboleta=0000320001234O\n"); },
         "la clave cuentaboleta"},
        {"account text of letters", [&] { writeFile(file, "[documentos]\ncuentacorriente=cuenta del banco\n"); },
         "la clave cuentacorriente no es un número de cuenta"},
        {"empty account text", [&] { writeFile(file, "[documentos]\ncuentacorriente=\n"); },
         "la clave cuentacorriente"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fifo.reset();
        clearPath(file);
        c.lay();
        const QString problem = DocumentSettings(file).problem();
        if (*c.says == '\0') {
            EXPECT_EQ(problem, QString());
            continue;
        }
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.says))) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QStringLiteral("\"") + file + QStringLiteral("\""))) << problem.toStdString();
        if (fifo)
            EXPECT_FALSE(fifo->fired()) << "the FIFO was waited on";
    }
}

namespace {

// A value as Qt's own settings code writes a QVariant: "@Variant(" and its
// bytes in the QDataStream form of Qt 4.0 (a type, then the value),
// escaped. Here a list that holds a list that holds ... depth deep, around
// one integer.
QByteArray nestedVariant(int depth)
{
    QByteArray text("@Variant(");
    for (int i = 0; i < depth; ++i)
        text += "\\0\\0\\0\\t\\0\\0\\0\\x1";  // a QVariantList (type 9) of one item
    text += "\\0\\0\\0\\x2\\0\\0\\0\\a)";     // an int (type 2): 7
    return text;
}

} // namespace

// The file is the INI text a person writes: a value is the text written,
// whatever it starts with (Qt's binary forms included: never decoded, so no
// depth or size written in them can crash the program or fill its memory);
// section and key names are read whatever their letter case, as Windows
// reads them. A key of [documentos] that the program does not know stops
// both documents, like a wrong value, in one box naming the file and the
// key.
TEST_F(DocumentSettingsTest, TheFileIsThePlainTextAPersonWrites)
{
    const QString file = path(QStringLiteral("quelmarin.ini"));
    const QString boleta = DocumentSettings::defaultCuentaboleta, corriente = DocumentSettings::defaultCuentacorriente;
    const QByteArray nested = nestedVariant(30000);
    const struct
    {
        const char *what;
        QByteArray bytes;
        QString cuentaboleta, cuentacorriente, logo;
        const char *says;  // in the box; empty: the documents go on
    } cases[] = {
        {"a value nested 30,000 deep", "[documentos]\ncuentaboleta=" + nested + "\n",
         QString::fromLatin1(nested), corriente, QString(),
         "la clave cuentaboleta no es una cuenta de 14 dígitos: \"@Variant(\\0\\0\\0\\t"},
        {"a list that claims 2^31 items", "[documentos]\ncuentacorriente=@Variant(\\0\\0\\0\\t\\x80\\0\\0\\0)\n",
         boleta, QStringLiteral("@Variant(\\0\\0\\0\\t\\x80\\0\\0\\0)"), QString(),
         "la clave cuentacorriente no es un número de cuenta"},
        {"a byte array", "[documentos]\nlogo=@ByteArray(a\\nb\\0c)\n", boleta, corriente,
         QStringLiteral("@ByteArray(a\\nb\\0c)"), ""},
        {"names in any letter case", "[Documentos]\r\nCuentaBoleta=11112222333344\r\nCUENTACORRIENTE = 1111-2222\r\n"
                                     "Logo=x.png\r\n",
         QStringLiteral("11112222333344"), QStringLiteral("1111-2222"), QStringLiteral("x.png"), ""},
        {"a misspelt key", "[documentos]\ncuentaboletta=11112222333344\n", boleta, corriente, QString(),
         "la clave cuentaboletta de la sección [documentos] no es una clave del programa"},
        {"a misspelt key in mixed case", "[DOCUMENTOS]\nCuentaCorriente=1111-2\nLogoTipo=x.png\n", boleta,
         QStringLiteral("1111-2"), QString(), "la clave LogoTipo de la sección [documentos]"},
        {"utf-16 little endian, mixed case", utf16(QStringLiteral("; Cuenta de la oficina\r\n[Documentos]\r\n"
                                                                  "CuentaBoleta=11112222333344\r\nLogo=/srv/Año.png\r\n"),
                                                   false),
         QStringLiteral("11112222333344"), corriente, QStringLiteral("/srv/Año.png"), ""},
        {"utf-8 with its byte order mark", "\xEF\xBB\xBF[documentos]\ncuentaboleta=11112222333344\n",
         QStringLiteral("11112222333344"), corriente, QString(), ""},
        {"comments, quotes, other sections and keys outside the section",
         "suelto=1\n[otra]\ncuentaboletta=2\n[documentos] ; las cuentas\ncuentaboleta = 11112222333344 ; la boleta\n"
         "logo=\"a;b.png\"\n; cuentaboleta=99999999999999\n[General]\nlogo=z.png\n",
         QStringLiteral("11112222333344"), corriente, QStringLiteral("a;b.png"), ""},
        {"no [documentos] section", "[otra]\ncuentaboleta=11112222333344\n", boleta, corriente, QString(), ""},
        {"a line of no INI form", "[documentos]\ncuentaboleta 11112222333344\n", boleta, corriente, QString(),
         "está dañado: la línea 2 no es una sección"},
        {"a quote that does not close", "[documentos]\nlogo=\"x.png\n", boleta, corriente, QString(),
         "está dañado: la línea 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(file, c.bytes);
        const DocumentSettings settings(file);
        const QString says = QString::fromUtf8(c.says);
        if (says.isEmpty() || !says.contains(QStringLiteral("dañado"))) {
            EXPECT_EQ(settings.cuentaboleta(), c.cuentaboleta);
            EXPECT_EQ(settings.cuentacorriente(), c.cuentacorriente);
            EXPECT_EQ(settings.logo(), c.logo);
        }
        // The check both documents make before anything else.
        DocumentSettings::useFileForTests(file);
        ScriptedDialogs boxes;
        EXPECT_EQ(ajustesValidos(boxes, nullptr), says.isEmpty());
        if (says.isEmpty()) {
            EXPECT_TRUE(boxes.shown.isEmpty());
            continue;
        }
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown.at(0).kind, ShownBox::Error);
        EXPECT_TRUE(boxes.shown.at(0).text.contains(says)) << boxes.shown.at(0).text.toStdString();
        EXPECT_TRUE(boxes.shown.at(0).text.contains(QStringLiteral("\"") + file + QStringLiteral("\"")))
            << boxes.shown.at(0).text.toStdString();
    }
}

// A setter changes the line of its key, in place, whatever its letter case,
// or adds the key to the section (the section to the file): every other
// line (comments, other sections and keys) stays as written, and the file
// keeps its encoding. What is written reads back as it was given.
TEST_F(DocumentSettingsTest, ASettingIsWrittenIntoTheFileAsItWasWritten)
{
    const QString file = path(QStringLiteral("quelmarin.ini"));
    const QString written = QStringLiteral("; Cuentas de la oficina\r\n[Otra]\r\nclave=valor\r\n\r\n"
                                           "[Documentos]\r\nCuentaBoleta = 11112222333344 ; la boleta\r\n"
                                           "; fin\r\n");
    const struct
    {
        const char *what;
        QByteArray bytes;
        std::function<bool(DocumentSettings &)> set;
        QString after;  // the file's text after the setter
    } cases[] = {
        {"a key there, utf-8", written.toUtf8(), [](DocumentSettings &s) { return s.setCuentaboleta(QStringLiteral("55556666777788")); },
         QString(written).replace(QStringLiteral("11112222333344"), QStringLiteral("55556666777788"))},
        {"a key there, utf-16 big endian", utf16(written, true),
         [](DocumentSettings &s) { return s.setCuentaboleta(QStringLiteral("55556666777788")); },
         QString(written).replace(QStringLiteral("11112222333344"), QStringLiteral("55556666777788"))},
        {"a key added after the section's last key, utf-16 little endian", utf16(written, false),
         [](DocumentSettings &s) { return s.setLogo(QStringLiteral(" a;b.png")); },
         QString(written).replace(QStringLiteral("la boleta\r\n"), QStringLiteral("la boleta\r\nlogo=\" a;b.png\"\r\n"))},
        {"a section added", QByteArray("[otra]\nx=1"),
         [](DocumentSettings &s) { return s.setCuentacorriente(QStringLiteral("1-2")); },
         QStringLiteral("[otra]\nx=1\n\n[documentos]\ncuentacorriente=1-2\n")},
        {"no file", QByteArray(), [](DocumentSettings &s) { return s.setLogo(QStringLiteral("@logo.png")); },
         QStringLiteral("[documentos]\nlogo=@logo.png\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        clearPath(file);
        if (!c.bytes.isEmpty())
            writeFile(file, c.bytes);
        DocumentSettings settings(file);
        ASSERT_TRUE(c.set(settings));
        const QByteArray bytes = fileBytes(file);
        const bool big = bytes.startsWith("\xFE\xFF"), little = bytes.startsWith("\xFF\xFE");
        EXPECT_EQ(big, c.bytes.startsWith("\xFE\xFF"));
        EXPECT_EQ(little, c.bytes.startsWith("\xFF\xFE"));
        EXPECT_EQ(bytes, little || big ? utf16(c.after, big) : c.after.toUtf8());
        EXPECT_EQ(settings.problem(), QString());
    }
    const DocumentSettings settings(file);
    EXPECT_EQ(settings.logo(), QStringLiteral("@logo.png"));

    // A value that cannot be written as one line, and a file that is
    // damaged, leave the file as it is.
    for (const auto &[what, bytes, value] :
         {std::tuple{"a line feed in the value", QByteArray("[documentos]\nlogo=x.png\n"), QStringLiteral("a\nb")},
          std::tuple{"a NUL in the value", QByteArray("[documentos]\nlogo=x.png\n"), QStringLiteral("a") + QChar(0)},
          std::tuple{"a damaged file", QByteArray("[documentos]\nlogo x.png\n"), QStringLiteral("y.png")}}) {
        SCOPED_TRACE(what);
        writeFile(file, bytes);
        DocumentSettings damaged(file);
        EXPECT_FALSE(damaged.setLogo(value));
        EXPECT_EQ(fileBytes(file), bytes);
    }
}
