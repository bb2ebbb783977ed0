// The navigation bar of a data source: first, previous, caption, next and
// last.
#include "platform/DataControl.h"

#include "core/DataSource.h"
#include "platform/Resources.h"

#include <QLabel>
#include <QToolButton>

// Builds the four arrow buttons and the sunken caption, and connects each button to its move.
// Their positions are set only in resizeEvent.
DataControl::DataControl(QWidget *parent) : QWidget(parent)
{
    loadProgramResources();
    m_first = makeButton(QStringLiteral("first"), QStringLiteral(":/pictures/first.svg"));
    m_previous = makeButton(QStringLiteral("previous"), QStringLiteral(":/pictures/previous.svg"));
    m_next = makeButton(QStringLiteral("next"), QStringLiteral(":/pictures/next.svg"));
    m_last = makeButton(QStringLiteral("last"), QStringLiteral(":/pictures/last.svg"));
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("caption"));
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_caption->setIndent(4);
    m_caption->setAutoFillBackground(true);
    m_caption->setFrameShape(QFrame::Panel);
    m_caption->setFrameShadow(QFrame::Sunken);
    connect(m_first, &QToolButton::clicked, this, &DataControl::first);
    connect(m_previous, &QToolButton::clicked, this, &DataControl::previous);
    connect(m_next, &QToolButton::clicked, this, &DataControl::next);
    connect(m_last, &QToolButton::clicked, this, &DataControl::last);
}

QToolButton *DataControl::makeButton(const QString &name, const QString &picture)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    // With NoFocus, clicking an arrow does not take the keyboard focus away from the form's
    // fields.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(QIcon(picture));
    return button;
}

QString DataControl::caption() const
{
    return m_caption->text();
}

void DataControl::setCaption(const QString &caption)
{
    m_caption->setText(caption);
}

// The source is not deleted here. While it is null, every button does nothing.
void DataControl::setDataSource(DataSource *source)
{
    m_source = source;
}

DataSource *DataControl::dataSource() const
{
    return m_source;
}

void DataControl::first()
{
    if (m_source && m_source->recordCount() > 0)
        m_source->moveFirst();
}

// Moves back only when there are records and the current position is not the first one (0).
void DataControl::previous()
{
    if (m_source && m_source->recordCount() > 0 && m_source->position() > 0)
        m_source->movePrevious();
}

void DataControl::next()
{
    // Position -1, meaning no current record, moves nowhere; so does the last record. With 5
    // records, only positions 0 to 3 move on.
    if (m_source && m_source->position() >= 0 && m_source->position() < m_source->recordCount() - 1)
        m_source->moveNext();
}

void DataControl::last()
{
    if (m_source && m_source->recordCount() > 0)
        m_source->moveLast();
}

void DataControl::resizeEvent(QResizeEvent *)
{
    // Arrows at both ends, square to the bar's height less a little; the
    // caption fills the middle.
    const int h = height();
    // The arrows are three quarters of the height wide, and never narrower than 12. Height 24 and
    // width 200 give w = 18: arrows at 0, 18, 164 and 182, and a caption from 36 that is 128 wide.
    // The caption's width is held at 0 when the bar is narrower than four arrows.
    const int w = qMax(12, h * 3 / 4);
    m_first->setGeometry(0, 0, w, h);
    m_previous->setGeometry(w, 0, w, h);
    m_next->setGeometry(width() - 2 * w, 0, w, h);
    m_last->setGeometry(width() - w, 0, w, h);
    m_caption->setGeometry(2 * w, 0, qMax(0, width() - 4 * w), h);
}
