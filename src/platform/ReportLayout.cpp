// Reads a report's layout file: its sections and controls at twip positions,
// their formats and fonts.
#include "platform/ReportLayout.h"

#include "core/Conversions.h"
#include "core/TextFiles.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

// ---------------------------------------------------------------------------
// Formats and fonts

namespace {

// A number as a field without a format prints it.
QString plainNumber(double value)
{
    if (!std::isfinite(value))
        return numeroatexto(value).trimmed();
    QString text = QString::number(value, 'g', 15);
    if (text.contains(QLatin1Char('e')))
        return text;
    return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// A value as a field without a format prints it.
QString plainText(const QVariant &value)
{
    // An invalid QVariant and a null one both print as an empty text, before any conversion is
    // tried.
    if (!value.isValid() || value.isNull())
        return QString();
    double number = 0;
    // Only non-text values are tried as numbers, so a text such as "007" prints exactly as stored.
    // A bool goes through numberOf as 1 or 0 and prints as "1" or "0".
    if (value.typeId() != QMetaType::QString && reportlayout::numberOf(value, &number))
        return plainNumber(number);
    return value.toString();
}

// Any d, m or y in either case marks the format as a date format. So "dd/mm/yyyy" is a date
// format, and so is any other format that holds one of these letters.
bool isDateFormat(const QString &format)
{
    for (const QChar c : format) {
        const QChar l = c.toLower();
        if (l == QLatin1Char('d') || l == QLatin1Char('m') || l == QLatin1Char('y'))
            return true;
    }
    return false;
}

QString formatDate(const QDate &date, const QString &format)
{
    QString out;
    // Walks the format in runs of one letter, compared without case. Each run is replaced by one
    // date part. For day 5 and month 3, "dd/mm" gives "05/03" and "d/m" gives "5/3". Characters
    // that are not d, m or y are copied unchanged.
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i).toLower();
        qsizetype run = 1;
        // Letters of different case join the same run, so "dD" counts as a run of 2.
        while (i + run < format.size() && format.at(i + run).toLower() == c)
            ++run;
        // For the year, a run of 1 or 2 gives the last two digits, zero-padded (2024 gives "24").
        // A run of 3 or more gives the full year.
        if (c == QLatin1Char('d'))
            out += run >= 2 ? QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0')) : QString::number(date.day());
        else if (c == QLatin1Char('m'))
            out += run >= 2 ? QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) : QString::number(date.month());
        else if (c == QLatin1Char('y'))
            out += run >= 3 ? QString::number(date.year())
                            : QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0'));
        else
            out += format.mid(i, run);
        i += run;
    }
    return out;
}

QString formatNumber(double number, const QString &format)
{
    // Grouping is turned on only by a ',' in the integer part of the format, that is, before any
    // '.'.
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    const QString integerPart = point < 0 ? format : format.left(point);
    const bool grouped = integerPart.contains(QLatin1Char(','));
    QString text = formatearnumero(number, format);
    if (!grouped)
        return text;
    // Thousands separators in the integer digits.
    const QLocale locale;
    // Skips a leading minus sign so that the separators count only the digits after it.
    qsizetype begin = 0;
    if (text.startsWith(QLatin1Char('-')))
        begin = 1;
    qsizetype end = begin;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    // Separators go in from the right end of the leading digit run, three digits apart. Later
    // positions are filled first, so the earlier indexes stay valid. Trace for "-1234567.5": begin
    // is 1 and end is 8. A separator goes in at 5, then at 2, which gives "-1,234,567.5".
    for (qsizetype at = end - 3; at > begin; at -= 3)
        text.insert(at, locale.groupSeparator());
    return text;
}

} // namespace

