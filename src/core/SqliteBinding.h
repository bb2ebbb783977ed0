#pragma once
// A value given to a statement of SQLite's own interface as the data sources
// give values: whole numbers and booleans as integers, real numbers as
// reals, bytes as a blob, a value without value as NULL, anything else as
// its text (UTF-8).
#include <QVariant>

struct sqlite3_stmt;

int bindSqliteValue(sqlite3_stmt *statement, int index, const QVariant &value);
