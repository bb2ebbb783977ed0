#pragma once
// The register database "boleta.mdb": a SQLite file with the tables
// Empresas and Empleados (WAL journal, synchronous=FULL).
#include <QString>

// The database file of a data folder: folder, the platform's separator and
// "boleta.mdb" (a trailing separator on the folder is tolerated).
QString registerDatabasePath(const QString &folder);

// Creates an empty register database at file (both tables and the indexes
// the lists use). Throws DatabaseError when the file already exists or
// cannot be written.
void createRegisterDatabase(const QString &file);

// Checks that file is a register database: it exists, is a SQLite database
// (an Access file is named as such) and holds both tables with every column.
// Throws DatabaseError naming the file otherwise.
void checkRegisterDatabase(const QString &file);

// The columns of each table, as the program names them.
extern const char *const empresasColumns[6];
extern const char *const empleadosColumns[13];
