// Converts an office's Access 2000 register into a Quelmarin register:
//   quelmarin-convertir <data folder>
//       the folder's "boleta.mdb" is the Access file; the new register takes
//       its name and the Access file is kept as "boleta-access2000.mdb";
//   quelmarin-convertir <Access file> <new data folder>
//       the new register is the new folder's "boleta.mdb"; the Access file is
//       only read.
// Progress goes to the error stream for large files, the closing summary to
// the output. Ctrl+C stops the conversion and leaves the folder as it was;
// after a conversion killed on the way, the same command finishes it (run
// again once the register had its name, it says the conversion was
// finished). Exit status: 0 converted (or already converted), 1 not
// converted (a failure, or nothing to convert), 2 wrong arguments.
// Speaks Spanish, as the program does.
#include "tools/convertir/RegisterConversion.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Files with more rows than this show their progress.
constexpr qint64 largeFile = 20000;

std::atomic<bool> stopAsked{false};

void askStop(int)
{
    stopAsked.store(true);
}

void say(FILE *stream, const QString &text)
{
    std::fputs(qUtf8Printable(text + QLatin1Char('\n')), stream);
    std::fflush(stream);
}

// libmdb writes warnings of its own to the error stream as it reads (a page
// it cannot read, a row it passes over); the tool tells what failed in one
// message, so the stream is kept out of view while it works. Returns where
// the tool's own progress and messages go.
FILE *quietErrorStream()
{
    const int kept = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    FILE *stream = kept >= 0 && null >= 0 ? ::fdopen(kept, "w") : nullptr;
    if (!stream) {
        if (null >= 0)
            ::close(null);
        return stderr;
    }
    ::dup2(null, STDERR_FILENO);
    ::close(null);
    return stream;
}

// On a terminal one line that keeps changing, a few times a second;
// elsewhere (a log) a line at each tenth.
class ProgressLine
{
public:
    explicit ProgressLine(FILE *stream) : stream_(stream), terminal_(::isatty(::fileno(stream))) {}

    void show(const jet::Progress &progress)
    {
        if (progress.total < largeFile)
            return;
        const QString step = (progress.phase == jet::Progress::Writing ? QStringLiteral("Escribiendo ")
                                                                          : QStringLiteral("Comprobando ")) +
                             progress.table;
        if (step != step_) {
            step_ = step;
            tenth_ = -1;
            finished_ = false;
        }
        if (finished_)
            return;
        const bool done = progress.done >= progress.total;
        const int percent = int(progress.done * 100 / progress.total);
        const QString text = QStringLiteral("%1: %2 de %3 filas (%4%)").arg(step).arg(progress.done).arg(progress.total).arg(percent);
        if (terminal_) {
            if (!done && clock_.isValid() && clock_.elapsed() < 200)
                return;
            clock_.start();
            std::fputs(qUtf8Printable(QStringLiteral("\r\033[K") + text + (done ? QStringLiteral("\n") : QString())),
                       stream_);
            std::fflush(stream_);
        } else {
            if (percent / 10 == tenth_)
                return;
            tenth_ = percent / 10;
            say(stream_, text);
        }
        finished_ = done;
    }

private:
    FILE *stream_;
    bool terminal_;
    QElapsedTimer clock_;
    QString step_;
    int tenth_ = -1;
    bool finished_ = false;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty() || arguments.size() > 2 || arguments.contains(QString())) {
        say(stderr, QStringLiteral(
                        "uso: quelmarin-convertir <carpeta de datos>\n"
                        "     quelmarin-convertir <archivo de Access> <nueva carpeta de datos>\n"
                        "Convierte un registro de Access 2000 (tablas Empresas y Empleados) en una base de datos de\n"
                        "registro de Quelmarin. Con una carpeta de datos, su \"boleta.mdb\" es el archivo de Access:\n"
                        "la nueva base de datos toma ese nombre y el archivo de Access se conserva como\n"
                        "\"boleta-access2000.mdb\". Con un archivo de Access, la nueva base de datos pasa a ser el\n"
                        "\"boleta.mdb\" de la nueva carpeta, que se crea si no existe, y el archivo de Access solo se lee."));
        return 2;
    }

    struct sigaction action {};
    action.sa_handler = askStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);

    FILE *messages = quietErrorStream();
    ProgressLine line(messages);
    jet::ConversionOptions options;
    options.progress = [&line](const jet::Progress &progress) { line.show(progress); };
    options.stop = &stopAsked;
    try {
        const jet::ConversionSummary summary =
            arguments.size() == 1 ? jet::convertDataFolder(arguments.at(0), options)
                                  : jet::convertIntoFolder(arguments.at(0), arguments.at(1), options);
        for (const QString &text : jet::summaryLines(summary))
            say(stdout, text);
    } catch (const jet::ConversionError &error) {
        say(messages, QStringLiteral("quelmarin-convertir: ") + error.message());
        return 1;
    }
    return 0;
}
