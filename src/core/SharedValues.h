#pragma once
// Module-level values through which the windows and the two documents hand
// values to one another. They live for the whole run, start empty and are
// never saved.
#include <QString>

extern QString carpetaprograma;  // folder of the program file ("unidad.txt" lies here)
extern QString carpetadatos;     // data folder, trimmed first line of "unidad.txt"

// Active company, written on each activation in the companies window.
extern QString direccionactiva;
extern QString ciudadactiva;
extern QString numeroactivo;
extern QString telefonoactivo;

// Payment codes, written by the totals routine.
extern QString codigoboleta;
extern QString codigodeclaracion;
extern QString codigocantidades;

// Cheque of the deposit slip.
extern QString bancocheque;
extern QString numerocheque;

// Clears every shared value (start of a run; tests).
void resetSharedValues();
