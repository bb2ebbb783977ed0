#pragma once
// The windows' tests look at a window and drive it as the user does, by the
// names its controls have: boxes, captions, picture buttons, command buttons
// and the grid.
#include "platform/PictureButton.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTableView>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

class WindowProbe
{
public:
    explicit WindowProbe(const QWidget *window = nullptr) : m_window(window) {}
    void setWindow(const QWidget *window) { m_window = window; }

    // The window's child of that name and type; a failure of the test when
    // there is none.
    template <typename T>
    T *child(const char *name) const
    {
        T *found = m_window ? m_window->findChild<T *>(QLatin1String(name)) : nullptr;
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QLineEdit *box(const char *name) const { return child<QLineEdit>(name); }
    QString text(const char *name) const
    {
        const QLineEdit *edit = box(name);
        return edit ? edit->text() : QString();
    }
    QString caption(const char *name) const
    {
        const QLabel *label = child<QLabel>(name);
        return label ? label->text() : QString();
    }
    PictureButton *picture(const char *name) const { return child<PictureButton>(name); }
    void click(const char *name) const { QTest::mouseClick(picture(name), Qt::LeftButton); }
    void clickButton(const char *name) const { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }

    QTableView *grid() const { return child<QTableView>("DBGrid1"); }
    // The texts of one column of the grid, top to bottom.
    QStringList gridColumn(int column) const
    {
        QStringList texts;
        const QAbstractItemModel *model = grid()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, column).data().toString();
        return texts;
    }
    // A click in the middle of a grid cell, which must be in view.
    void clickCell(int row, int column) const
    {
        QTableView *view = grid();
        const QRect cell = view->visualRect(view->model()->index(row, column));
        ASSERT_TRUE(cell.isValid()) << "row " << row << " not visible";
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }

private:
    const QWidget *m_window;
};
