#pragma once
#include "platform/sql/SqlLexer.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <random>

namespace zarn
{
class TConnection;
}

// The editing tools ("整頓" and the two joins) measured through the databases: texts from SQL no
// one here wrote (the scripts PostgreSQL 15 and its extensions install) and mutants of them, each
// run as the program runs it before and after a tool, connected (the session's reading) and not
// connected; what every statement gave (rows, and the objects a script creates) must be the same,
// and a text the database accepted must still be accepted.
namespace ZarnTest
{

// A script's statements in order, each with its ";" and the comments before it, psql's own
// commands left out, the extension's schema and module filled in.
struct TCorpusScript {
    QString Name;
    QStringList Statements;
};
// The scripts under /usr/share/postgresql/15 (the server's and every extension's).
QList<TCorpusScript> PgCorpus();

// Changes a statement in the places the tools must leave as typed, and around them: "/" lines,
// "--" lines and runs of blanks inside literals, dollar bodies and comments, backslashes,
// line breaks, nested and line comments, continued strings, indentation.
class TEditMutator
{
public:
    explicit TEditMutator(uint64_t seed) : FRng(seed) {}
    QString Mutate(const QString &statement, const zarn::TSqlSyntax &syntax);
    // A SQLite query over the table ze (columns "a  b", "c d", v) with quoted names and literals.
    QString SqliteText();

private:
    int Below(int n) { return int(FRng() % uint64_t(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    QString Pick(std::initializer_list<const char *> items)
    {
        return QString::fromUtf8(items.begin()[Below(int(items.size()))]);
    }
    std::mt19937_64 FRng;
};

// What the tools did to the texts a database accepted, per tool and reading.
struct TEditCount {
    int Texts = 0;   // accepted texts, read alike twice
    int Touched = 0; // the tool changed the text
    int Refused = 0; // the tool refused the text (it stays as it was)
    int Changed = 0; // still accepted, but some statement gave something else
    int Broken = 0;  // no longer accepted
    QString ChangedSample, BrokenSample;
};

struct TEditDifferentialResult {
    int Texts = 0;                    // texts tried
    int Accepted = 0;                 // of them, accepted by the database (per reading)
    QMap<QString, TEditCount> Counts; // "tool, reading" -> counts
    int Changed() const;
    int Broken() const;
    QString Report() const;
    void Add(const TEditDifferentialResult &other);
};

class TEditDifferential
{
public:
    TEditDifferential();
    ~TEditDifferential();
    // Every statement of SCRIPT (every STEP-th, from the first) and MUTANTS mutants of each, run in
    // a schema of its own where the script's earlier statements have run, with the string setting
    // on and off. With ZARN_EDITDIFF_VERBOSE set, every statement and run is printed.
    void RunScript(const TCorpusScript &script, int mutants, int step, TEditMutator &mutator,
                   TEditDifferentialResult &result);
    // TEXTS generated SQLite queries, with MUTANTS mutants of each.
    void RunSqlite(int texts, int mutants, TEditMutator &mutator, TEditDifferentialResult &result);

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

} // namespace ZarnTest
