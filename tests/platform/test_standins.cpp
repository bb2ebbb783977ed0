// The process-start layer's mapping of Windows command lines, the registry
// file reader, and the stand-in programs of the first-run set-up and of a
// new data folder, run as the program runs them.
#include "core/RegisterDatabase.h"
#include "platform/ProcessStart.h"
#include "platform/RegFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <vector>

#include "support/TestHelpers.h"

namespace {

// Builds the bytes of a version 5 registry file as it is saved on disk: the UTF-16 little-endian
// byte order mark FF FE, then the text encoded as UTF-16LE. The reader must spot the mark and
// decode the rest as UTF-16.
QByteArray utf16WithBom(const QString &text)
{
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    return QByteArray("\xFF\xFE", 2) + QByteArray(encoder.encode(text));
}

// The repository's sample set-up files.
QString setupFile(const QString &name)
{
    // Resolves the name through __FILE__ to the source tree: two folders up from this file, then
    // into scripts/setup. The samples are found wherever the test binary runs, as long as that
    // source path can be reached on the machine.
    return QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../../scripts/setup/") + name);
}

QString binFolder()
{
    // Folder holding the built tools. It is empty when the variable is unset, and StandIns::SetUp
    // turns that into a skipped test rather than a failure.
    return qEnvironmentVariable("QUELMARIN_BIN_DIR");
}

// Starts every tool of commands (tool beside the program, arguments) at
// once, each with the given environment.
std::vector<std::unique_ptr<QProcess>> startAtOnce(const QList<QPair<QString, QStringList>> &commands,
                                                   const QProcessEnvironment &environment)
{
    // Every process is started before any is waited on, so the tools run side by side. The caller
    // owns them and must wait on each; a QProcess still running when the vector is destroyed is
    // killed by its destructor.
    std::vector<std::unique_ptr<QProcess>> running;
    for (const auto &command : commands) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        // start does not block. A tool that cannot be launched only shows up later, when the
        // caller's waitForFinished returns false.
        process->start(QDir(binFolder()).filePath(command.first), command.second);
        running.push_back(std::move(process));
    }
    return running;
}

// Shorthand for a SetValue change in the field order kind, key, name, value. The expected lists
// below are compared against parser output in this order.
RegChange set(const QString &key, const QString &name, const QVariant &value)
{
    return {RegChange::SetValue, key, name, value};
}

}  // namespace

TEST(ProcessStart, MapsWindowsCommandLines)
{
    struct Case { QString line; QString program; QStringList arguments; };
    // The install prefix matches in any letter case. A path on another drive passes through
    // unchanged. A quoted path with a blank stays one argument without its quotes. A program in
    // the install folder maps into /inst itself, with no arguments.
    const Case cases[] = {
        {QStringLiteral("regedit.exe  /s c:\\Quelmarin\\barras.reg"),
         QStringLiteral("/tools/regedit"), {QStringLiteral("/s"), QStringLiteral("/inst/barras.reg")}},
        {QStringLiteral("regsvr32.exe /s c:\\Quelmarin\\Numletras.ocx"),
         QStringLiteral("/tools/regsvr32"), {QStringLiteral("/s"), QStringLiteral("/inst/Numletras.ocx")}},
        {QStringLiteral("REGEDIT.EXE /s C:\\QUELMARIN\\Sub\\Form.reg"),
         QStringLiteral("/tools/regedit"), {QStringLiteral("/s"), QStringLiteral("/inst/Sub/Form.reg")}},
        {QStringLiteral("regedit /s d:\\otra\\x.reg"),
         QStringLiteral("/tools/regedit"), {QStringLiteral("/s"), QStringLiteral("d:\\otra\\x.reg")}},
        {QStringLiteral("regedit.exe /s \"c:\\Quelmarin\\con blanco.reg\""),
         QStringLiteral("/tools/regedit"), {QStringLiteral("/s"), QStringLiteral("/inst/con blanco.reg")}},
        {QStringLiteral("c:\\Quelmarin\\herramienta.exe"), QStringLiteral("/inst/herramienta"), {}},
    };
    for (const Case &c : cases) {
        const auto mapped = mapCommandLine(c.line, QStringLiteral("/tools"), QStringLiteral("/inst"));
        ASSERT_TRUE(mapped.has_value()) << qPrintable(c.line);
        EXPECT_EQ(mapped->program, c.program) << qPrintable(c.line);
        EXPECT_EQ(mapped->arguments, c.arguments) << qPrintable(c.line);
    }
    // A line of blanks names no program, so mapping gives no value at all rather than an empty
    // program.
    EXPECT_FALSE(mapCommandLine(QStringLiteral("   "), QStringLiteral("/tools"), QStringLiteral("/inst")).has_value());
}

