// The module-level values that the windows and documents hand to one another.
#include "core/SharedValues.h"

// Each value is a namespace-scope QString that stays empty until some window or routine assigns
// it.
QString carpetaprograma;
QString carpetadatos;
QString direccionactiva;
QString ciudadactiva;
QString numeroactivo;
QString telefonoactivo;
QString codigoboleta;
QString codigodeclaracion;
QString codigocantidades;
QString bancocheque;
QString numerocheque;

void resetSharedValues()
{
    // The list names all eleven values, so a value added to the header must also be added here to
    // be cleared.
    for (QString *value : {&carpetaprograma, &carpetadatos, &direccionactiva, &ciudadactiva,
                           &numeroactivo, &telefonoactivo, &codigoboleta, &codigodeclaracion,
                           &codigocantidades, &bancocheque, &numerocheque})
        value->clear();
}
