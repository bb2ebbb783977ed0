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
    void writeFile(const QString &file, const QByteArray &content) const
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
    }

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