TEST(ProcessStart, ProgramThatDoesNotExistCannotStart)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // Both folders are the same empty directory, so no tool or installed program exists there. A
    // well-formed line still cannot start.
    SystemProcessStarter starter(empty.path(), empty.path());
    EXPECT_FALSE(starter.start(QStringLiteral("regedit.exe  /s c:\\Quelmarin\\barras.reg")));
    // An empty command line fails too, instead of starting anything.
    EXPECT_FALSE(starter.start(QString()));
}

TEST(RegFile, ReadsBothFormats)
{
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Quelmarin\\Prueba");
    struct Case { const char *what; QByteArray bytes; QList<RegChange> changes; };
    // The fourth case traces the escapes. Doubled backslashes become single ones, giving
    // "c:\...\". A dword of hex 0000001A reads as uint 26. A hex value whose line ends in a
    // backslash is joined with the next line into one "hex:01,02,03,04" string. "=-" deletes a
    // value and "[-key]" deletes a key. "Perdido", written under a deleted key, gives no change.
    const Case cases[] = {
        {"version 5 in UTF-16 with BOM",
         utf16WithBom(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                     "[HKEY_CURRENT_USER\\Software\\Quelmarin\\Prueba]\r\n"
                                     "\"Nombre\"=\"Año\"\r\n@=\"por omisión\"\r\n")),
         {set(key, QStringLiteral("Nombre"), QStringLiteral("Año")),
          set(key, QStringLiteral("@"), QStringLiteral("por omisión"))}},
        {"version 5 in UTF-8, LF line ends",
         "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\\Quelmarin\\Prueba]\n\"A\"=\"\xC3\xB1\"\n",
         {set(key, QStringLiteral("A"), QStringLiteral("ñ"))}},
        {"REGEDIT4 in the ANSI code page",
         "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quelmarin\\Prueba]\r\n\"A\"=\"\xF1\"\r\n",
         {set(key, QStringLiteral("A"), QStringLiteral("ñ"))}},
        {"escapes, dword, hex going on in the next line, deletions, comments",
         "REGEDIT4\r\n; comentario\r\n[HKEY_CURRENT_USER\\Software\\Quelmarin\\Prueba]\r\n"
         "\"Ruta\"=\"c:\\\\Quelmarin\\\\\"\r\n\"Dice\"=\"\\\"hola\\\"\"\r\n"
         "\"Alto\"=dword:0000001A\r\n\"Bin\"=hex:01,02,\\\r\n  03,04\r\n\"Viejo\"=-\r\n"
         "[-HKEY_CURRENT_USER\\Software\\Quelmarin\\Otro]\r\n\"Perdido\"=\"x\"\r\n",
         {set(key, QStringLiteral("Ruta"), QStringLiteral("c:\\Quelmarin\\")),
          set(key, QStringLiteral("Dice"), QStringLiteral("\"hola\"")),
          set(key, QStringLiteral("Alto"), QVariant(uint(26))),
          set(key, QStringLiteral("Bin"), QStringLiteral("hex:01,02,03,04")),
          {RegChange::DeleteValue, key, QStringLiteral("Viejo"), QVariant()},
          {RegChange::DeleteKey, QStringLiteral("HKEY_CURRENT_USER\\Software\\Quelmarin\\Otro"), QString(), QVariant()}}},
        {"values before any key and broken lines are skipped",
         "REGEDIT4\r\n\"Suelto\"=\"x\"\r\n[HKEY_CURRENT_USER\\Software\\Quelmarin\\Prueba]\r\n"
         "\"SinFin=\"x\"\r\nbasura\r\n\"Mal\"=dword:123456789\r\n\"Bien\"=\"y\"\r\n",
         {set(key, QStringLiteral("Bien"), QStringLiteral("y"))}},
    };
    for (const Case &c : cases) {
        // Changes compare as ordered lists, so the parser must emit them in file order.
        const auto changes = parseRegFile(c.bytes);
        ASSERT_TRUE(changes.has_value()) << c.what;
        EXPECT_EQ(*changes, c.changes) << c.what;
    }
    // An empty input, a value with no header line, and an unknown header version give no value.
    // That is unlike a valid file with nothing in it, which gives an empty list.
    for (const QByteArray &notReg : {QByteArray(), QByteArray("[HKEY_CURRENT_USER\\X]\r\n\"A\"=\"b\"\r\n"),
                                     QByteArray("REGEDIT5\r\n")})
        EXPECT_FALSE(parseRegFile(notReg).has_value()) << notReg.constData();
}

