// "整頓" and the two joins measured through the databases on SQL no one here wrote: statements of
// the scripts PostgreSQL 15 installs and mutants of them (a "/" line, a "--" line, blanks or a
// backslash inside a literal, dollar body or comment), with the string setting on and off,
// connected and not; and SQLite queries with quoted names. Every text the database accepted gives
// the same values (rows and the objects it creates) after each tool and is still accepted.
#include "editing/EditDifferential.h"
#include "support/TestEnv.h"

#include <QtTest>

using namespace ZarnTest;

class TestEditDifferential : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InitOdbc(); }

    void sameValues()
    {
        // A short run: the server's functions (SQL-standard bodies among them), part of the
        // information schema, and extensions with SQL and PL/pgSQL bodies and comments; one mutant
        // of each statement.
        const QMap<QString, int> chosen{{"system_functions.sql", 2},
                                        {"information_schema.sql", 12},
                                        {"orafce--3.21--3.22.sql", 8},
                                        {"lo--1.1.sql", 1}};
        TEditDifferential differential;
        TEditMutator mutator(5);
        TEditDifferentialResult result;
        for (const TCorpusScript &script : PgCorpus())
            if (chosen.contains(script.Name))
                differential.RunScript(script, 1, chosen[script.Name], mutator, result);
        differential.RunSqlite(50, 1, mutator, result);
        qInfo().noquote() << result.Report();
        QVERIFY2(result.Changed() == 0 && result.Broken() == 0, qPrintable(result.Report()));
        // The texts reach every tool and reading: 整頓 and the join with a blank change most of them;
        // the join without a blank is compared only on texts where it glues no words.
        for (auto it = result.Counts.begin(); it != result.Counts.end(); ++it)
            QVERIFY2(it->Touched > (it.key().startsWith("join without") ? 0 : it->Texts / 2),
                     qPrintable(it.key() + ": too few texts touched\n" + result.Report()));
        QVERIFY2(result.Accepted > 300, qPrintable(result.Report()));
    }
};

QTEST_MAIN(TestEditDifferential)
#include "tst_EditDifferential.moc"
