#pragma once
// Small pieces that the register windows share.
#include <QObject>
#include <QString>

#include <initializer_list>

class QWidget;

// Enter moves on: installed on a control, a press of Enter or Return sends a
// Tab to the control after the key, which the control still receives as
// usual, so the focus goes to the next control in tab order.
class EnterMovesOn : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void install(std::initializer_list<QWidget *> controls);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Puts a window in the middle of its screen's free area.
void centreOnScreen(QWidget *window);

// One error box for a failed database operation: "No se pudo <operation>.",
// the engine's detail, and the database file (quoted) when the detail does
// not name it already.
void reportDatabaseError(QWidget *parent, const QString &operation, const QString &detail,
                         const QString &databaseFile);

// A window that stands on its own (no parent, so the window manager keeps it
// beside the others, not above them) but was opened from another: the
// opener learns that the focus went to a window of its own.
void setOpenedFrom(QWidget *window, QObject *opener);
// The window that shows on the screen as `window` was opened from opener.
bool wasOpenedFrom(const QWidget *window, const QObject *opener);