TEST(RegFile, ImportWritesTheStoreAndDeletes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString storePath = dir.filePath(QStringLiteral("registro.ini"));
    // a.reg sets Uno and the dword Dos under A, and the default value "@" under B.
    writeFile(dir.filePath(QStringLiteral("a.reg")),
              "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Quelmarin\\A]\r\n\"Uno\"=\"1\"\r\n\"Dos\"=dword:00000002\r\n"
              "[HKEY_CURRENT_USER\\Software\\Quelmarin\\B]\r\n@=\"b\"\r\n");
    // b.reg deletes B with everything in it, then only the value Uno of A.
    writeFile(dir.filePath(QStringLiteral("b.reg")),
              "REGEDIT4\r\n[-HKEY_CURRENT_USER\\Software\\Quelmarin\\B]\r\n"
              "[HKEY_CURRENT_USER\\Software\\Quelmarin\\A]\r\n\"Uno\"=-\r\n");
    EXPECT_EQ(importRegFile(dir.filePath(QStringLiteral("a.reg")), storePath), StoreOutcome::Done);
    // A missing file is Ignored, not Failed. This matches regedit /s exiting 0 on a missing file,
    // tested further down.
    EXPECT_EQ(importRegFile(dir.filePath(QStringLiteral("none.reg")), storePath), StoreOutcome::Ignored);
    {
        QSettings store(storePath, QSettings::IniFormat);
        // Backslash keys become slash-separated INI keys, with the value name as the last part.
        // The default value is kept under the literal name "@".
        EXPECT_EQ(store.value(QStringLiteral("HKEY_CURRENT_USER/Software/Quelmarin/A/Uno")).toString(), QStringLiteral("1"));
        // The dword comes back as a number readable with toUInt, not as the text of the hex
        // digits.
        EXPECT_EQ(store.value(QStringLiteral("HKEY_CURRENT_USER/Software/Quelmarin/A/Dos")).toUInt(), 2u);
        EXPECT_EQ(store.value(QStringLiteral("HKEY_CURRENT_USER/Software/Quelmarin/B/@")).toString(), QStringLiteral("b"));
    }
    EXPECT_EQ(importRegFile(dir.filePath(QStringLiteral("b.reg")), storePath), StoreOutcome::Done);
    QSettings store(storePath, QSettings::IniFormat);
    // After b.reg, Uno is gone, Dos stays because only one value was deleted, and B's default
    // value is gone with its key.
    EXPECT_FALSE(store.contains(QStringLiteral("HKEY_CURRENT_USER/Software/Quelmarin/A/Uno")));
    EXPECT_TRUE(store.contains(QStringLiteral("HKEY_CURRENT_USER/Software/Quelmarin/A/Dos")));
    EXPECT_FALSE(store.contains(QStringLiteral("HKEY_CURRENT_USER/Software/Quelmarin/B/@")));
    // The lock lies beside the store; no copy is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"a.reg", "b.reg", "registro.ini"}));
}

