#pragma once
// Reading printed pages back the way a reader would: bar codes cut from a
// page image and decoded by ZXing, bar widths measured in pixels, and the
// text and page count of a PDF file through poppler's pdftotext and pdfinfo.
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

// The part of a page image under a box given in twips from the paper's
// corner, with a dark frame of a few pixels painted around it, so that a
// decoder finds quiet zones only inside the box itself.
constexpr int darkFrameWidth = 6;  // pixels
QImage cropWithDarkFrame(const QImage &page, const QRectF &twips, double dpi);

struct DecodedBarCode
{
    QString format;   // "ITF", "Code128", ... ; empty when nothing was read
    QString text;
};
DecodedBarCode decodeBarCode(const QImage &image);

// Widths in pixels of the dark runs along the middle row of the image's
// upper half (the bars), from the first dark pixel after the frame to the
// last one before it.
QVector<int> darkRunsAcross(const QImage &image, int frame);

// True when no pixel of the image (frame excluded) is dark.
bool allLight(const QImage &image, int frame);

// pdfinfo's page count of a PDF file (0 when it is not a PDF poppler reads).
int pdfPageCount(const QString &file);
// The text of one page (1-based) by pdftotext -layout.
QString pdfPageText(const QString &file, int page);
// The box, in points from the paper's top-left corner, of the first word on
// a page (1-based) that equals word, by pdftotext -bbox; null when absent.
QRectF pdfWordBox(const QString &file, int page, const QString &word);
// The box of the first word on a page that equals word and whose middle
// stands at the height of the box points (its top and bottom); null when
// absent.
QRectF pdfWordBoxAtHeightOf(const QString &file, int page, const QString &word, const QRectF &points);
// Checks, on a page of a PDF file, that the one-line text whose first and
// last words are given, printed in the cell (points from the paper's
// top-left corner), keeps its beginning: its first word starts in the cell,
// at its left edge when the text is cut at the cell's end, in type no
// smaller than 5 points.
void expectTextKeepsItsBeginning(const QString &file, int page, const QRectF &cell, const QString &first,
                                 const QString &last);
// The boxes of every word on the page that equals word, in reading order.
QVector<QRectF> pdfWordBoxes(const QString &file, int page, const QString &word);
// The words of text (split at blanks) that the page does not print inside
// the box (points from the paper's top-left corner), each printed word
// standing for one word of the text; empty when the whole text stands in it.
QStringList pdfWordsNotInside(const QString &file, int page, const QString &text, const QRectF &points);
