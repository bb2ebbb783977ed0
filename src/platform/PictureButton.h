#pragma once
// A clickable picture: the picture is stretched to the widget's size, the
// widget shows its tool tip and emits clicked() on a left click released
// over it. A disabled picture button ignores clicks.
#include <QPixmap>
#include <QString>
#include <QWidget>

class QSvgRenderer;

class PictureButton : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString picture READ picture WRITE setPicture)
public:
    explicit PictureButton(QWidget *parent = nullptr);
    ~PictureButton() override;

    // A picture file or resource (":/pictures/save.svg"); SVG pictures are
    // drawn at the widget's size, others are scaled to it.
    QString picture() const;
    void setPicture(const QString &file);

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_file;
    QSvgRenderer *m_svg = nullptr;
    QPixmap m_pixmap;
    bool m_pressed = false;
};
