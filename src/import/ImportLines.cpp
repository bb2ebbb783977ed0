// The lines of "importar.txt" cut into fields and read as an employee's
// columns, with no window and no database.
#include "import/ImportLines.h"

#include "core/Conversions.h"

#include <QLocale>

// Each of CR, LF and CRLF ends one line: "a\r\nb\n" gives "a" and "b" with no empty line after the
// last break, "a\n\nb" gives "a", "", "b", and an empty text gives no lines.
QStringList lineasDeTexto(const QString &texto)
{
    QStringList lineas;
    qsizetype inicio = 0;
    const qsizetype largo = texto.size();
    while (inicio < largo) {
        qsizetype fin = inicio;
        while (fin < largo && texto.at(fin) != QLatin1Char('\r') && texto.at(fin) != QLatin1Char('\n'))
            ++fin;
        lineas.append(texto.mid(inicio, fin - inicio));
        // A CR directly followed by LF is stepped over as a single break; a lone CR still ends a
        // line, so "\r\r" gives two empty lines.
        if (fin < largo && texto.at(fin) == QLatin1Char('\r') && fin + 1 < largo
            && texto.at(fin + 1) == QLatin1Char('\n'))
            ++fin;
        inicio = fin + 1;
    }
    return lineas;
}

ArchivoImportacion leerArchivoImportacion(const QString &ruta)
{
    const FileBytes contenido = readRegularFile(ruta, bytesMaximosDeImportacion);
    ArchivoImportacion archivo;
    archivo.status = contenido.status;
    if (contenido.status != TextFileContents::Ok)
        return archivo;
    // A read that stopped at bytesMaximosDeImportacion is refused whole, not imported in part.
    if (!contenido.complete) {
        archivo.limite = ArchivoImportacion::DemasiadosBytes;
        return archivo;
    }
    const Utf16Text utf16 = decodeUtf16WithMark(contenido.bytes);
    if (utf16.status == Utf16Text::Invalid) {
        archivo.utf16Invalido = true;
        return archivo;
    }
    // Else cut as bytes (Latin-1 keeps every byte as one character), then
    // each line decoded from its own bytes.
    const bool porLinea = utf16.status == Utf16Text::NoMark;
    const QStringList lineas = lineasDeTexto(porLinea ? QString::fromLatin1(contenido.bytes) : utf16.text);
    // The line limit is checked before any per-line decoding, so an oversized file costs no
    // decoding work.
    if (lineas.size() > lineasMaximasDeImportacion) {
        archivo.limite = ArchivoImportacion::DemasiadasLineas;
        return archivo;
    }
    if (!porLinea) {
        archivo.lineas = lineas;
        return archivo;
    }
    archivo.lineas.reserve(lineas.size());
    for (const QString &linea : lineas)
        archivo.lineas.append(decodeText(linea.toLatin1()));
    return archivo;
}

QString mensajeDeArchivo(const ArchivoImportacion &archivo, const QString &ruta)
{
    if (archivo.leido())
        return QString();
    const QString nombre = quotedPath(ruta);
    QString razon;
    // Checked in the same order leerArchivoImportacion fails; the last branch stands for the line
    // limit.
    if (archivo.status == TextFileContents::Missing)
        razon = QStringLiteral("No se encuentra el archivo de importación %1.").arg(nombre);
    else if (archivo.status == TextFileContents::Unreadable)
        razon = QStringLiteral("No se puede leer el archivo de importación %1.").arg(nombre);
    else if (archivo.utf16Invalido)
        razon = QStringLiteral("El archivo de importación %1 empieza como un texto UTF-16 (Unicode), pero no es un "
                               "texto UTF-16 válido.")
                    .arg(nombre);
    else if (archivo.limite == ArchivoImportacion::DemasiadosBytes)
        razon = QStringLiteral("El archivo de importación %1 tiene más de 5 MB (%2 bytes), el máximo que se importa.")
                    .arg(nombre, QLocale(QLocale::Spanish, QLocale::Argentina).toString(bytesMaximosDeImportacion));
    else
        razon = QStringLiteral("El archivo de importación %1 tiene más de %2 líneas, el máximo que se importa.")
                    .arg(nombre, QLocale(QLocale::Spanish, QLocale::Argentina).toString(lineasMaximasDeImportacion));
    return razon + QStringLiteral("\nNo se importó ningún empleado.");
}

QString textoDeVista(const QStringList &lineas)
{
    QString texto;
    for (const QString &linea : lineas)
        texto += linea + QStringLiteral("\r\n");
    return texto;
}

