// The bar-code layer: symbology by data, zint's symbol (3:1 Interleaved
// 2 of 5, quiet zones, no padding), the minimum narrow bar, and symbols drawn
// at 300 dpi read back by ZXing.
#include "platform/BarCode.h"
#include "support/PageImages.h"
#include "support/TestHelpers.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Forty digits, an even count of ASCII digits, so barCodeKindFor gives Interleaved 2 of 5; code52
// and code12 below are even too, at 52 and 12 digits.
const QString code40 = QStringLiteral("0000320001234530712345678012024000123456");
const QString code52 = QStringLiteral("3071234567801202400001234500000678900000246800001357");
const QString code12 = QStringLiteral("001200050007");

TEST(BarCodeKind, EvenDigitsGoToInterleavedEverythingElseToCode128)
{
    struct Case { QString data; BarCodeKind kind; };
    // The cases fix the rule: a non-empty run of ASCII digits of even length is Interleaved 2 of
    // 5, while an odd length, a space, a letter, full-width digits or the empty string all go to
    // Code 128.
    const Case cases[] = {
        {code40, BarCodeKind::Interleaved2of5},
        {code52, BarCodeKind::Interleaved2of5},
        {code12, BarCodeKind::Interleaved2of5},
        {QStringLiteral("12"), BarCodeKind::Interleaved2of5},
        {QStringLiteral("1"), BarCodeKind::Code128},
        {QStringLiteral("12345678901"), BarCodeKind::Code128},
        {QStringLiteral("12 34"), BarCodeKind::Code128},
        {QStringLiteral("1234A6"), BarCodeKind::Code128},
        {QStringLiteral(" 123456"), BarCodeKind::Code128},
        {QString::fromUtf8("１２"), BarCodeKind::Code128},  // full-width digits are not digits here
        {QString(), BarCodeKind::Code128},
    };
    for (const Case &c : cases)
        EXPECT_EQ(barCodeKindFor(c.data), c.kind) << qPrintable(c.data);
}

TEST(BarCodeSymbol, InterleavedHasThreeToOneBarsQuietZonesAndNoCheckDigit)
{
    // For code12 the expected counts work out as 4 + 9 * 12 + 5 = 117 modules plus both quiet
    // zones, 5 * 6 + 4 = 34 bars, and 13 of them wide.
    for (const QString &data : {code40, code52, code12}) {
        SCOPED_TRACE(qPrintable(data));
        const BarCodeSymbol symbol = encodeBarCode(data);
        ASSERT_TRUE(symbol.valid()) << qPrintable(symbol.error);
        // start (4 narrow) + 9 modules a digit + stop (3 + 1 + 1) + two quiet zones
        EXPECT_EQ(symbol.modules, 4 + 9 * data.size() + 5 + 2 * barCodeQuietZoneModules);
        // five bars a pair of digits (the first digit of the pair), two in the
        // start and two in the stop pattern
        EXPECT_EQ(symbol.bars.size(), 5 * data.size() / 2 + 4);
        int wide = 0;
        for (const BarCodeBar &bar : symbol.bars) {
            EXPECT_TRUE(bar.width == 1 || bar.width == 3) << bar.width;
            // The comparison adds as 0 or 1, so wide counts the bars three modules wide.
            wide += bar.width == 3;
        }
        EXPECT_EQ(wide, data.size() + 1);  // one wide bar a digit, and the stop's
        // The first bar starts right after the left quiet zone and the last ends right before the
        // right one, so nothing pads the symbol between them.
        EXPECT_EQ(symbol.bars.first().start, barCodeQuietZoneModules);
        EXPECT_EQ(symbol.bars.last().start + symbol.bars.last().width, symbol.modules - barCodeQuietZoneModules);
        // spaces too are 1 or 3 modules
        for (int i = 1; i < symbol.bars.size(); ++i) {
            // The gap from the end of one bar to the start of the next, in modules, which must
            // also be narrow or wide.
            const int space = symbol.bars[i].start - symbol.bars[i - 1].start - symbol.bars[i - 1].width;
            EXPECT_TRUE(space == 1 || space == 3) << space;
        }
    }
}

TEST(BarCodeSymbol, OddAndOtherTextsAreCode128WithQuietZones)
{
    // An odd digit count, eleven digits, and letters with a hyphen; for Code 128 only the kind and
    // the quiet zones are checked, not the bar widths.
    for (const QString &data : {QStringLiteral("123"), QStringLiteral("12345678901"), QStringLiteral("AB-12")}) {
        const BarCodeSymbol symbol = encodeBarCode(data);
        ASSERT_TRUE(symbol.valid()) << qPrintable(symbol.error);
        EXPECT_EQ(symbol.kind, BarCodeKind::Code128);
        EXPECT_EQ(symbol.bars.first().start, barCodeQuietZoneModules);
        EXPECT_EQ(symbol.bars.last().start + symbol.bars.last().width, symbol.modules - barCodeQuietZoneModules);
    }
}

TEST(BarCodeSymbol, EmptyAndUnencodableTextsAreErrors)
{
    EXPECT_FALSE(encodeBarCode(QString()).valid());
    // One character that cannot be encoded is enough to make the whole symbol invalid.
    EXPECT_FALSE(encodeBarCode(QString::fromUtf8("Ω1")).valid());
}

