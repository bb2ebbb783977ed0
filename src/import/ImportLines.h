#pragma once
// The employee lines of "importar.txt" and what the import makes of them,
// with no window and no database: reading the file into lines, cutting a
// line into its eleven fields, reading the fields as the columns of an
// employee, and sorting out the lines that the import cannot take.
//
// A line: eleven fields separated by ten ";", no quoting, no header. The
// line's own leading and trailing blanks are ignored; blanks inside a field
// or next to a ";" belong to the field. Field order:
//   1 cuil  2 apellidoynombre  3 categoria  4 sueldo  5 aporte2  6 aporte25
//   7 acuerdos  8 fechaalta  9 total  10 fechabaja  11 afiliado
// Amounts (4 to 7, 9) and the member mark (11) are read with textoanumero;
// the texts are stored as they are cut.
#include "core/TextFiles.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

inline constexpr int camposPorLinea = 11;

// The lines of the file's text: a line ends at a carriage return and line
// feed, at a carriage return alone or at a line feed alone (files made on
// Windows and files made here alike). A line end at the very end of the text
// starts no other line; the empty text holds no line.
QStringList lineasDeTexto(const QString &texto);

// What the import reads at most: far more than any company's staff. A
// larger file is refused whole, and it is never read past the limit.
inline constexpr qint64 bytesMaximosDeImportacion = 5 * 1024 * 1024;
inline constexpr int lineasMaximasDeImportacion = 20000;

// The file cut into lines. A file that begins with a UTF-16 byte order mark
// (either byte order, as Notepad saves "Unicode") is decoded whole as
// UTF-16, then cut. Any other file is cut as bytes and each line decoded on
// its own: UTF-8 when its bytes are valid UTF-8, else Windows-1252, so that
// one odd line does not change how the others read. lineas is empty unless
// the file could be read, is within the limits and, with its byte order
// mark, is valid UTF-16.
struct ArchivoImportacion
{
    enum Limite { Dentro, DemasiadosBytes, DemasiadasLineas };
    TextFileContents::Status status = TextFileContents::Missing;
    Limite limite = Dentro;
    bool utf16Invalido = false;
    QStringList lineas;
    bool leido() const { return status == TextFileContents::Ok && limite == Dentro && !utf16Invalido; }
};
ArchivoImportacion leerArchivoImportacion(const QString &ruta);

// Why the file at ruta cannot be imported, ending in that nothing was
// imported; empty when it was read.
QString mensajeDeArchivo(const ArchivoImportacion &archivo, const QString &ruta);

// The text the window shows: every line followed by a carriage return and a
// line feed, the last one too.
QString textoDeVista(const QStringList &lineas);

// The eleven fields of a line, cut from the line without its leading and
// trailing blanks; no value when that line does not hold exactly ten ";".
std::optional<QStringList> cortarLinea(const QString &linea);

// A line read as the columns of an employee.
struct EmpleadoImportado
{
    QString cuil;
    QString apellidoynombre;
    QString categoria;
    double sueldo = 0;
    double aporte2 = 0;
    double aporte25 = 0;
    double acuerdos = 0;
    QString fechaalta;
    double total = 0;
    QString fechabaja;
    double afiliado = 0;
};
// fields: the eleven fields of cortarLinea.
EmpleadoImportado leerCampos(const QStringList &campos);

// A line with nothing but blanks (the empty line among them).
bool esLineaEnBlanco(const QString &linea);

// A line that holds a control character other than the tab: a NUL (as every
// other byte of a UTF-16 file read without its byte order mark), an escape,
// a form feed ... No employee's field holds one.
bool tieneCaracteresDeControl(const QString &linea);

// What the import does with the lines of the file: the employees of the
// lines it takes, in file order, and the lines it refuses. Blank lines are
// passed over. Line numbers count every line of the file from 1.
struct PlanImportacion
{
    struct Linea
    {
        int numero;
        EmpleadoImportado empleado;
    };
    QList<Linea> lineas;
    QList<int> conControles; // lines with a control character (tieneCaracteresDeControl)
    QList<int> malFormadas;  // other non-blank lines without exactly ten ";"
    QList<int> sinCuil;      // lines whose CUIL is empty or blanks only
    bool rechazado() const { return !conControles.isEmpty() || !malFormadas.isEmpty() || !sinCuil.isEmpty(); }
};
PlanImportacion planificarImportacion(const QStringList &lineas);

// Line numbers for a message: "3, 8 y 15"; beyond the first `mostrados`,
// "1, 2, …, 10 y 25 más".
QString listaDeLineas(const QList<int> &numeros, int mostrados = 10);

// The message that refuses the whole import of archivo, naming the lines.
QString mensajeDeRechazo(const PlanImportacion &plan, const QString &archivo);
