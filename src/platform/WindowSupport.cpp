// Small pieces that the register windows share.
#include "platform/WindowSupport.h"

#include "core/RegisterDatabase.h"

#include "core/TextFiles.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QVariant>
#include <QScreen>
#include <QWidget>

void EnterMovesOn::install(std::initializer_list<QWidget *> controls)
{
    for (QWidget *control : controls)
        control->installEventFilter(this);
}

bool EnterMovesOn::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            QCoreApplication::postEvent(watched, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
    }
    return QObject::eventFilter(watched, event);
}

void centreOnScreen(QWidget *window)
{
    if (const QScreen *screen = window->screen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

void reportDatabaseError(QWidget *parent, const QString &operation, const QString &detail,
                         const QString &databaseFile)
{
    // The damage of a file is told once by whichever box comes first; later
    // boxes of the same file still say what could not be done and why.
    takeDamagedRegisterNotice(databaseFile);
    QString text = QStringLiteral("No se pudo %1.\n%2").arg(operation, detail);
    // The file as messages quote it (a very long path shows its start and end).
    const QString file = quotedPath(databaseFile);
    if (!detail.contains(file))
        text += QStringLiteral("\nArchivo: %1").arg(file);
    dialogs().error(parent, text);
}

namespace {
const char *const openedFromProperty = "quelmarinOpenedFrom";
}

void setOpenedFrom(QWidget *window, QObject *opener)
{
    window->setProperty(openedFromProperty, QVariant::fromValue(QPointer<QObject>(opener)));
}

bool wasOpenedFrom(const QWidget *window, const QObject *opener)
{
    const QVariant value = window->property(openedFromProperty);
    return opener && value.canConvert<QPointer<QObject>>() && value.value<QPointer<QObject>>() == opener;
}