QString formatReportValue(const QVariant &value, const QString &format)
{
    // An empty format, or a value that is invalid or null, prints as plain text.
    if (format.isEmpty() || !value.isValid() || value.isNull())
        return plainText(value);
    if (isDateFormat(format)) {
        QDate date;
        if (value.typeId() == QMetaType::QDate)
            date = value.toDate();
        else if (value.typeId() == QMetaType::QDateTime)
            date = value.toDateTime().date();
        else
            date = leerfecha(value.toString());
        // A value that gives no valid date under a date format falls back to its plain text; it is
        // not left empty.
        return date.isValid() ? formatDate(date, format) : plainText(value);
    }
    double number = 0;
    // A value that is not a number under a number format also prints as its plain text.
    if (!reportlayout::numberOf(value, &number))
        return plainText(value);
    return formatNumber(number, format);
}

QString reportFontFamily(const QString &name)
{
    // Matching ignores case and surrounding spaces. Times and Times New Roman map to the serif
    // family, Courier and Courier New to the mono family. Names starting with "liberation" are
    // kept as written. Every other name, including an empty one and "Arial", maps to Liberation
    // Sans.
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("times new roman") || n == QLatin1String("times"))
        return QStringLiteral("Liberation Serif");
    if (n == QLatin1String("courier") || n == QLatin1String("courier new"))
        return QStringLiteral("Liberation Mono");
    if (n.startsWith(QLatin1String("liberation")))
        return name.trimmed();
    return QStringLiteral("Liberation Sans");
}

// ---------------------------------------------------------------------------
// Layout files

namespace {

QColor colourOf(const QJsonValue &value, const QColor &fallback)
{
    // Only JSON strings are read as colours. Any other JSON type, or a string QColor cannot parse,
    // gives the fallback.
    if (!value.isString())
        return fallback;
    const QColor colour = QColor::fromString(value.toString());
    return colour.isValid() ? colour : fallback;
}

QFont fontOf(const QJsonObject &object, const QFont &fallback, const QString &fallbackName)
{
    QFont font = fallback;
    QString name = fallbackName;
    if (object.contains(QLatin1String("name")))
        name = object.value(QLatin1String("name")).toString();
    // The family is always set, even when the object has no name; in that case fallbackName is
    // mapped instead.
    font.setFamily(reportFontFamily(name));
    if (object.contains(QLatin1String("size")))
        font.setPixelSize(qMax(1, qRound(object.value(QLatin1String("size")).toDouble() * 20.0)));
    // Bold, italic and underline left out of the object keep the fallback font's settings.
    font.setBold(object.value(QLatin1String("bold")).toBool(font.bold()));
    font.setItalic(object.value(QLatin1String("italic")).toBool(font.italic()));
    font.setUnderline(object.value(QLatin1String("underline")).toBool(font.underline()));
    // "Arial Black" maps to Liberation Sans like any other name, so it is printed bold whatever
    // the bold key says.
    if (name.trimmed().compare(QLatin1String("Arial Black"), Qt::CaseInsensitive) == 0)
        font.setBold(true);
    return font;
}

} // namespace

namespace reportlayout {

bool numberOf(const QVariant &value, double *number)
{
    // Numeric types and bool convert directly. An invalid QVariant falls to the default branch
    // and, being null, gives false.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        *number = value.toDouble();
        return true;
    default:
        break;
    }
    if (value.isNull())
        return false;
    bool ok = false;
    *number = numeroregional(value.toString(), &ok);
    return ok;
}

