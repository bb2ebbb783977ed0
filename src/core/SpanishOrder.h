#pragma once
// Keys put in the Spanish order of a text column (the collation espanol of
// the register's connections, then rowid), read off an index with SQLite's
// NOCASE on that column, without a sort and without a call of the collation
// a record: what a list of employees and the sworn statement both read.
class KeyList;
struct sqlite3_stmt;

// The keys of a statement that gives a rowid (column 0) and the column
// (column 1) in the order of SQLite's NOCASE on the column, then rowid, put
// in the Spanish order of the column, then rowid. The statement may be
// stepped twice, in the caller's read transaction. The texts of plain ASCII
// letters, digits, spaces, commas and periods come already in the Spanish
// order (sortsAsNocase), and so do the values that are no text (NULL and
// numbers before every text, blobs after); the other texts, mostly a few
// accented names, are kept apart with their keys, sorted with the
// collation, and merged in on a second pass. Returns the statement's last
// step.
int readKeysInSpanishOrder(sqlite3_stmt *statement, KeyList &keys);
