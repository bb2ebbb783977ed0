#pragma once
// The companies window: the program's main window.
#include <QWidget>

namespace Ui { class EP; }

class EP : public QWidget
{
    Q_OBJECT
public:
    explicit EP(QWidget *parent = nullptr);
    ~EP() override;

private:
    Ui::EP *ui;
};
