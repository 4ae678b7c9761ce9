// Column names as the drivers report them, Japanese included.
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "support/TestEnv.h"

#include <QtTest>

using namespace zarn;

// Checks that aliases in Japanese, including a quoted one with full-width parentheses, come back
// unchanged as field names, on SQLite and PostgreSQL.
class TestFieldNames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ZarnTest::InitOdbc(); }

    void japaneseNames_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::newRow("sqlite") << ZarnTest::SqliteDsn();
        QTest::newRow("pg") << ZarnTest::PgDsn();
    }
    void japaneseNames()
    {
        QFETCH(QString, dsn);
        TConnection c;
        // Both rows open with the same PostgreSQL test credentials.
        c.Open(dsn, ZarnTest::PgUser(), ZarnTest::PgPassword(), false);
        TQuery q(&c);
        q.SQL() << QStringLiteral("SELECT 1 AS 社員番号, 'x' AS \"部署名（正式）\", 2 AS id");
        q.Open();
        // The three columns keep their order and exact names; the plain id sits beside them.
        QCOMPARE(q.FieldCount(), 3);
        QCOMPARE(q.Fields(0)->FieldName(), QStringLiteral("社員番号"));
        QCOMPARE(q.Fields(1)->FieldName(), QStringLiteral("部署名（正式）"));
        QCOMPARE(q.Fields(2)->FieldName(), QStringLiteral("id"));
    }
};

QTEST_GUILESS_MAIN(TestFieldNames)
#include "tst_FieldNames.moc"
