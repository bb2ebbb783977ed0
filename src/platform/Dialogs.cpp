// The program's modal message boxes, and the seam through which tests script
// their answers.
#include "platform/Dialogs.h"

#include <QMessageBox>

namespace {

class MessageBoxDialogs final : public Dialogs
{
public:
    void information(QWidget *parent, const QString &text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Quelmarin"), displayedText(text), QMessageBox::Ok, parent);
        box.exec();
    }
    void error(QWidget *parent, const QString &text) override
    {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), displayedText(text), QMessageBox::Ok, parent);
        // The text can be selected and copied (a file name, a command to run).
        box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        box.exec();
    }
    bool confirm(QWidget *parent, const QString &text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Aviso"), displayedText(text),
                        QMessageBox::Ok | QMessageBox::Cancel, parent);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        return box.exec() == QMessageBox::Ok;
    }
};

MessageBoxDialogs realDialogs;
Dialogs *current = nullptr;

} // namespace

QString displayedText(const QString &text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

Dialogs &dialogs()
{
    return current ? *current : realDialogs;
}

void setDialogs(Dialogs *replacement)
{
    current = replacement;
}
