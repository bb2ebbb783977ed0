// A clickable picture, stretched to the widget, clicked by a left click
// released over it.
#include "platform/PictureButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

PictureButton::PictureButton(QWidget *parent) : QWidget(parent)
{
    // The widget never takes keyboard focus, so only the mouse can click it and a click leaves the
    // focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

PictureButton::~PictureButton() = default;

QString PictureButton::picture() const
{
    return m_file;
}

void PictureButton::setPicture(const QString &file)
{
    m_file = file;
    // The old renderer is a child of this widget, so it is deleted here; otherwise each new
    // picture would leave one behind until the widget goes.
    delete m_svg;
    m_svg = nullptr;
    m_pixmap = QPixmap();
    // The extension chooses the kind in any case (".SVG" too); any other non-empty name is loaded
    // as a pixmap, and an empty name leaves nothing to draw.
    if (file.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        m_svg = new QSvgRenderer(file, this);
        m_svg->setAspectRatioMode(Qt::IgnoreAspectRatio);
    } else if (!file.isEmpty()) {
        m_pixmap.load(file);
    }
    update();
}

QSize PictureButton::sizeHint() const
{
    return QSize(64, 64);
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // An SVG that failed to load is not valid; its pixmap is null as well, so the widget stays
    // blank.
    if (m_svg && m_svg->isValid())
        m_svg->render(&painter, QRectF(rect()));
    else if (!m_pixmap.isNull())
        painter.drawPixmap(rect(), m_pixmap);
}

void PictureButton::mousePressEvent(QMouseEvent *event)
{
    // A later press of another button clears the flag, so that release is no click.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void PictureButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Pressing, dragging out and releasing outside the widget cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint()) && isEnabled();
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}
