#pragma once
// Bar codes of the printed documents, encoded by zint and drawn with QPainter.
//
// Symbology: a text of an even number of digits (at least two) is encoded as
// Interleaved 2 of 5, any other non-empty text as Code 128. The data is never
// padded or changed (zint would pad an odd-length Interleaved 2 of 5 text with
// a leading zero, which is why odd texts go to Code 128). Interleaved 2 of 5
// has its wide bars and spaces three modules wide (3:1) and no check digit.
//
// Drawing: the symbol, with quiet zones of twelve modules on both sides (the
// ten that both symbologies ask for, and two more so that rounding bar edges
// to printer or scanner dots never eats into them), fills
// the width of its box; the narrow bar (one module) is as wide as the box
// allows, and never narrower than minimumNarrowBarMm. The data is printed in
// digits under the bars, inside the box. A box too narrow for that minimum
// gets no bar code at all (a symbol a scanner cannot read would be worse than
// none); the caller is told why.
#include <QRectF>
#include <QString>
#include <QVector>

class QPainter;

enum class BarCodeKind { Interleaved2of5, Code128 };

constexpr double minimumNarrowBarMm = 0.191;
constexpr int barCodeQuietZoneModules = 12;

// The symbology a text is encoded in.
BarCodeKind barCodeKindFor(const QString &data);

// One bar: where it starts and how wide it is, in modules from the left edge
// of the left quiet zone.
struct BarCodeBar
{
    int start = 0;
    int width = 0;
};

struct BarCodeSymbol
{
    BarCodeKind kind = BarCodeKind::Code128;
    QString data;
    int modules = 0;            // whole width in modules, both quiet zones included
    QVector<BarCodeBar> bars;   // left to right
    QString error;              // why it could not be encoded; empty when it was

    bool valid() const { return error.isEmpty() && modules > 0; }
};

// Encodes a text (see above for the symbology). An empty text, or one zint
// refuses, gives a symbol with an error.
BarCodeSymbol encodeBarCode(const QString &data);

// What a box gives a bar code.
struct BarCodeFit
{
    bool fits = false;
    double narrowBarMm = 0;   // the module width the box allows
    QString problem;          // why nothing is drawn (empty when it fits)
};

// Whether the symbol fits a box of the given width (in millimetres).
BarCodeFit fitBarCode(const BarCodeSymbol &symbol, double boxWidthMm);

// Draws the bar code of data inside box, which is given in the painter's
// logical units; unitsPerMm converts those units to millimetres on paper
// (56.6929 for twips). Black bars on the box's background (not filled), the
// digits in Liberation Sans under the bars. Returns the fit: when it does
// not fit, or the data cannot be encoded, nothing is drawn.
BarCodeFit drawBarCode(QPainter &painter, const QRectF &box, const QString &data, double unitsPerMm);
