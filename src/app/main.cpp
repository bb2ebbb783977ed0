#include "companies/EP.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    EP window;
    window.show();
    return app.exec();
}
