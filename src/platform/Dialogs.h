#pragma once
// Modal message boxes of the program. Windows call dialogs(); tests install
// a scripted implementation with setDialogs().
#include <QString>

class QWidget;

class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // OK box, no icon, the program's title "Quelmarin".
    virtual void information(QWidget *parent, const QString &text) = 0;
    // OK box, critical icon, title "Error".
    virtual void error(QWidget *parent, const QString &text) = 0;
    // OK (default) and Cancel, no icon, title "Aviso"; true only on OK.
    virtual bool confirm(QWidget *parent, const QString &text) = 0;
};

// A message as the boxes show it: a carriage return alone, or with a line
// feed, starts a new line.
QString displayedText(const QString &text);

// The message boxes in use; by default the real QMessageBox ones.
Dialogs &dialogs();
// Replaces the message boxes (nullptr restores the real ones). Not owned.
void setDialogs(Dialogs *replacement);
