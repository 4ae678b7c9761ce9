// The lexer's rules measured against the databases themselves on generated texts: where the
// program takes a text for one statement, the database runs no second one, the end of the
// transaction is never missed, and the cutter keeps every value.
#include "platform/sql/SqlDifferential.h"
#include "platform/sql/SqlText.h"
#include "support/TestEnv.h"

#include <QtTest>

using namespace zarn;
using namespace ZarnTest;

class TestLexerDifferential : public QObject
{
    Q_OBJECT

    static void Check(TSqlDialect dialect, const QStringList &fixed, uint64_t seed)
    {
        TDifferentialResult result;
        TSqlOracle oracle(dialect);
        for (const QString &text : fixed)
            for (bool standard : {true, false})
                if (standard || dialect == TSqlDialect::PostgreSQL)
                    CompareReading(oracle, dialect, standard, text, result);
        const TDifferentialResult run = RunDifferential(dialect, 1500, seed);
        for (auto it = run.Counts.begin(); it != run.Counts.end(); ++it) {
            if (!result.Counts.contains(it.key()))
                result.Samples[it.key()] = run.Samples[it.key()];
            result.Counts[it.key()] += it.value();
        }
        result.Texts += run.Texts;
        qInfo().noquote() << result.Report();
        QVERIFY2(result.CriticalCount() == 0, qPrintable(result.Report()));
        // The texts reach every check: queries whose values the cutter must keep among them.
        int valued = 0;
        for (auto it = run.Counts.begin(); it != run.Counts.end(); ++it)
            if (it.key().startsWith(QLatin1String("agree: one query")))
                valued += it.value();
        QVERIFY2(valued > run.Texts / 10, qPrintable(run.Report()));
    }

private slots:
    void initTestCase() { InitOdbc(); }

    void postgresql()
    {
        const QString bom(QChar(0xFEFF));
        Check(TSqlDialect::PostgreSQL,
              {"DELETE FROM zdiff_t WHERE v <> E'a'\r\n'\\'' OR a$$ IS NULL;COMMIT --'",
               "DELETE FROM zdiff_t WHERE v <> E'a' -- x\r\n-- y\r\n'\\'' OR a$$ IS NULL;COMMIT --'",
               "DELETE FROM zdiff_t WHERE v <> 'a\\'' OR a$$ IS NULL;COMMIT --'",
               "SELECT E'a'\r\n'\\'\r\n-- note\r\n'", "SELECT $$$ $$; DELETE FROM zdiff_t; --$$", "SELECT 1;;",
               ";SELECT 1", "INSERT INTO zdiff_t VALUES ('x') RETURNING v", "(SELECT 1)", "((VALUES (1)))",
               "SELECT 1 INTO TEMP zdiff_y", bom + "COMMIT", "SELECT 'a'\r\n" + bom + "\r\n'b'"},
              1);
    }

    void sqlite()
    {
        const QString bom(QChar(0xFEFF));
        Check(TSqlDialect::SQLite,
              {bom + "COMMIT", "/* c */" + bom + "END", bom + " ROLLBACK", "SELECT 1;;", "SELECT 1;" + bom,
               "SELECT [a;b], `c;d`, 'e;f';", "SELECT 1 -- x\rSELECT 2", "SELECT 1 /* /* */; DELETE FROM dt"},
              2);
    }
};

QTEST_GUILESS_MAIN(TestLexerDifferential)
#include "tst_LexerDifferential.moc"
