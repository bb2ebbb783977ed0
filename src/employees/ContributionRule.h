#pragma once
// The contribution rule of one employee: from the salary and other-concepts
// texts and the member mark, the 2 % solidarity contribution and the 2.5 %
// union dues as the employees window's APORTE boxes show them. No widget:
// the window reads its boxes, calls this and writes the two results.
#include <QString>

struct Aportes
{
    QString aporte2;   // APORTE 2 % (Text5)
    QString aporte25;  // APORTE 2.5% (Text7)
};

// The base is textoanumero(sueldo) + textoanumero(acuerdos) (a text that is
// no number counts as 0, "1,5" as 1). The contribution is base * 2 / 100,
// the dues base * 2.5 / 100 for a member and 0 otherwise, each computed in
// double precision, multiplication first, rounded to 2 decimals half to even
// by redondear and written by numeroatexto (" 20", " 6.25", " 0").
Aportes calcularAportes(const QString &sueldo, const QString &acuerdos, bool afiliado);
