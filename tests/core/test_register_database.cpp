// The register database file: the collation espanol against ICU's Spanish
// order, the file's path in its data folder, a new file's journal mode, and
// files that are not a register database.
#include "core/DataSource.h"
#include "core/RegisterDatabase.h"
#include "support/RegisterFixture.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <random>
#include <string>

namespace {

// The collation espanol gives ICU's Spanish order (secondary strength) for
// texts made of pieces where its comparison of bytes and ICU could part:
// letter case, accents precomposed and combining, Ñ both ways, the traditional
// ch and ll, punctuation, control characters, other letters, an ill-formed
// byte; most pairs share a beginning and differ at one piece. Texts of plain
// letters, digits, spaces, commas and periods (sortsAsNocase) are in the
// same order by SQLite's NOCASE.
TEST(RegisterDatabase, SpanishCollationIsIcusSpanishOrder)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator *icu = ucol_open("es", &status);
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    ucol_setStrength(icu, UCOL_SECONDARY);
    const auto sign = [](int order) { return (order > 0) - (order < 0); };
    const auto byIcu = [&](const std::string &a, const std::string &b) {
        UErrorCode error = U_ZERO_ERROR;
        return sign(ucol_strcollUTF8(icu, a.data(), int(a.size()), b.data(), int(b.size()), &error));
    };
    const auto nocase = [&](std::string a, std::string b) {
        for (std::string *text : {&a, &b})
            for (char &c : *text)
                c = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        return sign(a.compare(b));
    };

    const char *const pieces[] = {"a", "A", "b", "B", "c", "d", "e", "E", "l", "n", "N", "o", "O", "s", "z", "Z", "0",
                                  "5", "9", " ", ",", ".", "-", "'", "_", "(", "/", "\t", "\n", "\x01", "\x7f",
                                  "á", "Á", "é", "É", "í", "ó", "ú", "ü", "Ü", "ñ", "Ñ", "n\u0303", "N\u0303",
                                  "e\u0301", "a\u0300", "\u0303", "ch", "CH", "ll", "ç", "ß", "ø", "æ", "ł",
                                  "\u03b1", "\u0416", "\xff"};
    std::mt19937 random(2024);
    const auto piece = [&] { return std::string(pieces[random() % std::size(pieces)]); };
    const auto text = [&] {
        std::string made;
        for (int length = int(random() % 7); length > 0; --length)
            made += random() % 3 ? std::string(1, "abnoz AZ,."[random() % 10]) : piece();
        return made;
    };
    int differing = 0, plain = 0;
    for (int i = 0; i < 200000; ++i) {
        const std::string a = text();
        std::string b = a;
        switch (random() % 4) {
        case 0:
            b = text();
            break;
        case 1:
            b.insert(random() % (b.size() + 1), piece());
            break;
        case 2:
            b += piece();
            break;
        default:
            b = a.substr(0, random() % (a.size() + 1)) + piece() + text();
            break;
        }
        const int expected = byIcu(a, b);
        const int got = compareSpanish(a.data(), int(a.size()), b.data(), int(b.size()));
        const int back = compareSpanish(b.data(), int(b.size()), a.data(), int(a.size()));
        if (sign(got) != expected || sign(back) != -expected) {
            ADD_FAILURE() << "\"" << a << "\" against \"" << b << "\": " << got << " and " << back << ", ICU "
                          << expected;
            if (++differing == 10)
                break;
        }
        if (sortsAsNocase(a.data(), int(a.size())) && sortsAsNocase(b.data(), int(b.size()))) {
            ++plain;
            EXPECT_EQ(nocase(a, b), expected) << "\"" << a << "\" against \"" << b << "\"";
        }
    }
    EXPECT_GT(plain, 10000) << "too few plain pairs to tell";
    EXPECT_FALSE(sortsAsNocase("Nun\u0303ez", 8));
    EXPECT_FALSE(sortsAsNocase("O'Brien", 7));
    EXPECT_TRUE(sortsAsNocase("PEREZ 12, Ana M.", 16));
    ucol_close(icu);
}

TEST(RegisterDatabase, PathJoinsFolderAndFileOnce)
{
    EXPECT_EQ(registerDatabasePath("/datos"), "/datos/boleta.mdb");
    EXPECT_EQ(registerDatabasePath("/datos/"), "/datos/boleta.mdb");
}

TEST(RegisterDatabase, CreatedFileHasARollbackJournalAndIsNeverReplaced)
{
    RegisterFixture db;
    const QString file = db.databaseFile();
    EXPECT_NO_THROW(checkRegisterDatabase(file));
    EXPECT_THROW(createRegisterDatabase(file), DatabaseError);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mode"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery query(QStringLiteral("PRAGMA journal_mode"), db);
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toString(), "delete");
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("mode"));
}

// Files that are not a register database: the data source refuses to open
// them with a message naming the file, and writes nothing.
TEST(RegisterDatabase, FilesThatAreNotARegisterDatabase)
{
    struct Case
    {
        const char *name;
        QByteArray contents;      // empty: no file at all
        const char *statements;   // for SQLite files: how to make them
        const char *expected;     // part of the message
    };
    QByteArray access(256, '\0');
    access.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
    const Case cases[] = {
        {"missing", {}, nullptr, "No se encuentra"},
        {"access", access, nullptr, "Access"},
        {"text", "hola\r\n", nullptr, "no es una base de datos de Quelmarin"},
        {"notables", {}, "CREATE TABLE Otra (x)", "la tabla Empresas"},
        {"nocolumn", {},
         "CREATE TABLE Empresas (cuit, empresa, datosextras, direccion, ciudad, numero);"
         "CREATE TABLE EMPLEADOS (cuil, cuit, empresa, apellidoynombre, categoria, sueldo, acuerdos,"
         " aporte2, aporte25, total, fechaalta, afiliado)",
         "la columna fechabaja"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = registerDatabasePath(dir.path());
        if (!c.contents.isEmpty()) {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.contents);
        }
        if (c.statements) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open());
            for (const QString &statement : QString::fromLatin1(c.statements).split(';'))
                QSqlQuery(statement, db);
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("make"));
        }
        const QByteArray before = QFile::exists(file) ? [&] { QFile f(file); f.open(QIODevice::ReadOnly); return f.readAll(); }() : QByteArray();

        DataSource source;
        source.bind(file);
        source.setRecordSource(QStringLiteral("Empresas"));
        try {
            source.refresh();
            ADD_FAILURE() << "opened";
        } catch (const DatabaseError &error) {
            EXPECT_TRUE(error.message().contains(c.expected)) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(file)) << error.message().toStdString();
        }
        EXPECT_THROW(source.execute(QStringLiteral("DELETE FROM Empleados"), {}), DatabaseError);
        if (before.isEmpty())
            EXPECT_FALSE(QFile::exists(file) && c.statements == nullptr) << "no file is created";
        else {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), before) << "nothing is written";
        }
    }
}

} // namespace