TEST(BarCodeFit, NarrowBarIsWhatTheBoxAllowsAndNeverBelowTheMinimum)
{
    const BarCodeSymbol symbol = encodeBarCode(code52);
    // The narrowest box that fits: every module, quiet zones included, at the minimum narrow bar.
    const double minimumWidth = symbol.modules * minimumNarrowBarMm;
    const BarCodeFit wide = fitBarCode(symbol, 105.0);
    EXPECT_TRUE(wide.fits);
    // In a box wide enough the narrow bar is the box width shared evenly over all modules, so the
    // bars fill the box and do not stop at the minimum.
    EXPECT_DOUBLE_EQ(wide.narrowBarMm, 105.0 / symbol.modules);
    EXPECT_TRUE(fitBarCode(symbol, minimumWidth + 0.001).fits);
    // A box 0.01 mm short of the minimum does not fit, and the fit names its problem.
    const BarCodeFit narrow = fitBarCode(symbol, minimumWidth - 0.01);
    EXPECT_FALSE(narrow.fits);
    EXPECT_FALSE(narrow.problem.isEmpty());
}

// Draws data into a box of the given size (twips) on a 300 dpi image with a
// margin around it, and gives the box's crop with a dark frame.
QImage drawnAt300Dpi(const QString &data, const QSizeF &twips, BarCodeFit *fit)
{
    const double dpi = 300;
    // The box sits 720 twips in from the top left, leaving half an inch of white on every side.
    const QRectF box(720, 720, twips.width(), twips.height());
    // Pixels are twips times 300 / 1440; a box 8646 twips wide gives ceil((8646 + 1440) * 300 /
    // 1440) = ceil(2101.25) = 2102 pixels.
    QImage page(qCeil((twips.width() + 1440) * dpi / 1440), qCeil((twips.height() + 1440) * dpi / 1440),
                QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    // After this scale the painter works in twips, the unit of the box.
    painter.scale(dpi / 1440, dpi / 1440);
    *fit = drawBarCode(painter, box, data, 1440 / 25.4);
    painter.end();
    return cropWithDarkFrame(page, box, dpi);
}

TEST(BarCodeDrawing, EveryCodeReadsBackExactlyInItsSymbology)
{
    struct Case { QString data; QSizeF box; QString format; };
    const Case cases[] = {
        {code40, {8646, 993}, QStringLiteral("ITF")},
        {code40, {7654, 850}, QStringLiteral("ITF")},
        {code52, {5952, 992}, QStringLiteral("ITF")},
        {code12, {3543, 283}, QStringLiteral("ITF")},
        {QStringLiteral("12345678901"), {5000, 800}, QStringLiteral("Code128")},
        {QStringLiteral("123"), {3000, 600}, QStringLiteral("Code128")},
        {QStringLiteral("Boleta 07-2024"), {6000, 800}, QStringLiteral("Code128")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.data));
        BarCodeFit fit;
        const QImage crop = drawnAt300Dpi(c.data, c.box, &fit);
        ASSERT_TRUE(fit.fits) << qPrintable(fit.problem);
        EXPECT_GE(fit.narrowBarMm, minimumNarrowBarMm);
        const DecodedBarCode read = decodeBarCode(crop);
        EXPECT_EQ(read.format, c.format);
        EXPECT_EQ(read.text, c.data);
    }
}

TEST(BarCodeDrawing, MeasuredWideBarsAreThreeNarrowOnesAndNarrowIsTheModule)
{
    for (const QSizeF box : {QSizeF(8646, 993), QSizeF(5952, 992)}) {
        BarCodeFit fit;
        // Each box gets its own code: 8646 twips goes with code40, 5952 with code52.
        const QImage crop = drawnAt300Dpi(box.width() > 8000 ? code40 : code52, box, &fit);
        ASSERT_TRUE(fit.fits);
        const QVector<int> runs = darkRunsAcross(crop, darkFrameWidth);
        ASSERT_GT(runs.size(), 20);
        const int shortest = *std::min_element(runs.begin(), runs.end());
        const int longest = *std::max_element(runs.begin(), runs.end());
        // Runs are told apart by the midpoint of the shortest and longest, which holds only while
        // just two widths appear.
        const double split = (shortest + longest) / 2.0;
        double narrowSum = 0, wideSum = 0;
        int narrowCount = 0, wideCount = 0;
        for (const int run : runs) {
            if (run < split) {
                narrowSum += run;
                ++narrowCount;
            } else {
                wideSum += run;
                ++wideCount;
            }
        }
        const double narrowPx = narrowSum / narrowCount;
        const double widePx = wideSum / wideCount;
        // The module the fit chose, in pixels at 300 dpi, for comparison with the measured narrow
        // runs.
        const double modulePx = fit.narrowBarMm / 25.4 * 300;
        EXPECT_NEAR(narrowPx, modulePx, 0.5);
        EXPECT_NEAR(widePx / narrowPx, 3.0, 0.3);
        EXPECT_GE(narrowPx * 25.4 / 300, minimumNarrowBarMm * 0.9);  // pixel rounding aside
    }
}

TEST(BarCodeDrawing, BoxTooNarrowDrawsNothingAndSaysWhy)
{
    BarCodeFit fit;
    // 3000 twips is about 52.9 mm, too little for code52's modules at the minimum narrow bar.
    const QImage crop = drawnAt300Dpi(code52, {3000, 900}, &fit);
    EXPECT_FALSE(fit.fits);
    EXPECT_TRUE(fit.problem.contains(QStringLiteral("0.191"))) << qPrintable(fit.problem);
    // Only the frame is dark: a code that does not fit leaves its box blank.
    EXPECT_TRUE(allLight(crop, darkFrameWidth));
}

} // namespace
