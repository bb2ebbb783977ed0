#pragma once
// Message boxes for tests: records every box shown and answers confirmations
// from a script. Installs itself while alive.
#include "platform/Dialogs.h"

#include <QList>
#include <QString>

#include <ostream>

struct ShownBox
{
    enum Kind { Information, Error, Confirm };
    Kind kind;
    QString text;
    bool operator==(const ShownBox &other) const { return kind == other.kind && text == other.text; }
};

// How a failed test names a box.
inline void PrintTo(const ShownBox &box, std::ostream *os)
{
    static const char *const kinds[] = {"information", "error", "confirm"};
    *os << kinds[box.kind] << " \"" << box.text.toStdString() << '"';
}

class ScriptedDialogs final : public Dialogs
{
public:
    ScriptedDialogs() { setDialogs(this); }
    ~ScriptedDialogs() override { setDialogs(nullptr); }

    void information(QWidget *, const QString &text) override { shown.append({ShownBox::Information, text}); }
    void error(QWidget *, const QString &text) override { shown.append({ShownBox::Error, text}); }
    bool confirm(QWidget *, const QString &text) override
    {
        shown.append({ShownBox::Confirm, text});
        return answers.isEmpty() ? false : answers.takeFirst();
    }

    QList<ShownBox> shown;
    QList<bool> answers;  // answers to the next confirmations; none left means Cancel
};
