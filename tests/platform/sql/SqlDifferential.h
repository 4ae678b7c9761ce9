#pragma once
#include "platform/sql/SqlLexer.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <random>

// Generated SQL-like texts read by the program's lexer rules and by the databases themselves
// (PostgreSQL through libpq, SQLite through its C API), and where the two readings disagree.
namespace ZarnTest
{

// Texts for one database: statements made of literals of every kind, continued strings, comments
// nested and at CR, LF or the end, dollar bodies, quoted names, ";" in every place and Unicode
// blanks, put together as the database reads them (with STANDARDSTRINGS for PostgreSQL), and now
// and then cut or spliced so that no reading is favoured.
class TSqlTextGenerator
{
public:
    TSqlTextGenerator(zarn::TSqlDialect dialect, uint64_t seed) : FDialect(dialect), FRng(seed) {}
    QString Next(bool standardStrings);

private:
    int Below(int n) { return int(FRng() % uint64_t(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    QString Content();
    QString Gap(bool lineBreak);
    QString Literal(bool standardStrings);
    QString PgLiteral(bool standardStrings);
    QString SqliteLiteral();
    QString Name();
    QString Blank();
    QString Statement(bool standardStrings);

    zarn::TSqlDialect FDialect;
    std::mt19937_64 FRng;
    int FTables = 0;
};

// What a database did with a text: the statements it ran (one entry per result, true for a result
// with rows), whether it failed before running anything, and whether the transaction ended.
struct TServerReading {
    bool Refused = false;   // an error before any statement ran (a syntax error)
    QList<bool> Results;    // statements that ran or failed while running; true: rows returned
    bool FailedLater = false;
    bool EndedTransaction = false;
    QStringList Values;     // the values of a single query's rows
};

// The databases' own readers. PostgreSQL: one libpq session per setting of
// standard_conforming_strings, each text run inside a transaction that is rolled back; SQLite: a
// database in memory, each text prepared statement by statement along its tail and stepped.
class TSqlOracle
{
public:
    explicit TSqlOracle(zarn::TSqlDialect dialect);
    ~TSqlOracle();
    TServerReading Read(const QString &text, bool standardStrings);

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

// The disagreements of one run, by class, with an example each.
struct TDifferentialResult {
    int Texts = 0;
    QMap<QString, int> Counts;      // class -> texts
    QMap<QString, QString> Samples; // class -> first text
    // Classes that must never occur: a statement the program takes for one runs as two, an end of
    // the transaction missed, a value the cutter changes.
    static bool Critical(const QString &cls);
    int CriticalCount() const;
    QString Report() const;
};

// Compares the program's reading of TEXT (several statements, kind, end of the transaction, the
// cutter's statement) with the database's, adding each disagreement to RESULT.
void CompareReading(TSqlOracle &oracle, zarn::TSqlDialect dialect, bool standardStrings, const QString &text,
                    TDifferentialResult &result);

// Runs TEXTS generated texts from SEED on DIALECT (PostgreSQL: with strings on and off).
TDifferentialResult RunDifferential(zarn::TSqlDialect dialect, int texts, uint64_t seed);

} // namespace ZarnTest
