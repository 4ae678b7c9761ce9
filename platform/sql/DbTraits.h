#pragma once
#include "platform/sql/SqlLexer.h"

#include <QString>

// What differs between the databases and drivers the program knows. Decided once, from the
// driver's file name and the database's own name, and reached through the connection; nothing
// else asks which database or driver it is talking to.
namespace zarn
{

enum class TDbKind { Other, PostgreSQL, SQLite };

class TDbTraits
{
public:
    // The traits of DRIVERNAME (its file name, e.g. "psqlodbcw.so") and DBMSNAME (SQL_DBMS_NAME;
    // may be empty before the connection opens).
    static TDbTraits For(const QString &driverName, const QString &dbmsName = QString());

    // The database behind the connection.
    TDbKind Kind() const { return FKind; }
    bool IsPostgreSQL() const { return FKind == TDbKind::PostgreSQL; }
    bool IsSQLite() const { return FKind == TDbKind::SQLite; }
    // How the driver reads a text (where it cuts statements).
    TSqlDialect Dialect() const { return FDialect; }

    // Connection attributes added for the driver: psqlODBC fetches through a cursor (opened WITH
    // HOLD by SQLExecDirectW, so it outlives a commit), 1024 rows a round trip so that the fetch's
    // row sets (powers of two up to 256 rows) never straddle two; the SQLite driver steps through
    // the result row by row. Without them both would read a whole result into memory at once.
    // The SQLite driver's own wait for a lock, after SQLite's busy time-out (which the connection
    // sets from each statement's time-out), is kept to a millisecond: one more try of the
    // statement, which a cancel does not end.
    QString DriverExtras() const;
    // The SQLite driver ends a statement that is still stepping when a transaction begins or
    // ends, although it reports that cursors are preserved.
    bool CursorsLostOnTransaction() const { return FSQLiteDriver; }
    // Statements go to the driver as UTF-8 through its narrow entry points: the SQLite driver's
    // wide ones garble characters outside the BMP.
    bool NarrowStatements() const { return FSQLiteDriver; }
    // Result text read as UTF-8: the SQLite driver's own, and psqlODBC's Unicode driver where the
    // program's character set is UTF-8 (it passes the server's UTF-8 through).
    bool NarrowResults(bool utf8Locale) const { return FSQLiteDriver || (FPsqlUnicodeDriver && utf8Locale); }
    // psqlODBC may append to a query (its cursor's FETCH): the text must end with a line break so
    // that a final "--" comment does not swallow it.
    bool NeedsFinalLineBreak() const { return FDialect == TSqlDialect::PostgreSQL; }
    // A stored record is read back by RETURNING (PostgreSQL) or by its rowid (SQLite).
    bool ReadsBackByReturning() const { return IsPostgreSQL(); }
    bool ReadsBackByRowid() const { return IsSQLite(); }
    // SQLite's SAVEPOINT opens a transaction by itself, which leaves the driver's open results alone.
    bool SavepointOpensTransaction() const { return IsSQLite(); }
    // How the values read compare with what is stored. The SQLite driver gives a value as SQLite's
    // own text of it, which may stand for several stored values (integer 1 and text '1'; reals
    // with 15 digits): a value is compared by that text. It also reports a renamed column ("w AS v")
    // as the base column of its new name. psqlODBC writes floats with the shortest digits that read
    // back to the same value, but a date or timestamp without its era (BC) and a timestamptz in the
    // session's zone without its offset.
    bool ComparesByOwnText() const { return FSQLiteDriver; }
    bool ReportsAliasAsBaseColumn() const { return FSQLiteDriver; }
    // The driver names a result column's database (main, temp, an attached one) as its catalog
    // and gives no schema.
    bool NamesDatabaseAsCatalog() const { return FSQLiteDriver; }
    bool ExactFloatTexts() const { return FPsqlDriver; }
    // psqlODBC names a system column (xmin, cmin, tableoid) after another one (oid, xmin, none) and
    // marks it read-only (SQL_DESC_UPDATABLE), as it marks a column named oid.
    bool MisnamesSystemColumns() const { return FPsqlDriver; }
    bool DropsEraAndOffset() const { return FPsqlDriver; }
    // A fixed-length character column's values come padded with blanks to its length; SQLite keeps
    // what was stored, so its trailing blanks are the value's own.
    bool PadsFixedLength() const { return !IsSQLite(); }

private:
    TDbKind FKind = TDbKind::Other;
    TSqlDialect FDialect = TSqlDialect::Whole;
    bool FSQLiteDriver = false;
    bool FPsqlDriver = false;
    bool FPsqlUnicodeDriver = false;
};

} // namespace zarn