// The layout is filled in place and is not cleared first. Controls already in it stay, their names
// count as taken and sums keeps counting. On a failure, the page values and the controls read
// before the bad one are left in the layout.
bool parseLayout(const QByteArray &json, Layout &layout, QString *error)
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Valid JSON whose top level is not an object, such as an array, is rejected as well.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("el diseño del reporte no es JSON válido: %1").arg(parseError.errorString()));
    const QJsonObject root = document.object();

    const QJsonObject page = root.value(QLatin1String("page")).toObject();
    // The defaults, 11906 by 16838 twips, are 210 by 297 mm.
    layout.pageWidth = page.value(QLatin1String("width")).toDouble(11906);
    layout.pageHeight = page.value(QLatin1String("height")).toDouble(16838);
    layout.marginLeft = page.value(QLatin1String("left")).toDouble(0);
    layout.marginRight = page.value(QLatin1String("right")).toDouble(0);
    layout.marginTop = page.value(QLatin1String("top")).toDouble(0);
    layout.marginBottom = page.value(QLatin1String("bottom")).toDouble(0);
    // Only the vertical margins are checked against the page; the left and right margins are not
    // checked here.
    if (layout.pageWidth <= 0 || layout.pageHeight <= 0
        || layout.marginTop + layout.marginBottom >= layout.pageHeight)
        return fail(QStringLiteral("el diseño del reporte tiene una página sin lugar"));

    const QJsonObject defaultFont = root.value(QLatin1String("font")).toObject();
    const QString defaultFontName = defaultFont.value(QLatin1String("name")).toString(QStringLiteral("Arial"));
    // The base font is 200 twips, that is 10 points. It can be changed by the document's root
    // "font" object, whose name defaults to Arial.
    QFont baseFont;
    baseFont.setHintingPreference(QFont::PreferNoHinting);
    baseFont.setPixelSize(200);
    baseFont = fontOf(defaultFont, baseFont, defaultFontName);

    static const char *const sectionKeys[sectionCount] = {"pageHeader", "detail", "pageFooter"};
    // Section 0 is the page header, 1 the detail and 2 the page footer. A section missing from the
    // JSON gets height 0, stays visible and has no controls.
    for (int s = 0; s < sectionCount; ++s) {
        const QJsonObject section = root.value(QLatin1String(sectionKeys[s])).toObject();
        layout.height[s] = qMax(0.0, section.value(QLatin1String("height")).toDouble(0));
        layout.visible[s] = section.value(QLatin1String("visible")).toBool(true);
        const QJsonArray controls = section.value(QLatin1String("controls")).toArray();
        for (const QJsonValue &item : controls) {
            const QJsonObject o = item.toObject();
            Control c;
            c.section = s;
            c.name = o.value(QLatin1String("name")).toString();
            // byName is shared by all three sections, so a name must be unique across the whole
            // report, not just within its section.
            if (c.name.isEmpty())
                return fail(QStringLiteral("un control del reporte no tiene nombre"));
            if (layout.byName.contains(c.name))
                return fail(QStringLiteral("el nombre de control %1 está dos veces en el reporte").arg(c.name));
            const QString type = o.value(QLatin1String("type")).toString();
            if (type == QLatin1String("label"))
                c.kind = Kind::Label;
            else if (type == QLatin1String("field"))
                c.kind = Kind::Field;
            else if (type == QLatin1String("line"))
                c.kind = Kind::Line;
            else if (type == QLatin1String("rectangle"))
                c.kind = Kind::Rectangle;
            else if (type == QLatin1String("picture"))
                c.kind = Kind::Picture;
            else if (type == QLatin1String("barcode"))
                c.kind = Kind::BarCode;
            else
                return fail(QStringLiteral("el control %1 es de un tipo desconocido: \"%2\"").arg(c.name, type));

            // Both the box and the line are read for every kind of control; keys that are missing
            // read as 0.
            c.box = QRectF(o.value(QLatin1String("left")).toDouble(), o.value(QLatin1String("top")).toDouble(),
                           o.value(QLatin1String("width")).toDouble(), o.value(QLatin1String("height")).toDouble());
            c.line = QLineF(o.value(QLatin1String("x1")).toDouble(), o.value(QLatin1String("y1")).toDouble(),
                            o.value(QLatin1String("x2")).toDouble(), o.value(QLatin1String("y2")).toDouble());
            // A control font without a name gets the document's default name, so its family
            // matches the base font.
            c.font = fontOf(o.value(QLatin1String("font")).toObject(), baseFont,
                            o.value(QLatin1String("font")).toObject().contains(QLatin1String("name"))
                                ? QString() : defaultFontName);
            const QString align = o.value(QLatin1String("align")).toString(QStringLiteral("left"));
            const QString valign = o.value(QLatin1String("valign")).toString(QStringLiteral("top"));
            // Unknown or missing alignments fall back to left and top.
            c.align = (align == QLatin1String("center") ? Qt::AlignHCenter
                       : align == QLatin1String("right") ? Qt::AlignRight : Qt::AlignLeft)
                | (valign == QLatin1String("middle") ? Qt::AlignVCenter
                   : valign == QLatin1String("bottom") ? Qt::AlignBottom : Qt::AlignTop);
            c.wrap = o.value(QLatin1String("wrap")).toBool(true);
            c.fore = colourOf(o.value(QLatin1String("foreColor")), Qt::black);
            c.back = colourOf(o.value(QLatin1String("backColor")), QColor());
            // A border is on by default only for rectangles. The default width of 15 twips is one
            // pixel at 96 dpi.
            c.border = o.value(QLatin1String("border")).toBool(c.kind == Kind::Rectangle);
            c.borderWidth = o.value(QLatin1String("borderWidth")).toDouble(15);
            c.borderColor = colourOf(o.value(QLatin1String("borderColor")), Qt::black);
            // Line controls take their width and colour from "lineWidth" and "color", which
            // replace the border values read just above.
            if (c.kind == Kind::Line) {
                c.borderWidth = o.value(QLatin1String("lineWidth")).toDouble(15);
                c.borderColor = colourOf(o.value(QLatin1String("color")), Qt::black);
            }
            // Fields read their design text from "text"; every other kind reads "caption".
            c.caption = o.value(c.kind == Kind::Field ? QLatin1String("text") : QLatin1String("caption")).toString();
            c.dataField = o.value(QLatin1String("dataField")).toString();
            c.format = o.value(QLatin1String("format")).toString();
            const QString summary = o.value(QLatin1String("summary")).toString();
            if (summary == QLatin1String("runningSum")) {
                c.summary = Summary::RunningSum;
                // Running sums are numbered 0, 1, 2 and so on, in file order, across all sections.
                // Afterwards, sums holds how many there are.
                c.sumIndex = layout.sums++;
                c.sumDecimals = o.value(QLatin1String("decimals")).toInt(-1);
                if (c.dataField.isEmpty())
                    return fail(QStringLiteral("la suma %1 no dice qué columna suma").arg(c.name));
            } else if (summary == QLatin1String("pageCount")) {
                c.summary = Summary::PageCount;
            } else if (!summary.isEmpty()) {
                return fail(QStringLiteral("el campo %1 tiene un resumen desconocido: \"%2\"").arg(c.name, summary));
            }
            c.source = o.value(QLatin1String("source")).toString();
            c.stretch = o.value(QLatin1String("sizeMode")).toString() == QLatin1String("stretch");
            c.barData = o.value(QLatin1String("data")).toString();
            // The index stored is the position the control takes in controls, so the insert must
            // come before the append.
            layout.byName.insert(c.name, int(layout.controls.size()));
            layout.controls.append(c);
        }
    }
    return true;
}

QByteArray pictureBytes(const QString &source)
{
    // A source starting with ':' is a Qt resource path and is read through QFile, with no size
    // limit.
    if (source.startsWith(QLatin1Char(':'))) {
        QFile resource(source);
        return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
    }
    const FileBytes file = readRegularFile(source, 32 * 1024 * 1024);
    // A file that is larger than the limit, not a regular file, or not read completely gives empty
    // bytes, never a partial picture.
    return file.status == TextFileContents::Ok && file.complete ? file.bytes : QByteArray();
}

QString unreadablePicture(const QString &source)
{
    return QStringLiteral("no se puede leer la imagen %1").arg(source);
}

} // namespace reportlayout