TEST(RegFile, KeysThatNameNothingDeleteNothing)
{
    // "[-]", "[- ]" and "[-\]" name no key: no change at all.
    for (const QByteArray &line : {QByteArray("[-]"), QByteArray("[- ]"), QByteArray("[-\\]"),
                                   QByteArray("[-\\\\ ]"), QByteArray("[ - ]")}) {
        // Each header is wrapped in a REGEDIT4 file and followed by one value. The header names
        // nothing, so neither a deletion nor the value under it produces a change. The result is
        // still a valid, empty list.
        const auto changes = parseRegFile("REGEDIT4\r\n" + line + "\r\n\"A\"=\"b\"\r\n");
        ASSERT_TRUE(changes.has_value()) << line.constData();
        EXPECT_TRUE(changes->isEmpty()) << line.constData();
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The store is opened directly, without the lock helper, and seeded with three keys. Every
    // change in the list below must leave all three in place.
    QSettings store(dir.filePath(QStringLiteral("registro.ini")), QSettings::IniFormat);
    const QStringList keys = {QStringLiteral("HKEY_CURRENT_USER/Software/Quelmarin/barras/Alto"),
                              QStringLiteral("HKEY_CURRENT_USER/Software/Quelmarin/form/Instalado"),
                              QStringLiteral("componentes/Numletras.ocx")};
    for (const QString &key : keys)
        store.setValue(key, QStringLiteral("x"));
    const QString software = QStringLiteral("HKEY_CURRENT_USER\\Software");
    // Each change here names nothing that exists, or a root or top group. These are empty, blank
    // and separator-only keys, a bare root in either spelling, the top group "componentes", and
    // value names that are empty or hold a slash. The last one is a SetValue with an empty key,
    // which must add nothing.
    applyRegChanges(store, {
        {RegChange::DeleteKey, QString(), QString(), QVariant()},
        {RegChange::DeleteKey, QStringLiteral(" "), QString(), QVariant()},
        {RegChange::DeleteKey, QStringLiteral("\\"), QString(), QVariant()},
        {RegChange::DeleteKey, QStringLiteral("/"), QString(), QVariant()},
        // Root keys are not deleted, as the registry refuses them too.
        {RegChange::DeleteKey, QStringLiteral("HKEY_CURRENT_USER"), QString(), QVariant()},
        {RegChange::DeleteKey, QStringLiteral("componentes"), QString(), QVariant()},
        {RegChange::DeleteKey, QStringLiteral("\\HKEY_CURRENT_USER\\"), QString(), QVariant()},
        // Value names that name no value of the key.
        {RegChange::DeleteValue, software, QString(), QVariant()},
        {RegChange::DeleteValue, software, QStringLiteral("/"), QVariant()},
        {RegChange::DeleteValue, software, QStringLiteral("Quelmarin/barras"), QVariant()},
        {RegChange::DeleteValue, QString(), QStringLiteral("componentes"), QVariant()},
        // A value of the same name as a key below: only the value goes.
        {RegChange::DeleteValue, software, QStringLiteral("Quelmarin"), QVariant()},
        {RegChange::SetValue, QString(), QStringLiteral("x"), QStringLiteral("y")},
    });
    // sync writes the changes to the file and reads it back before counting.
    store.sync();
    // The check counts keys, not only looks them up. A stray entry added by the SetValue with an
    // empty key would change the count.
    EXPECT_EQ(store.allKeys().size(), keys.size()) << store.allKeys().join(QLatin1Char(' ')).toStdString();
    for (const QString &key : keys)
        EXPECT_TRUE(store.contains(key)) << key.toStdString();

    // A value and a key of the same name: deleting the value keeps the key.
    store.setValue(QStringLiteral("HKEY_CURRENT_USER/Software/Quelmarin"), QStringLiteral("valor"));
    // The value at .../Quelmarin shares its path with the group holding barras and form. Deleting
    // the value must remove that one entry and keep every key below it.
    applyRegChanges(store, {{RegChange::DeleteValue, software, QStringLiteral("Quelmarin"), QVariant()}});
    EXPECT_FALSE(store.contains(QStringLiteral("HKEY_CURRENT_USER/Software/Quelmarin")));
    for (const QString &key : keys)
        EXPECT_TRUE(store.contains(key)) << key.toStdString();

    // A real key still goes, with everything below it.
    applyRegChanges(store, {{RegChange::DeleteKey, QStringLiteral("HKEY_CURRENT_USER\\Software\\Quelmarin\\barras"),
                             QString(), QVariant()}});
    // Deleting barras removes its Alto, but the sibling form keeps Instalado.
    EXPECT_FALSE(store.contains(keys.at(0)));
    EXPECT_TRUE(store.contains(keys.at(1)));
}

TEST(RegFile, UnregisteringAPathThatNamesNoFileForgetsNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The store is placed in a conf subfolder that does not exist yet. The first record, which
    // returns Done, must therefore create that folder.
    const QString storePath = dir.filePath(QStringLiteral("conf/registro.ini"));
    const QString component = dir.filePath(QStringLiteral("Numletras.ocx"));
    writeFile(component, "placeholder");
    EXPECT_EQ(recordComponent(component, storePath), StoreOutcome::Done);
    const QByteArray before = fileBytes(storePath);
    // A path ending in a slash, the root, an empty path and a missing folder's path name no file.
    // Recording or unregistering any of them is Ignored, and the store must keep its exact bytes.
    for (const QString &path : {dir.path() + QStringLiteral("/"), QStringLiteral("/"), QString(),
                                dir.filePath(QStringLiteral("x/"))}) {
        EXPECT_EQ(recordComponent(path, storePath, true), StoreOutcome::Ignored) << path.toStdString();
        EXPECT_EQ(recordComponent(path, storePath, false), StoreOutcome::Ignored) << path.toStdString();
    }
    EXPECT_EQ(fileBytes(storePath), before);
    EXPECT_EQ(QSettings(storePath, QSettings::IniFormat).value(QStringLiteral("componentes/Numletras.ocx")).toString(),
              component);
    // With true as the third argument, the recorded entry is removed again.
    EXPECT_EQ(recordComponent(component, storePath, true), StoreOutcome::Done);
    EXPECT_FALSE(QSettings(storePath, QSettings::IniFormat).contains(QStringLiteral("componentes/Numletras.ocx")));
}

TEST(RegFile, ARegistryFileIsReadWithASizeLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString storePath = dir.filePath(QStringLiteral("registro.ini"));
    writeFile(dir.filePath(QStringLiteral("a.reg")),
              "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Quelmarin\\A]\r\n\"Uno\"=\"1\"\r\n");
    ASSERT_EQ(importRegFile(dir.filePath(QStringLiteral("a.reg")), storePath), StoreOutcome::Done);
    const QByteArray before = fileBytes(storePath);

    // A registry file just over the limit fails unread; one at the limit is read.
    QByteArray big = "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Quelmarin\\B]\r\n\"Dos\"=\"2\"\r\n";
    // Pads with ';' comment characters so the file is exactly maxRegFileSize bytes. It still
    // parses to one change, B/Dos. This needs the text before the padding to be shorter than the
    // limit.
    big.append(QByteArray(maxRegFileSize - big.size(), ';'));
    writeFile(dir.filePath(QStringLiteral("limit.reg")), big);
    // One byte more than the limit.
    writeFile(dir.filePath(QStringLiteral("over.reg")), big + ";");
    QString error;
    // The oversized file fails before anything is parsed or written, with an error that mentions
    // "larger". The store keeps its bytes.
    EXPECT_EQ(importRegFile(dir.filePath(QStringLiteral("over.reg")), storePath, &error), StoreOutcome::Failed);
    EXPECT_TRUE(error.contains(QStringLiteral("larger"))) << error.toStdString();
    EXPECT_EQ(fileBytes(storePath), before);
    EXPECT_EQ(importRegFile(dir.filePath(QStringLiteral("limit.reg")), storePath), StoreOutcome::Done);
    EXPECT_TRUE(QSettings(storePath, QSettings::IniFormat).contains(QStringLiteral("HKEY_CURRENT_USER/Software/Quelmarin/B/Dos")));

    // A file that never ends stops with an error instead of filling memory.
    const QByteArray after = fileBytes(storePath);
    // /dev/zero never reaches end of file, so the import must stop at the size limit instead of
    // reading forever. It only runs where the device exists.
    if (QFileInfo::exists(QStringLiteral("/dev/zero"))) {
        EXPECT_EQ(importRegFile(QStringLiteral("/dev/zero"), storePath, &error), StoreOutcome::Failed);
        EXPECT_EQ(fileBytes(storePath), after);
    }
    // A folder is no registry file.
    EXPECT_EQ(importRegFile(dir.path(), storePath, &error), StoreOutcome::Failed);
    // Importing a folder path fails as well and writes nothing.
    EXPECT_EQ(fileBytes(storePath), after);
}

TEST(RegFile, TheStoreIsChangedOnlyUnderItsLock)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString storePath = dir.filePath(QStringLiteral("registro.ini"));
    const auto setA = [](QSettings &store) { store.setValue(QStringLiteral("g/a"), 1); };
    // changeRegistryStore opens the store, runs the callback on it and writes the result back.
    // This first call creates the file.
    ASSERT_TRUE(changeRegistryStore(storePath, setA));
    const QByteArray before = fileBytes(storePath);

    // Holding storePath plus ".lock" in this process makes the store look busy. tryLock(0) takes
    // the lock without waiting.
    QLockFile held(storePath + QStringLiteral(".lock"));
    ASSERT_TRUE(held.tryLock(0));
    QString error;
    // With a 300 ms wait, the change gives up, reports "locked", and leaves the file's bytes
    // unchanged.
    EXPECT_FALSE(changeRegistryStore(storePath, [](QSettings &store) { store.setValue(QStringLiteral("g/b"), 2); },
                                     &error, 300));
    EXPECT_TRUE(error.contains(QStringLiteral("locked"))) << error.toStdString();
    EXPECT_EQ(fileBytes(storePath), before);
    held.unlock();

    // Once the lock is released, the same change goes through. g/a is still there afterwards, so
    // the write adds to the store rather than replacing it.
    EXPECT_TRUE(changeRegistryStore(storePath, [](QSettings &store) { store.setValue(QStringLiteral("g/b"), 2); },
                                    &error, 300));
    QSettings store(storePath, QSettings::IniFormat);
    EXPECT_EQ(store.value(QStringLiteral("g/a")).toInt(), 1);
    EXPECT_EQ(store.value(QStringLiteral("g/b")).toInt(), 2);
    // The lock file is removed when the change is done.
    EXPECT_FALSE(QFileInfo::exists(storePath + QStringLiteral(".lock")));
}

