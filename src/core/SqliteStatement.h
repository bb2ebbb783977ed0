#pragma once
// SQLite's own interface held safely: a connection closed and a statement
// finalized when they go, whatever ends the scope; a statement kept compiled
// reset (its read lock let go) when the use of it ends; and why a
// connection failed, in the words the program gives its users.
#include <QString>
#include <QVariant>

#include <utility>

struct sqlite3;
struct sqlite3_stmt;

// A connection of SQLite's own on a file, closed when it goes.
class SqliteConnection
{
public:
    // Opens path with sqlite3_open_v2's flags; openResult() tells how it
    // went (even a failed open may leave a handle that tells why).
    SqliteConnection(const QString &path, int flags);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    sqlite3 *handle() const { return m_db; }
    int openResult() const { return m_openResult; }

private:
    sqlite3 *m_db = nullptr;
    int m_openResult = 0;
};

// A compiled statement, finalized when it goes.
class SqliteStatement
{
public:
    SqliteStatement() = default;
    // Compiles sql on db with sqlite3_prepare_v3's flags; when SQLite
    // refuses it the statement is empty (false) and the connection tells
    // why.
    SqliteStatement(sqlite3 *db, const QByteArray &sql, unsigned flags = 0);
    SqliteStatement(sqlite3 *db, const QString &sql, unsigned flags = 0);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement &&other) noexcept : m_statement(std::exchange(other.m_statement, nullptr)) {}
    SqliteStatement &operator=(SqliteStatement &&other) noexcept
    {
        std::swap(m_statement, other.m_statement);
        return *this;
    }
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    explicit operator bool() const { return m_statement != nullptr; }
    sqlite3_stmt *handle() const { return m_statement; }
    // The connection it was compiled on.
    sqlite3 *connection() const;

    // A value bound as the data sources bind values (bindSqliteValue);
    // SQLite's result code.
    int bind(int index, const QVariant &value);
    int bind(int index, qint64 value);
    // SQLITE_ROW, SQLITE_DONE or the error's code.
    int step();
    // Ready to run again, without values bound: its read ends.
    void reset();
    // Finalizes it now.
    void clear();

    // While it lives the statement is in use; when it goes the statement
    // is reset, however the use ended.
    class Use
    {
    public:
        explicit Use(SqliteStatement &statement) : m_statement(&statement) {}
        ~Use() { m_statement->reset(); }
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;
        sqlite3_stmt *handle() const { return m_statement->handle(); }

    private:
        SqliteStatement *m_statement;
    };

private:
    sqlite3_stmt *m_statement = nullptr;
};

// Why the latest call on a register connection failed, in words a user can
// act on (registerFailureReason of SQLite's message and extended code).
QString sqliteFailureReason(sqlite3 *db, const QString &file);
