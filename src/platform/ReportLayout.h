#pragma once
// The layout of a report as its layout file gives it (see platform/Report.h
// for the file's form): the sections and their controls at twip positions,
// read from JSON; the output formats and fonts the controls print with; and
// the pictures they show. The report engine (platform/Report.cpp) fills,
// lays out and paints what this reads.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QLineF>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVector>

// A value as a field with the given output format prints it (see
// platform/Report.h).
QString formatReportValue(const QVariant &value, const QString &format);
// The family a layout's font name prints in (Liberation Sans, Serif, Mono).
QString reportFontFamily(const QString &name);

namespace reportlayout {

enum class Kind { Label, Field, Line, Rectangle, Picture, BarCode };
enum class Summary { None, RunningSum, PageCount };
constexpr int sectionCount = 3;

struct Control
{
    Kind kind = Kind::Label;
    QString name;
    int section = 0;
    QRectF box;              // twips, in its section
    QLineF line;             // lines, in their section
    QFont font;
    int align = Qt::AlignLeft | Qt::AlignTop;
    bool wrap = true;
    QColor fore = Qt::black;
    QColor back;             // invalid: transparent
    bool border = false;
    double borderWidth = 15;
    QColor borderColor = Qt::black;
    QString caption;         // label caption; field design text
    QVariant value;          // field: value given by the program
    QString dataField;
    QString format;
    Summary summary = Summary::None;
    int sumIndex = -1;
    int sumDecimals = -1;    // running sum rounded to these decimals (half to even); -1 not rounded
    QString source;          // picture
    bool stretch = false;
    QString barData;
};

struct Layout
{
    double pageWidth = 11906, pageHeight = 16838;
    double marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
    double height[sectionCount] = {0, 0, 0};
    bool visible[sectionCount] = {true, true, true};
    QVector<Control> controls;
    QHash<QString, int> byName;
    int sums = 0;
};

// Reads a layout file's JSON into layout; false, and the reason in *error,
// on bad JSON, an unknown control type or a name used twice.
bool parseLayout(const QByteArray &json, Layout &layout, QString *error);

// A row's value as a number, as a running sum adds it: numbers as they are,
// texts read under the regional rules; false for a value without value or a
// text that is no number.
bool numberOf(const QVariant &value, double *number);

// The bytes of a picture control's source: one of the program's resources,
// or a file read only when it is a regular file of at most 32 MB. Empty
// when it cannot be read.
QByteArray pictureBytes(const QString &source);
// The problem a run reports for a picture that cannot be read.
QString unreadablePicture(const QString &source);

} // namespace reportlayout
