// The editing tools' differential run: every statement of the SQL scripts PostgreSQL 15 and its
// extensions install, and mutants of each, run as the program runs them before and after "整頓"
// and the two joins (connected with the string setting on and off, and not connected), and
// generated SQLite queries with quoted names; what each statement gives must stay the same.
// Prints, per tool and reading, the texts, how many the tool changed, refused, changed the values
// of and broke, and the time.
// Usage: bench_edtdiff [mutants per statement (3)] [SQLite texts (2000)] [seed (11)]
#include "BenchReport.h"
#include "editing/EditDifferential.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace ZarnTest;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int mutants = argc > 1 ? atoi(argv[1]) : 3;
    const int sqlite = argc > 2 ? atoi(argv[2]) : 2000;
    const uint64_t seed = argc > 3 ? strtoull(argv[3], nullptr, 10) : 11;
    InitOdbc();
    QElapsedTimer clock;
    clock.start();
    TEditDifferential differential;
    TEditMutator mutator(seed);
    TEditDifferentialResult result;
    const QList<TCorpusScript> corpus = PgCorpus();
    int statements = 0;
    for (const TCorpusScript &script : corpus) {
        differential.RunScript(script, mutants, 1, mutator, result);
        statements += int(script.Statements.size());
    }
    differential.RunSqlite(sqlite, 1, mutator, result);
    const double seconds = clock.elapsed() / 1000.0;
    std::printf("%lld scripts, %d statements, %d mutants each, %d SQLite texts: %s  %.0f s\n",
                static_cast<long long>(corpus.size()), statements, mutants, sqlite,
                qPrintable(result.Report()), seconds);
    bench::Limit(QStringLiteral("editing tools: accepted texts whose values changed"), result.Changed(),
                 "texts", 0, QStringLiteral("0"));
    bench::Limit(QStringLiteral("editing tools: accepted texts broken"), result.Broken(), "texts", 0,
                 QStringLiteral("0"));
    return result.Changed() + result.Broken() == 0 ? 0 : 1;
}
