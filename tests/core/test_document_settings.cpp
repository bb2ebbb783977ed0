// Settings of the documents in their INI file: defaults, values written and
// read back, the file used by tests, and a payee account that the payment
// codes must refuse rather than pad.
#include "core/DocumentSettings.h"
#include "core/SharedValues.h"
#include "employees/PaymentCodes.h"
#include "employees/Totals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/TestHelpers.h"

#include <memory>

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
