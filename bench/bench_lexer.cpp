// The lexer's differential run: generated texts read by the program and by the databases
// themselves (PostgreSQL through libpq with standard_conforming_strings on and off, SQLite through
// its C API). Prints the texts, the disagreements by class (with an example each) and the time.
// Usage: bench_lexer [texts per database (200000)] [seed (7)]
#include "platform/sql/SqlDifferential.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace zarn;
using namespace ZarnTest;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int texts = argc > 1 ? atoi(argv[1]) : 200000;
    const uint64_t seed = argc > 2 ? strtoull(argv[2], nullptr, 10) : 7;
    InitOdbc();
    int critical = 0;
    for (TSqlDialect dialect : {TSqlDialect::PostgreSQL, TSqlDialect::SQLite}) {
        QElapsedTimer clock;
        clock.start();
        // PostgreSQL reads every text twice (strings on and off).
        const TDifferentialResult r =
            RunDifferential(dialect, dialect == TSqlDialect::PostgreSQL ? texts / 2 : texts, seed);
        const double seconds = clock.elapsed() / 1000.0;
        std::printf("%s: %s  %.1f s (%.0f texts/s), %d critical\n\n",
                    dialect == TSqlDialect::PostgreSQL ? "PostgreSQL" : "SQLite", qPrintable(r.Report()), seconds,
                    r.Texts / seconds, r.CriticalCount());
        critical += r.CriticalCount();
    }
    return critical == 0 ? 0 : 1;
}