std::optional<QStringList> cortarLinea(const QString &linea)
{
    const QString t = recortar(linea);
    // Only the whole line is trimmed; the fields keep their blanks. A ";" inside a field cannot be
    // told from a separator, so the line is rejected as malformed.
    if (t.count(QLatin1Char(';')) != camposPorLinea - 1)
        return std::nullopt;
    return t.split(QLatin1Char(';'));
}

EmpleadoImportado leerCampos(const QStringList &campos)
{
    EmpleadoImportado e;
    // A wrong field count gives a default record instead of reading past the list.
    if (campos.size() != camposPorLinea)
        return e;
    e.cuil = campos.at(0);
    e.apellidoynombre = campos.at(1);
    e.categoria = campos.at(2);
    e.sueldo = textoanumero(campos.at(3));
    e.aporte2 = textoanumero(campos.at(4));
    e.aporte25 = textoanumero(campos.at(5));
    e.acuerdos = textoanumero(campos.at(6));
    e.fechaalta = campos.at(7);
    e.total = textoanumero(campos.at(8));
    e.fechabaja = campos.at(9);
    e.afiliado = textoanumero(campos.at(10));
    return e;
}

bool esLineaEnBlanco(const QString &linea)
{
    return recortar(linea).isEmpty();
}

bool tieneCaracteresDeControl(const QString &linea)
{
    for (const QChar c : linea)
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\t'))
            return true;
    return false;
}

PlanImportacion planificarImportacion(const QStringList &lineas)
{
    PlanImportacion plan;
    // Each line lands in at most one list, checked in this order: control characters, blank
    // (silently skipped), shape, CUIL. The numbers are counted from 1, as an editor shows them.
    for (int i = 0; i < lineas.size(); ++i) {
        const int numero = i + 1;
        if (tieneCaracteresDeControl(lineas.at(i))) {
            plan.conControles.append(numero);
            continue;
        }
        if (esLineaEnBlanco(lineas.at(i)))
            continue;
        const std::optional<QStringList> campos = cortarLinea(lineas.at(i));
        if (!campos) {
            plan.malFormadas.append(numero);
            continue;
        }
        // An employee without CUIL could never be told apart from the next
        // one without CUIL: the second line would overwrite the first.
        const EmpleadoImportado empleado = leerCampos(*campos);
        if (recortar(empleado.cuil).isEmpty()) {
            plan.sinCuil.append(numero);
            continue;
        }
        plan.lineas.append({numero, empleado});
    }
    return plan;
}

QString listaDeLineas(const QList<int> &numeros, int mostrados)
{
    QStringList textos;
    // At least one number is shown even when mostrados is 0 or negative.
    const qsizetype vistos = qMin(numeros.size(), qsizetype(qMax(mostrados, 1)));
    for (qsizetype i = 0; i < vistos; ++i)
        textos << QString::number(numeros.at(i));
    const qsizetype resto = numeros.size() - vistos;
    if (resto > 0)
        return textos.join(QStringLiteral(", ")) + QStringLiteral(" y %1 más").arg(resto);
    if (textos.size() <= 1)
        return textos.join(QString());
    const QString ultimo = textos.takeLast();
    // Numbers 3, 7 and 9 with mostrados 5 give "3, 7 y 9".
    return textos.join(QStringLiteral(", ")) + QStringLiteral(" y ") + ultimo;
}

QString mensajeDeRechazo(const PlanImportacion &plan, const QString &archivo)
{
    QString texto = QStringLiteral("No se importó ningún empleado: el archivo %1 tiene líneas que no se "
                                   "pueden importar.")
                        .arg(quotedPath(archivo));
    // Only the kinds of fault that actually occur get a line in the message.
    if (!plan.conControles.isEmpty())
        texto += QStringLiteral("\nLíneas con caracteres de control (NUL u otros): %1.")
                     .arg(listaDeLineas(plan.conControles));
    if (!plan.malFormadas.isEmpty())
        texto += QStringLiteral("\nLíneas que no tienen exactamente 10 \";\" (11 campos): %1.")
                     .arg(listaDeLineas(plan.malFormadas));
    if (!plan.sinCuil.isEmpty())
        texto += QStringLiteral("\nLíneas sin CUIL: %1.").arg(listaDeLineas(plan.sinCuil));
    texto += QStringLiteral("\nCorrija el archivo y vuelva a abrir esta ventana para importarlo.");
    return texto;
}
