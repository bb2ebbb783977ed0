// Entry point of the benchmarks that need Qt's widgets (offscreen unless a
// platform is set) and GoogleBenchmark.
//
// Run with the single argument "--start-program", a benchmark executable is
// the program instead: it starts as the program file does (its folder must
// hold "unidad.txt" and the first-run marker), and once its first window
// has been painted prints the monotonic clock in nanoseconds and its peak
// resident memory in kilobytes, and ends at once.
#include "app/Startup.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace {

int startProgram(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quelmarin"));
    installQtTranslations();
    if (!Main())
        return 1;
    QTimer::singleShot(0, [] {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible())
                window->grab();
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%lld %ld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec, usage.ru_maxrss);
        std::fflush(stdout);
        _exit(0);
    });
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 2 && std::strcmp(argv[1], "--start-program") == 0)
        return startProgram(argc, argv);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
