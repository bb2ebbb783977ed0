#include "companies/EP.h"
#include "ui_EP.h"

EP::EP(QWidget *parent)
    : QWidget(parent), ui(new Ui::EP)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Quelmarin - Version 2.2 Noviembre 2017"));
}

EP::~EP()
{
    delete ui;
}