TEST(RegFile, AStoreThatDoesNotReadIsLeftAsItIs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString storePath = dir.filePath(QStringLiteral("registro.ini"));
    // The bytes hold an unclosed section header, a line with no '=' and control bytes before a
    // valid section. changeRegistryStore must refuse to change a store it cannot read, and leave
    // every byte as it was.
    const QByteArray broken("[a\nxx\n\x01\x02=3\n[b]\nk=v\n");
    writeFile(storePath, broken);
    QString error;
    EXPECT_FALSE(changeRegistryStore(storePath, [](QSettings &store) { store.setValue(QStringLiteral("g/b"), 2); },
                                     &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(fileBytes(storePath), broken);
}

TEST(RegFile, SampleSetUpFilesAreRegistryFiles)
{
    for (const char *name : {"barras.reg", "form.reg"}) {
        QFile file(setupFile(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const auto changes = parseRegFile(file.readAll());
        ASSERT_TRUE(changes.has_value()) << name;
        EXPECT_FALSE(changes->isEmpty()) << name;
        for (const RegChange &change : *changes)
            EXPECT_TRUE(change.key.startsWith(QStringLiteral("HKEY_CURRENT_USER\\Software\\Quelmarin\\"))) << name;
    }
}

// ------------------------------------------------------ stand-in programs

class StandIns : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp skips the test body too, so these tests only run when the tools'
        // folder is known.
        if (binFolder().isEmpty())
            GTEST_SKIP() << "QUELMARIN_BIN_DIR is not set (run through ctest)";
        ASSERT_TRUE(config.isValid());
        ASSERT_TRUE(work.isValid());
    }
    // Runs a program of the build with its key store in a folder of the test.
    int run(const QString &program, const QStringList &arguments, QByteArray *errors = nullptr)
    {
        // Waits with no timeout, so a tool that hangs hangs the test. The result is -1 if waiting
        // fails or the tool crashed, otherwise the tool's exit code. Standard error is read only
        // after the tool finishes.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // XDG_CONFIG_HOME points the tools at the test's config folder, which is where storePath
        // looks for the file they write.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        process.setProcessEnvironment(environment);
        process.start(QDir(binFolder()).filePath(program), arguments);
        if (!process.waitForFinished(-1))
            return -1;
        if (errors)
            *errors = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // Store file the tools write, relative to the folder given as XDG_CONFIG_HOME.
    QString storePath() const { return QDir(config.path()).filePath(QStringLiteral("Quelmarin/registro.ini")); }

    // Each test gets a fresh config folder and work folder, removed with the fixture.
    QTemporaryDir config;
    QTemporaryDir work;
};

TEST_F(StandIns, RegeditImportsSilentlyAndIgnoresAMissingFile)
{
    const QString regFile = QDir(work.path()).filePath(QStringLiteral("barras.reg"));
    writeFile(regFile, utf16WithBom(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                                   "[HKEY_CURRENT_USER\\Software\\Quelmarin\\barras]\r\n"
                                                   "\"Instalado\"=\"1\"\r\n\"Alto\"=dword:0000000f\r\n")));
    // A missing file still exits 0 under /s and leaves the store with no keys.
    EXPECT_EQ(run(QStringLiteral("regedit"), {QStringLiteral("/s"), QDir(work.path()).filePath(QStringLiteral("none.reg"))}), 0);
    EXPECT_TRUE(QSettings(storePath(), QSettings::IniFormat).allKeys().isEmpty());

    // The UTF-16 version 5 file imports, and its dword 0000000f reads back as 15.
    EXPECT_EQ(run(QStringLiteral("regedit"), {QStringLiteral("/s"), regFile}), 0);
    QSettings store(storePath(), QSettings::IniFormat);
    EXPECT_EQ(store.value(QStringLiteral("HKEY_CURRENT_USER/Software/Quelmarin/barras/Instalado")).toString(), QStringLiteral("1"));
    EXPECT_EQ(store.value(QStringLiteral("HKEY_CURRENT_USER/Software/Quelmarin/barras/Alto")).toUInt(), 15u);
}

TEST_F(StandIns, Regsvr32RecordsTheComponentFile)
{
    const QString component = QDir(work.path()).filePath(QStringLiteral("Numletras.ocx"));
    // Before the component file exists, regsvr32 /s exits 0 but records nothing.
    EXPECT_EQ(run(QStringLiteral("regsvr32"), {QStringLiteral("/s"), component}), 0);
    EXPECT_FALSE(QSettings(storePath(), QSettings::IniFormat).contains(QStringLiteral("componentes/Numletras.ocx")));

    writeFile(component, "placeholder");
    EXPECT_EQ(run(QStringLiteral("regsvr32"), {QStringLiteral("/s"), component}), 0);
    EXPECT_EQ(QSettings(storePath(), QSettings::IniFormat).value(QStringLiteral("componentes/Numletras.ocx")).toString(),
              component);

    // /u before the path unregisters the component, removing its entry.
    EXPECT_EQ(run(QStringLiteral("regsvr32"), {QStringLiteral("/s"), QStringLiteral("/u"), component}), 0);
    EXPECT_FALSE(QSettings(storePath(), QSettings::IniFormat).contains(QStringLiteral("componentes/Numletras.ocx")));
}

TEST_F(StandIns, KeysAndPathsThatNameNothingRemoveNothing)
{
    const QString regFile = QDir(work.path()).filePath(QStringLiteral("borra.reg"));
    const QString component = QDir(work.path()).filePath(QStringLiteral("Numletras.ocx"));
    writeFile(component, "placeholder");
    writeFile(regFile, "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Quelmarin\\barras]\r\n\"Instalado\"=\"1\"\r\n");
    ASSERT_EQ(run(QStringLiteral("regedit"), {QStringLiteral("/s"), regFile}), 0);
    ASSERT_EQ(run(QStringLiteral("regsvr32"), {QStringLiteral("/s"), component}), 0);
    const QByteArray before = fileBytes(storePath());
    ASSERT_FALSE(before.isEmpty());

    // Deletion headers that name nothing or only a root, and unregistering a folder path that ends
    // in '/', must all exit 0. The store must stay byte for byte as before.
    writeFile(regFile, "REGEDIT4\r\n[-]\r\n[- ]\r\n[-HKEY_CURRENT_USER]\r\n");
    EXPECT_EQ(run(QStringLiteral("regedit"), {QStringLiteral("/s"), regFile}), 0);
    EXPECT_EQ(run(QStringLiteral("regsvr32"), {QStringLiteral("/s"), QStringLiteral("/u"), work.path() + QStringLiteral("/")}), 0);
    EXPECT_EQ(fileBytes(storePath()), before);
}

TEST_F(StandIns, RegeditStopsOnAFileThatNeverEnds)
{
    if (!QFileInfo::exists(QStringLiteral("/dev/zero")))
        GTEST_SKIP() << "no /dev/zero";
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    process.setProcessEnvironment(environment);
    process.start(QDir(binFolder()).filePath(QStringLiteral("regedit")), {QStringLiteral("/s"), QStringLiteral("/dev/zero")});
    // Waits at most 60 s instead of forever, so a reader that never stops fails the test instead
    // of hanging it.
    ASSERT_TRUE(process.waitForFinished(60000)) << "regedit /s /dev/zero did not stop";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // Exit code 1 with "larger" on standard error. No store file is created, because nothing was
    // written.
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("larger"));
    EXPECT_FALSE(QFileInfo::exists(storePath()));
}

// The first-run set-up starts its three tools at once, on a machine where
// the key store's folder may not exist yet: every key of both registry files
// and the component must be in the store, every time.
TEST_F(StandIns, ToolsRunningAtOnceLoseNoKey)
{
    struct Expected { QString key; QVariant value; };
    QList<Expected> expected;
    for (const char *name : {"barras.reg", "form.reg"}) {
        QFile file(setupFile(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const auto changes = parseRegFile(file.readAll());
        ASSERT_TRUE(changes.has_value()) << name;
        for (const RegChange &change : *changes) {
            // The samples must hold only SetValue changes, since every change is expected below as
            // a present key with its value.
            ASSERT_EQ(change.kind, RegChange::SetValue) << name;
            // registryStoreKey maps the backslash key and value name to the store's slash key, the
            // same form the tools write.
            expected.append({registryStoreKey(change.key, change.name), change.value});
        }
    }
    const QString component = QFileInfo(setupFile(QStringLiteral("Numletras.ocx"))).absoluteFilePath();
    expected.append({QStringLiteral("componentes/Numletras.ocx"), component});
    // At least one key from each registry file plus the component entry.
    ASSERT_GE(expected.size(), 4);

    // Twenty rounds, each in a fresh config folder, so that races between the three writers have
    // many chances to show.
    const int rounds = 20;
    int processes = 0;
    int keysFound = 0;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir roundConfig;  // the store's folder does not exist yet
        ASSERT_TRUE(roundConfig.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), roundConfig.path());
        const QList<QPair<QString, QStringList>> commands = {
            {QStringLiteral("regedit"), {QStringLiteral("/s"), setupFile(QStringLiteral("barras.reg"))}},
            {QStringLiteral("regedit"), {QStringLiteral("/s"), setupFile(QStringLiteral("form.reg"))}},
            {QStringLiteral("regsvr32"), {QStringLiteral("/s"), component}},
        };
        // The three tools race to create the store's folder, take the lock and read-modify-write
        // the same file.
        const auto running = startAtOnce(commands, environment);
        for (auto &process : running) {
            ASSERT_TRUE(process->waitForFinished(60000));
            EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().constData();
            ++processes;
        }
        const QString store = QDir(roundConfig.path()).filePath(QStringLiteral("Quelmarin/registro.ini"));
        QSettings settings(store, QSettings::IniFormat);
        // The exact count shows that no key was lost and none was added.
        EXPECT_EQ(settings.allKeys().size(), expected.size()) << "round " << round;
        for (const Expected &e : expected) {
            // Values compare as text, so a dword read back from the INI file matches the uint the
            // parser gave.
            const bool found = settings.contains(e.key) && settings.value(e.key).toString() == e.value.toString();
            EXPECT_TRUE(found) << "round " << round << ": " << e.key.toStdString();
            keysFound += found ? 1 : 0;
        }
        EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral(".lock"))) << "round " << round;
    }
    // The totals go to standard output and, through RecordProperty, into the test's XML report.
    std::cout << "[ concurrent ] " << rounds << " rounds, " << processes << " processes, " << keysFound << " of "
              << rounds * expected.size() << " keys found\n";
    RecordProperty("keys_found", keysFound);
}

