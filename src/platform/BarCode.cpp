// Bar codes of the printed documents, encoded by zint and drawn with QPainter.
#include "platform/BarCode.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <zint.h>

#include <algorithm>
#include <memory>

namespace {

// True only for a non-empty text with an even count of the ASCII digits 0 to 9: "1234" gives true,
// while "123", "12a4" and "" give false. The odd and mixed texts go to Code 128, so zint never has
// to pad an Interleaved 2 of 5 text.
bool evenDigits(const QString &data)
{
    if (data.isEmpty() || data.size() % 2 != 0)
        return false;
    for (const QChar c : data)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Lets the unique_ptr in encodeBarCode free the zint symbol on every return, the many early error
// returns included.
struct SymbolDeleter
{
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};

} // namespace

BarCodeKind barCodeKindFor(const QString &data)
{
    return evenDigits(data) ? BarCodeKind::Interleaved2of5 : BarCodeKind::Code128;
}

BarCodeSymbol encodeBarCode(const QString &data)
{
    BarCodeSymbol result;
    result.kind = barCodeKindFor(data);
    result.data = data;
    if (data.isEmpty()) {
        result.error = QStringLiteral("no hay datos para el código de barras");
        return result;
    }
    // Any character above 0xFF would be lost by toLatin1 below, so such a text is refused before
    // zint sees any bytes.
    for (const QChar c : data) {
        if (c.unicode() > 0xFF) {
            result.error = QStringLiteral("el texto \"%1\" tiene caracteres que el código de barras no admite").arg(data);
            return result;
        }
    }

    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        result.error = QStringLiteral("no hay memoria para el código de barras");
        return result;
    }
    symbol->symbology = result.kind == BarCodeKind::Interleaved2of5 ? BARCODE_C25INTER : BARCODE_CODE128;
    // DATA_MODE hands zint the Latin-1 bytes as they are, with no conversion on the way.
    symbol->input_mode = DATA_MODE;
    symbol->output_options = BARCODE_QUIET_ZONES;
    symbol->show_hrt = 0;
    symbol->option_2 = 0;  // Interleaved 2 of 5: no check digit
    const QByteArray bytes = data.toLatin1();
    const int encoded = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(bytes.constData()),
                                        int(bytes.size()));
    if (encoded >= ZINT_ERROR) {
        result.error = QStringLiteral("zint no pudo codificar \"%1\": %2").arg(data, QString::fromLatin1(symbol->errtxt));
        return result;
    }
    // Lays the encoded symbol out as rectangles, unrotated. A success without a vector is treated
    // as a failure too, because the loop below reads symbol->vector.
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector) {
        result.error = QStringLiteral("zint no pudo dibujar \"%1\": %2").arg(data, QString::fromLatin1(symbol->errtxt));
        return result;
    }

    // The vector output measures the whole symbol, zint's own quiet zones of
    // ten modules included; ours are a little wider.
    constexpr int zintQuietZone = 10;
    // The width we report: zint's symbol width plus our own twelve modules on each side. A symbol
    // 100 modules wide gives 124.
    const int modules = symbol->width + 2 * barCodeQuietZoneModules;
    // zint's vector width spans the symbol plus zint's ten quiet modules on each side. A vector
    // 240 units wide for a 100-module symbol gives 240 / 120 = 2 units per module.
    const double unitsPerModule = symbol->vector->width / (symbol->width + 2 * zintQuietZone);
    if (symbol->rows != 1 || unitsPerModule <= 0) {
        result.error = QStringLiteral("zint devolvió un símbolo inesperado para \"%1\"").arg(data);
        return result;
    }
    for (const zint_vector_rect *rect = symbol->vector->rectangles; rect; rect = rect->next) {
        BarCodeBar bar;
        // Converts zint units to modules, then moves the bar from zint's quiet zone to ours. With
        // 2 units per module, x = 20 gives 10 - 10 + 12 = 12, the first module after our left
        // quiet zone.
        bar.start = qRound(rect->x / unitsPerModule) - zintQuietZone + barCodeQuietZoneModules;
        bar.width = qRound(rect->width / unitsPerModule);
        result.bars.append(bar);
    }
    // zint's rectangle list is not taken to be in order. After this sort, first() and last() are
    // the outermost bars, and the quiet-zone check below relies on that.
    std::sort(result.bars.begin(), result.bars.end(),
              [](const BarCodeBar &a, const BarCodeBar &b) { return a.start < b.start; });
    // The quiet zones must be there: no bar may stand in them.
    if (result.bars.isEmpty() || result.bars.first().start < barCodeQuietZoneModules
        || result.bars.last().start + result.bars.last().width > modules - barCodeQuietZoneModules) {
        // The bars are cleared and modules stays 0, so valid() is false and a refused symbol
        // carries nothing that could be drawn.
        result.error = QStringLiteral("zint devolvió un símbolo sin zonas de silencio para \"%1\"").arg(data);
        result.bars.clear();
        return result;
    }
    result.modules = modules;
    return result;
}

