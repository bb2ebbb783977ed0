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
