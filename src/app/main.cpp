// Quelmarin: the program file. The start-up does the rest.
#include "app/Startup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quelmarin"));
    installQtTranslations();
    if (!Main())
        return 1;
    return app.exec();
}
