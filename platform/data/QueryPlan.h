#pragma once
// How a query's records map to rows of their base table (not part of the public interface).
#include "Odbc.h"
#include "Query.h"
#include <QString>
#include <memory>
#include <vector>

namespace zarn {

// A parameter of a generated statement: column COLUMN of RECORD, bound as plain text when TEXT.
struct TQuery::TParam {
    int Column;
    const TRecord *Record;
    bool Text = false;
    bool Loose = false; // a column without affinity: the value goes as the storage class its text reads as
};

// How the result's records map to rows of their base table.
struct TQuery::TUpdatePlan {
    QString Refusal;           // why records cannot be stored back; empty when they can
    QString Table;             // the quoted, qualified base table
    QString Rows;              // the same as the statement read its rows ("ONLY " + Table)
    std::vector<QString> Names; // quoted base column of each storage column
    std::vector<int> Key;      // storage columns of the primary or unique key; empty: locate by values
    std::vector<int> Match;    // storage columns compared to locate a record without a key
    // Per storage column: the condition that compares the column with a value read from it ("?"
    // stands for the value, Marks times; empty: the type cannot be compared), whether the value
    // read equals the stored one (else it only tells a few rows apart: the exactly-one rule
    // decides), whether the column is written as text, and whether its base column is certain.
    std::vector<QString> Terms;
    std::vector<int> Marks;
    std::vector<char> Exact;
    std::vector<char> TextParam;
    std::vector<char> Certain;
    bool KeyExact = false;     // every key column is exact: the key alone locates a record
    // Per storage column: what stands for a written value in an INSERT or UPDATE ("?", or a cast
    // of it where the value goes as text), and whether it goes as text.
    std::vector<QString> Values;
    std::vector<char> ValueText;
    // Per storage column: SQLite keeps the value's own storage class (no type, or ANY): integers
    // and reals go as numbers, not as their text; and whether the database computes the column
    // (an identity GENERATED ALWAYS, a generated column): a new record leaves it to the database.
    std::vector<char> Loose;
    std::vector<char> Generated;
    // The columns whose values as read leave out part of the stored value (PostgreSQL's
    // timestamptz its offset, date its era): their exact texts are read from the located row.
    std::vector<int> Inexact;
    std::vector<char> InexactDate; // per entry of Inexact: a date (else a timestamptz)
    bool Locatable = false;    // a record can be located, though the records may not be writable
    QString RowId;             // SQLite: the name that reaches the table's rowid; empty: none
    // How an inserted record's values are read back: RETURNING (PostgreSQL), the last rowid
    // (SQLite), else by the inserted values when the database filled some in.
    enum TReadBack { rbValues, rbReturning, rbRowid } ReadBack = rbValues;

    // The INSERT of the last posted new record, kept prepared for the next one that sets the same
    // columns (a paste or an import posts record after record).
    struct TPreparedInsert {
        explicit TPreparedInsert(odbc::THandle stmt) : Stmt(std::move(stmt)) {}
        odbc::THandle Stmt;
        std::vector<int> Columns;
        quint64 Generation = 0; // the connection's transaction generation when it was prepared
    };
    std::unique_ptr<TPreparedInsert> Insert;
};

} // namespace zarn