// Many more writers at once than the set-up has, each with keys of its own.
TEST_F(StandIns, ManyToolsAtOnceLoseNoKey)
{
    // Ten registry files of five values each (f<i>/v<k> holds i*10+k, so f3/v2 is "32"), plus six
    // components. That is sixteen processes at once and 56 expected keys.
    const int regFiles = 10;
    const int components = 6;
    QStringList expectedKeys;
    QList<QPair<QString, QStringList>> commands;
    for (int i = 0; i < regFiles; ++i) {
        const QString path = QDir(work.path()).filePath(QStringLiteral("f%1.reg").arg(i));
        QByteArray text = "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Quelmarin\\f" + QByteArray::number(i) + "]\r\n";
        for (int k = 0; k < 5; ++k) {
            text += "\"v" + QByteArray::number(k) + "\"=\"" + QByteArray::number(i * 10 + k) + "\"\r\n";
            expectedKeys.append(QStringLiteral("HKEY_CURRENT_USER/Software/Quelmarin/f%1/v%2").arg(i).arg(k));
        }
        writeFile(path, text);
        commands.append({QStringLiteral("regedit"), {QStringLiteral("/s"), path}});
    }
    for (int i = 0; i < components; ++i) {
        const QString path = QDir(work.path()).filePath(QStringLiteral("c%1.ocx").arg(i));
        writeFile(path, "placeholder");
        expectedKeys.append(QStringLiteral("componentes/c%1.ocx").arg(i));
        commands.append({QStringLiteral("regsvr32"), {QStringLiteral("/s"), path}});
    }
    const int rounds = 5;
    int keysFound = 0;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir roundConfig;
        ASSERT_TRUE(roundConfig.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), roundConfig.path());
        // All sixteen start before any is waited on, each round into a config folder that holds no
        // store yet.
        const auto running = startAtOnce(commands, environment);
        for (auto &process : running) {
            ASSERT_TRUE(process->waitForFinished(60000));
            EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().constData();
        }
        QSettings settings(QDir(roundConfig.path()).filePath(QStringLiteral("Quelmarin/registro.ini")),
                           QSettings::IniFormat);
        for (const QString &key : expectedKeys) {
            EXPECT_TRUE(settings.contains(key)) << "round " << round << ": " << key.toStdString();
            keysFound += settings.contains(key) ? 1 : 0;
        }
    }
    std::cout << "[ concurrent ] " << rounds << " rounds of " << commands.size() << " processes, " << keysFound
              << " of " << rounds * expectedKeys.size() << " keys found\n";
}