// The narrow bar is the box width divided by the modules. A 30 mm box with 124 modules gives about
// 0.242 mm and fits; a 20 mm box gives about 0.161 mm, below 0.191, and is refused.
BarCodeFit fitBarCode(const BarCodeSymbol &symbol, double boxWidthMm)
{
    BarCodeFit fit;
    if (!symbol.valid()) {
        // A default symbol (modules 0, no error) still gets a reason, so the problem is never
        // empty when nothing fits.
        fit.problem = symbol.error.isEmpty() ? QStringLiteral("código de barras vacío") : symbol.error;
        return fit;
    }
    fit.narrowBarMm = boxWidthMm / symbol.modules;
    if (fit.narrowBarMm < minimumNarrowBarMm) {
        fit.problem = QStringLiteral("el código de barras \"%1\" no cabe en su recuadro de %2 mm: "
                                     "la barra angosta mediría %3 mm y debe medir al menos %4 mm")
                          .arg(symbol.data)
                          .arg(boxWidthMm, 0, 'f', 1)
                          .arg(fit.narrowBarMm, 0, 'f', 3)
                          .arg(minimumNarrowBarMm, 0, 'f', 3);
        return fit;
    }
    fit.fits = true;
    return fit;
}

BarCodeFit drawBarCode(QPainter &painter, const QRectF &box, const QString &data, double unitsPerMm)
{
    const BarCodeSymbol symbol = encodeBarCode(data);
    const BarCodeFit fit = fitBarCode(symbol, box.width() / unitsPerMm);
    if (!fit.fits)
        return fit;

    // One module in the painter's units. The bar starts and widths, counted in modules, are scaled
    // by it.
    const double module = box.width() / symbol.modules;

    // The digits under the bars: at most 9 pt and 30 % of the box's height;
    // in a low box up to 6 pt and 45 % of it, so that they stay legible; and
    // no wider than the bars.
    const double unitsPerPoint = unitsPerMm * 25.4 / 72.0;
    // For twips (56.6929 per mm), a point is 20 units. A box 400 units high gets min(180, 120) =
    // 120, which is not below 120, so it stays. A box 300 high gets 90, then min(120, 135) = 120.
    double textSize = qMin(9.0 * unitsPerPoint, box.height() * 0.3);
    if (textSize < 6.0 * unitsPerPoint)
        textSize = qMin(6.0 * unitsPerPoint, box.height() * 0.45);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(qMax(1, qRound(textSize)));
    // The text is measured against the bars alone, without either quiet zone, and is scaled down
    // in proportion when it is wider.
    const double barsWidth = module * (symbol.modules - 2 * barCodeQuietZoneModules);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(data);
    if (textWidth > barsWidth && textWidth > 0) {
        textSize = qMax(1.0, textSize * barsWidth / textWidth);
        font.setPixelSize(qMax(1, qRound(textSize)));
    }
    const double textHeight = QFontMetricsF(font).height();
    // The bars take the height left above the text. The height is held at 0 when the text is
    // taller than the box.
    const double barHeight = qMax(0.0, box.height() - textHeight);

    // save and restore keep the pen, brush, font and render hint set here from reaching the
    // caller's painter.
    painter.save();
    // Without antialiasing, bar edges are not blended into grey partial pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const BarCodeBar &bar : symbol.bars)
        painter.drawRect(QRectF(box.left() + bar.start * module, box.top(), bar.width * module, barHeight));
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(box.left(), box.top() + barHeight, box.width(), textHeight),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, data);
    painter.restore();
    return fit;
}
