#pragma once
// Totals of the employees window's "Caja de Control": the sums, the counts
// and the caption texts that generarmontos writes, computed from the
// current company's employee list without any widget.
#include "core/ExactSum.h"
#include "documents/DocumentData.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <optional>

// The columns of one Empleados record that the totals read. fechabaja and
// afiliado keep the database value as it is, so that a record without any
// value in them (a null or invalid QVariant) can be told from one holding an
// empty text or a 0.
struct EmployeeAmounts
{
    double sueldo = 0;
    double aporte2 = 0;
    double aporte25 = 0;
    double acuerdos = 0;
    QVariant fechabaja;
    QVariant afiliado;
};

// The sums and counts of a list of employees, to which records are added,
// and from which they are removed, one at a time in any order: the list
// read in any order, then the records that a save or a delete changed.
struct TotalsSums
{
    ExactSum sueldos;
    ExactSum aportes2;
    ExactSum aportes25;
    ExactSum acuerdos;
    int empleados = 0;
    int afiliados = 0;
    int noAfiliados = 0;
    int bajas = 0;

    void add(const EmployeeAmounts &employee);
    void remove(const EmployeeAmounts &employee);
};

struct Totals
{
    // The exact sums of the list, each rounded once to a double: the same
    // figures as adding record by record in list order, but for the last
    // bits of a double, and in whatever order the records are read.
    double sueldos = 0;
    double aportes2 = 0;
    double aportes25 = 0;
    double acuerdos = 0;
    // (aportes2 + aportes25) + acuerdos: the "Total" with the other concepts.
    double total = 0;

    int empleados = 0;   // records of the list
    int afiliados = 0;   // members in service
    int noAfiliados = 0; // non-members in service
    int bajas = 0;       // leavers

    // The same figures as the "Caja de Control" shows them.
    CajaDeControl textos;

    // The amount that the number-to-words control is given: the total's
    // caption without surrounding blanks.
    QString amountForWords() const;
};

// The totals of a list of employees; nothing for an empty list, in which
// case the window keeps every caption, the words and the payment codes.
// totalsOf gives those of sums already made.
//
// A record is a leaver when fechabaja without its surrounding blanks is not
// empty, a member in service when afiliado is 1 and fechabaja is empty, and
// a non-member in service when afiliado is anything else and fechabaja is
// empty. A record without a value in fechabaja counts in none of the three;
// one without a value in afiliado counts only as a leaver, if it is one.
// Every record enters the four sums.
std::optional<Totals> computeTotals(const QVector<EmployeeAmounts> &employees);
std::optional<Totals> totalsOf(const TotalsSums &sums);
