/*
 * Test helpers that check rendered page images and printed PDFs. The raster helpers cut a region
 * given in twips out of a page image and surround it with a dark border. They then probe that crop
 * by decoding a barcode with ZXing, measuring dark runs along one row, or checking that the inside
 * is blank. The PDF helpers run the pdfinfo and pdftotext command-line tools as child processes
 * and parse their text output. Word boxes in points from pdftotext -bbox feed the word lookups,
 * the same-height matching and the check that a text landed inside a region.
 */
#include "PageImages.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <QPainter>
#include <QProcess>

#include <algorithm>
#include <QRegularExpression>

namespace {
// Border thickness in pixels added on each side of a cropped image.
constexpr int frameWidth = darkFrameWidth;

// Gray levels 0 to 127 count as dark, so the gray 40 frame is dark and a gray of 128 is light.
bool dark(QRgb pixel)
{
    return qGray(pixel) < 128;
}
} // namespace

QImage cropWithDarkFrame(const QImage &page, const QRectF &twips, double dpi)
{
    // Twips are 1/1440 inch, so at 300 dpi a box 1440 twips wide becomes 300 pixels; toAlignedRect
    // rounds outward to whole pixels.
    const double scale = dpi / 1440.0;
    const QRect box = QRectF(twips.left() * scale, twips.top() * scale, twips.width() * scale,
                             twips.height() * scale).toAlignedRect();
    QImage framed(box.width() + 2 * frameWidth, box.height() + 2 * frameWidth, QImage::Format_RGB32);
    framed.fill(QColor(40, 40, 40));
    QPainter painter(&framed);
    painter.drawImage(QPoint(frameWidth, frameWidth), page.copy(box));
    painter.end();
    return framed;
}

DecodedBarCode decodeBarCode(const QImage &image)
{
    // Eight-bit gray matches the single-byte Lum layout the view declares; bytesPerLine passes
    // Qt's padded row stride instead of assuming width bytes per row.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                          int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    // Only barcodes at their drawn orientation are found; an invalid result returns an empty
    // DecodedBarCode.
    hints.setTryRotate(false);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return {};
    return {QString::fromStdString(ZXing::ToString(result.format())), QString::fromStdString(result.text())};
}

QVector<int> darkRunsAcross(const QImage &image, int frame)
{
    QVector<int> runs;
    // Samples one row a quarter of the way down the inside; height 108 with frame 4 gives y = 4 +
    // 100/4 = 29.
    const int y = frame + (image.height() - 2 * frame) / 4;
    int run = 0;
    // Starting and stopping one pixel inside the frame keeps the dark border from opening or
    // closing a run.
    for (int x = frame + 1; x < image.width() - frame - 1; ++x) {
        if (dark(image.pixel(x, y))) {
            ++run;
        } else if (run > 0) {
            runs.append(run);
            run = 0;
        }
    }
    // Records a run that reaches the right end of the row.
    if (run > 0)
        runs.append(run);
    return runs;
}

bool allLight(const QImage &image, int frame)
{
    // Checks every pixel inside the frame; an image with no interior counts as all light.
    for (int y = frame; y < image.height() - frame; ++y)
        for (int x = frame; x < image.width() - frame; ++x)
            if (dark(image.pixel(x, y)))
                return false;
    return true;
}

int pdfPageCount(const QString &file)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {file});
    process.waitForFinished(60000);
    // A failed or nonzero exit returns 0, as does output without a Pages line.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return 0;
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QString pdfPageText(const QString &file, int page)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                                                QStringLiteral("-l"), QString::number(page), file,
                                                QStringLiteral("-")});
    process.waitForFinished(60000);
    // The exit status is not checked, so a failed run returns whatever was written to standard
    // output.
    return QString::fromUtf8(process.readAllStandardOutput());
}

namespace {

// Every word of a page with its box in points, in reading order.
QVector<std::pair<QString, QRectF>> pdfWords(const QString &file, int page)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                                QStringLiteral("-l"), QString::number(page), file,
                                                QStringLiteral("-")});
    process.waitForFinished(60000);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // Each match gives a word's top-left and bottom-right corners in points and its text.
    static const QRegularExpression pattern(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QVector<std::pair<QString, QRectF>> words;
    for (auto it = pattern.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                            QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

} // namespace

QVector<QRectF> pdfWordBoxes(const QString &file, int page, const QString &word)
{
    QVector<QRectF> boxes;
    // Boxes come in pdftotext's order; an absent word gives an empty vector.
    for (const auto &[text, box] : pdfWords(file, page))
        if (text == word)
            boxes.append(box);
    return boxes;
}

QRectF pdfWordBoxAtHeightOf(const QString &file, int page, const QString &word, const QRectF &points)
{
    // Returns the first box whose vertical centre lies strictly between the region's top and
    // bottom; a null QRectF means none.
    for (const QRectF &box : pdfWordBoxes(file, page, word))
        if (box.center().y() > points.top() && box.center().y() < points.bottom())
            return box;
    return {};
}

void expectTextKeepsItsBeginning(const QString &file, int page, const QRectF &cell, const QString &first,
                                 const QString &last)
{
    const QRectF primera = pdfWordBoxAtHeightOf(file, page, first, cell);
    const QRectF ultima = pdfWordBoxAtHeightOf(file, page, last, cell);
    // ASSERT returns from this void helper, so the later checks are skipped when either word is
    // missing.
    ASSERT_FALSE(primera.isNull());
    ASSERT_FALSE(ultima.isNull());
    // Allows half a point of slack at the cell's left edge.
    EXPECT_GE(primera.left(), cell.left() - 0.5) << "its beginning stands in the cell";
    // Whole in the cell, or started at its left edge and cut at its end.
    if (ultima.right() > cell.right() + 0.5)
        EXPECT_LT(primera.left(), cell.left() + 1.5);
    // The box height stands for type size; 4.5 leaves half a point of slack below 5.
    EXPECT_GE(primera.height(), 4.5) << "no smaller than 5 points";
}

QStringList pdfWordsNotInside(const QString &file, int page, const QString &text, const QRectF &points)
{
    QVector<std::pair<QString, QRectF>> printed = pdfWords(file, page);
    // Grows the region by one point on each side, so boxes touching its edge still count.
    const QRectF inside = points.adjusted(-1, -1, 1, 1);
    QStringList missing;
    // For example, the text "a a" with a single printed "a" inside reports the second "a" as
    // missing.
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        const auto found = std::find_if(printed.begin(), printed.end(), [&](const auto &w) {
            return w.first == word && inside.contains(w.second);
        });
        if (found == printed.end())
            missing << word;
        else
            printed.erase(found);  // each printed word stands for one word of the text
    }
    return missing;
}

QRectF pdfWordBox(const QString &file, int page, const QString &word)
{
    const QVector<QRectF> boxes = pdfWordBoxes(file, page, word);
    // Gives the first occurrence in reading order, or a null QRectF when the word is absent.
    return boxes.isEmpty() ? QRectF() : boxes.first();
}
