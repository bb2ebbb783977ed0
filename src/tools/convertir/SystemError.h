#pragma once
// A system error (an errno value) as the tool says it: in Spanish, as every
// message of the tool is, whatever language the system speaks.
#include <QByteArray>
#include <QString>

namespace jet {

// "acceso denegado", "el disco está lleno"...; an error without words of
// its own here is given as the system words it, with its number.
QString systemErrorText(int error);

// The first bytes of a file, at most size of them. False on failure, with
// why in *error (in the words above).
bool readFileStart(const QString &path, qsizetype size, QByteArray *bytes, QString *error);

} // namespace jet