TEST_F(StandIns, NuevabaseCreatesAnEmptyDatabaseAndNeverReplacesOne)
{
    // registerDatabasePath gives the database file's path inside the data folder. The first run
    // must create a file that checkRegisterDatabase accepts without throwing.
    const QString database = registerDatabasePath(work.path());
    QByteArray errors;
    ASSERT_EQ(run(QStringLiteral("quelmarin-nuevabase"), {work.path()}, &errors), 0) << errors.constData();
    EXPECT_NO_THROW(checkRegisterDatabase(database));

    // A second run leaves the file as it is.
    const QByteArray before = [&] { QFile f(database); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // A second run on the same folder exits 1 with its message naming the file, and the file's
    // bytes stay the same.
    EXPECT_EQ(run(QStringLiteral("quelmarin-nuevabase"), {work.path()}, &errors), 1);
    EXPECT_TRUE(QString::fromUtf8(errors).contains(QStringLiteral("el archivo \"%1\" ya existe; queda como estaba").arg(database)))
        << errors.constData();
    const QByteArray after = [&] { QFile f(database); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    EXPECT_EQ(before, after);

    // A missing data folder also exits 1, while no argument at all prints the usage line and exits
    // 2.
    EXPECT_EQ(run(QStringLiteral("quelmarin-nuevabase"), {QDir(work.path()).filePath(QStringLiteral("no/such"))}, &errors), 1);
    EXPECT_TRUE(errors.contains("no existe la carpeta")) << errors.constData();
    EXPECT_EQ(run(QStringLiteral("quelmarin-nuevabase"), {}, &errors), 2);
    EXPECT_TRUE(errors.contains("uso: quelmarin-nuevabase <carpeta de datos>")) << errors.constData();
}
