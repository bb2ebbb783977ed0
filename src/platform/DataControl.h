#pragma once
// The navigation bar of a data source: first, previous, caption, next and
// last. The arrows move the data source's current record and nothing else;
// moving stops at the first and at the last record.
#include <QPointer>
#include <QString>
#include <QWidget>

class DataSource;
class QLabel;
class QToolButton;

class DataControl : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    explicit DataControl(QWidget *parent = nullptr);

    QString caption() const;
    void setCaption(const QString &caption);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const;

public slots:
    void first();
    void previous();
    void next();
    void last();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QToolButton *makeButton(const QString &name, const QString &picture);

    QPointer<DataSource> m_source;
    QToolButton *m_first;
    QToolButton *m_previous;
    QToolButton *m_next;
    QToolButton *m_last;
    QLabel *m_caption;
};
