// A copy of the program on a data folder, driven through its windows, for
// tests that need real processes (a second copy, kill -9 in the middle of a
// command). Each command opens its window, prints "ready", waits for a line
// on its standard input, runs the command as a click would, and prints
// "done" (or "error: <message>" for each error box, "ask: <question>" for
// each confirmation, which it answers OK):
//   child_windows delete-company <folder> <cuit>   the companies window deletes the company
//   child_windows zero <folder> <cuit>             the employees window zeroes other concepts
//   child_windows delete-all <folder> <cuit>       the employees window deletes every employee
//   child_windows save <folder> <cuit> <cuil> <name>
//                                                  the employees window saves one employee
//   child_windows save-company <folder> <cuit> <name>
//                                                  the companies window saves one company
// With "again" as the line read, the command runs a second time after the
// next line (the window is still usable after a failure).
#include "companies/EP.h"
#include "core/DataSource.h"
#include "core/SharedValues.h"
#include "employees/Em.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QLineEdit>

#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

namespace {

void say(const QString &text)
{
    std::fputs(qUtf8Printable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

class Printed final : public Dialogs
{
public:
    void information(QWidget *, const QString &text) override { say(QStringLiteral("info: ") + oneLine(text)); }
    void error(QWidget *, const QString &text) override { say(QStringLiteral("error: ") + oneLine(text)); }
    bool confirm(QWidget *, const QString &text) override
    {
        say(QStringLiteral("ask: ") + oneLine(text));
        return true;
    }

private:
    static QString oneLine(QString text) { return text.replace(QLatin1Char('\n'), QLatin1Char(' ')); }
};

void setBox(QWidget &window, const char *name, const QString &text)
{
    window.findChild<QLineEdit *>(QLatin1String(name))->setText(text);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A file size limit (prlimit --fsize) stands for a full disk: a write
    // past it fails instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 3)
        return 2;
    const QString command = args.at(0);
    carpetadatos = args.at(1);
    const QString cuit = args.at(2);
    Printed boxes;
    setDialogs(&boxes);
    DataSource::setBusyTimeout(qEnvironmentVariableIntValue("QUELMARIN_BUSY_TIMEOUT_MS") > 0
                                   ? qEnvironmentVariableIntValue("QUELMARIN_BUSY_TIMEOUT_MS")
                                   : 5000);

    std::unique_ptr<EP> companies;
    std::unique_ptr<Em> employees;
    std::function<void()> click;
    if (command == QLatin1String("delete-company") || command == QLatin1String("save-company")) {
        companies = std::make_unique<EP>();
        if (command == QLatin1String("delete-company")) {
            click = [&] {
                // The company is marked in the list.
                if (!companies->Data1->findFirst(QStringLiteral("cuit"), cuit))
                    say(QStringLiteral("error: no company ") + cuit);
                companies->borrar();
            };
        } else {
            if (args.size() != 4)
                return 2;
            click = [&] {
                setBox(*companies, "Text1", cuit);
                setBox(*companies, "Text2", args.at(3));
                setBox(*companies, "Text7", QStringLiteral("1"));
                setBox(*companies, "Text8", QStringLiteral("555"));
                companies->grabar();
            };
        }
    } else {
        employees = std::make_unique<Em>(cuit, QStringLiteral("Empresa ") + cuit);
        // The list as the window shows it once it is active.
        if (!employees->recargarLista())
            return 1;
        if (command == QLatin1String("zero")) {
            click = [&] { employees->otrosConceptosEnCero(); };
        } else if (command == QLatin1String("delete-all")) {
            click = [&] { employees->borrarTodos(); };
        } else if (command == QLatin1String("save") && args.size() == 5) {
            click = [&] {
                setBox(*employees, "Text1", args.at(3));
                setBox(*employees, "Text2", args.at(4));
                setBox(*employees, "Text3", QStringLiteral("ADM"));
                setBox(*employees, "Text4", QStringLiteral("1000"));
                setBox(*employees, "Text12", QStringLiteral("01-02-2015"));
                employees->grabar();
            };
        } else {
            return 2;
        }
    }
    say(QStringLiteral("ready"));
    std::string line;
    std::getline(std::cin, line);
    click();
    say(QStringLiteral("done"));
    if (line == "again") {
        std::getline(std::cin, line);
        click();
        say(QStringLiteral("done"));
    }
    return 0;
}
