// Storing records back changes exactly the row the user acts on, on SQLite and PostgreSQL: the
// choice of the key, the undo of a statement that would change several rows, the row under a
// pending new record, values read back after an insert, 64-bit integers and command counts.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/Query.h"
#include "platform/ui/Prompt.h"
#include "results/RecordOps.h"
#include "support/DbFixture.h"
#include "support/TestEnv.h"

#include <QtTest>

using namespace zarn;
using ZarnTest::ErrorOf;

class TestStoreOneRow : public QObject
{
    Q_OBJECT

    static bool IsPg(const QString &dsn) { return dsn == ZarnTest::PgDsn(); }
    static void Dbs()
    {
        QTest::addColumn<QString>("dsn");
        QTest::newRow("sqlite") << ZarnTest::SqliteDsn();
        QTest::newRow("pg") << ZarnTest::PgDsn();
    }
    // Every row of TABLE as "a,b,c" (NULL as "-"), rows sorted and joined by ";".
    static QString Rows(TConnection &c, const QString &table)
    {
        TQuery q(&c);
        q.SQL() << QStringLiteral("SELECT * FROM %1").arg(table);
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next()) {
            QStringList cells;
            for (int i = 0; i < q.FieldCount(); ++i)
                cells << (q.Fields(i)->IsNull() ? QStringLiteral("-") : q.Fields(i)->AsString());
            rows << cells.join(QLatin1Char(','));
        }
        rows.sort();
        return rows.join(QLatin1Char(';'));
    }
    // Makes the record whose field FIELD reads TEXT current.
    static void GoTo(TQuery &q, int field, const QString &text)
    {
        for (q.First(); !q.Eof(); q.Next())
            if (q.Fields(field)->AsString() == text)
                return;
        QFAIL(qPrintable(QStringLiteral("no record with ") + text));
    }

private slots:
    void initTestCase()
    {
        ZarnTest::InitOdbc();
        TPrompt::Instance().SetScripted(true);
    }

    // A value goes back as the database stored it: SQLite's storage class in a column without a
    // type (or ANY), a text holding NUL, money as its text; columns the database computes are left
    // to it. ACTION: "edit" sets FIELD of the first record to TEXT; "duplicate" copies the first
    // record, sets FIELD to TEXT (when FIELD >= 0) and stores the copy; "paste" pastes TEXT.
    void valuesKeepTheirForm_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("setup"); // statements separated by ";"
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");
        const QString sqlite = ZarnTest::SqliteDsn(), pg = ZarnTest::PgDsn();
        const QString classes = "SELECT group_concat(t, ';') FROM (SELECT typeof(c) || ':' || c AS t FROM ls ORDER BY id)";
        // The driver types a column without a type by its first value.
        const QString untyped = "CREATE TABLE ls (id INTEGER PRIMARY KEY, c);INSERT INTO ls VALUES (1, 'x');"
                                "INSERT INTO ls VALUES (2, 7);INSERT INTO ls VALUES (3, 2.5)";
        QTest::newRow("sqlite untyped: edit to an integer")
            << sqlite << untyped << "edit" << 1 << "8" << classes << "integer:8;integer:7;real:2.5";
        QTest::newRow("sqlite untyped: edit to a real")
            << sqlite << untyped << "edit" << 1 << "2.25" << classes << "real:2.25;integer:7;real:2.5";
        QTest::newRow("sqlite untyped: edit to a text")
            << sqlite << untyped << "edit" << 1 << "07" << classes << "text:07;integer:7;real:2.5";
        QTest::newRow("sqlite untyped: duplicate")
            << sqlite << "CREATE TABLE ls (id INTEGER PRIMARY KEY, c);INSERT INTO ls VALUES (1, 7)" << "duplicate" << 0
            << "2" << classes << "integer:7;integer:7";
        QTest::newRow("sqlite untyped: paste")
            << sqlite << untyped << "paste" << -1 << "4\t7\r\n5\t-0.5\r\n6\t1e3x\r\n" << classes
            << "text:x;integer:7;real:2.5;integer:7;real:-0.5;text:1e3x";
        QTest::newRow("sqlite strict ANY: duplicate")
            << sqlite << "CREATE TABLE ls (id INTEGER PRIMARY KEY, c ANY) STRICT;INSERT INTO ls VALUES (1, 2.5)"
            << "duplicate" << 0 << "2" << classes << "real:2.5;real:2.5";
        QTest::newRow("sqlite typed column: text as its affinity stores it")
            << sqlite << "CREATE TABLE ls (id INTEGER PRIMARY KEY, c TEXT);INSERT INTO ls VALUES (1, 'x')"
            << "edit" << 1 << "7" << classes << "text:7";
        QTest::newRow("sqlite text holding NUL: duplicate")
            << sqlite << "CREATE TABLE ls (id INTEGER PRIMARY KEY, c TEXT);INSERT INTO ls VALUES (1, 'a' || char(0) || 'b')"
            << "duplicate" << 0 << "2" << "SELECT group_concat(hex(c), ';') FROM (SELECT c FROM ls ORDER BY id)"
            << "610062;610062";
        const QString computedRows = "SELECT group_concat(a || ':' || b, ';') FROM (SELECT a, b FROM ls ORDER BY a)";
        const QString computed = "CREATE TABLE ls (a INTEGER, b INTEGER GENERATED ALWAYS AS (a * 2) STORED);"
                                 "INSERT INTO ls (a) VALUES (1)";
        QTest::newRow("sqlite generated: duplicate")
            << sqlite << computed << "duplicate" << -1 << "" << computedRows << "1:2;1:2";
        QTest::newRow("sqlite generated: paste") << sqlite << computed << "paste" << -1 << "3\t5\r\n" << computedRows
                                                 << "1:2;3:6";
        const QString identityRows = "SELECT string_agg(id || ':' || a || ':' || b, ';' ORDER BY id) FROM ls";
        const QString identity = "CREATE TABLE ls (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY, a int, "
                                 "b int GENERATED ALWAYS AS (a * 2) STORED);INSERT INTO ls (a) VALUES (1)";
        QTest::newRow("pg identity and generated: duplicate")
            << pg << identity << "duplicate" << -1 << "" << identityRows << "1:1:2;2:1:2";
        QTest::newRow("pg identity and generated: paste")
            << pg << identity << "paste" << -1 << "7\t3\t0\r\n" << identityRows << "1:1:2;2:3:6";
        const QString money = "CREATE TABLE ls (id int PRIMARY KEY, m money);INSERT INTO ls VALUES (1, 1.5)";
        const QString moneyRows = "SELECT string_agg(m::text, ';' ORDER BY id) FROM ls";
        QTest::newRow("pg money: edit") << pg << money << "edit" << 1 << "$1,234,567.89" << moneyRows
                                        << "$1,234,567.89";
        QTest::newRow("pg money: duplicate") << pg << money << "duplicate" << 0 << "2" << moneyRows << "$1.50;$1.50";
        QTest::newRow("pg money: paste") << pg << money << "paste" << -1 << "2\t$2,000.25\r\n" << moneyRows
                                         << "$1.50;$2,000.25";
    }
    void valuesKeepTheirForm()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, setup);
        QFETCH(QString, action);
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        c.Execute(QStringLiteral("DROP TABLE IF EXISTS ls"));
        for (const QString &sql : setup.split(QLatin1Char(';')))
            c.Execute(sql);
        TQuery q(&c);
        q.SQL() << QStringLiteral("SELECT * FROM ls");
        q.Open();
        q.First();
        const QString e = ErrorOf([&] {
            if (action == QLatin1String("paste")) {
                TRecordOpsEnv env;
                env.DataSet = &q;
                QCOMPARE(PasteRecords(env, text), int(text.count(QLatin1Char('\n'))));
                return;
            }
            if (action == QLatin1String("duplicate"))
                DuplicateRecord(&q);
            else
                q.Edit();
            if (field >= 0)
                q.Fields(field)->SetAsString(text);
            q.Post();
        });
        QVERIFY2(e.isEmpty(), qPrintable(e));
        QCOMPARE(ZarnTest::QueryValue(dsn, check), expected);
    }

    // Deleting or changing one record changes exactly its row, or is refused and changes nothing.
    // The record acted on is the one whose last field reads "a".
    void keyCases_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("setup");   // statements separated by "|"
        QTest::addColumn<QString>("select");  // the result edited
        QTest::addColumn<QString>("deleted"); // the table's rows after deleting the record; "!": refused
        QTest::addColumn<QString>("updated"); // after setting its last field to "z"
        const QString nullableUnique = "CREATE TABLE sk (u INTEGER UNIQUE, v VARCHAR(10))|"
                                       "INSERT INTO sk VALUES (NULL, 'a')|INSERT INTO sk VALUES (NULL, "
                                       "'b')|INSERT INTO sk VALUES (1, 'c')";
        const QString partialUnique =
            "CREATE TABLE sk (email VARCHAR(20) NOT NULL, deleted INTEGER NOT NULL, v VARCHAR(10))|"
            "CREATE UNIQUE INDEX sk_live ON sk (email) WHERE deleted = 0|"
            "INSERT INTO sk VALUES ('m@x', 1, 'old')|INSERT INTO sk VALUES ('m@x', 1, 'old')|"
            "INSERT INTO sk VALUES ('m@x', 0, 'a')";
        const QString duplicates = "CREATE TABLE sk (n INTEGER, v VARCHAR(10))|"
                                   "INSERT INTO sk VALUES (1, 'a')|INSERT INTO sk VALUES (1, 'a')|"
                                   "INSERT INTO sk VALUES (2, 'b')";
        const QString composite = "CREATE TABLE sk (k1 INTEGER NOT NULL, k2 INTEGER NOT NULL, v VARCHAR(10), "
                                  "PRIMARY KEY (k1, k2))|"
                                  "INSERT INTO sk VALUES (1, 1, 'b')|INSERT INTO sk VALUES (1, 2, 'a')|"
                                  "INSERT INTO sk VALUES (2, 1, 'c')";
        // A composite unique key with a nullable column holds several rows with the same values.
        const QString nullableComposite =
            "CREATE TABLE sk (k1 INTEGER NOT NULL, k2 INTEGER, v VARCHAR(10), "
            "UNIQUE (k1, k2))|"
            "INSERT INTO sk VALUES (1, NULL, 'a')|INSERT INTO sk VALUES (1, NULL, 'b')";
        for (const QString &dsn : {ZarnTest::SqliteDsn(), ZarnTest::PgDsn()}) {
            const QByteArray db = IsPg(dsn) ? "pg " : "sqlite ";
            QTest::newRow(db + "nullable unique") << dsn << nullableUnique << "SELECT u, v FROM sk"
                                                  << "-,b;1,c"
                                                  << "-,b;-,z;1,c";
            QTest::newRow(db + "partial unique") << dsn << partialUnique << "SELECT email, deleted, v FROM sk"
                                                 << "m@x,1,old;m@x,1,old"
                                                 << "m@x,0,z;m@x,1,old;m@x,1,old";
            QTest::newRow(db + "duplicate rows without a key") << dsn << duplicates << "SELECT n, v FROM sk"
                                                               << "!"
                                                               << "!";
            QTest::newRow(db + "composite primary key") << dsn << composite << "SELECT k2, k1, v FROM sk"
                                                        << "1,1,b;2,1,c"
                                                        << "1,1,b;1,2,z;2,1,c";
            QTest::newRow(db + "nullable composite unique")
                << dsn << nullableComposite << "SELECT k1, k2, v FROM sk"
                << "1,-,b"
                << "1,-,b;1,-,z";
        }
    }
    void keyCases()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, setup);
        QFETCH(QString, select);
        QFETCH(QString, deleted);
        QFETCH(QString, updated);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        auto make = [&] {
            c.Execute(QStringLiteral("DROP TABLE IF EXISTS sk"));
            for (const QString &sql : setup.split(QLatin1Char('|')))
                c.Execute(sql);
        };
        make();
        const QString before = Rows(c, QStringLiteral("sk"));
        TQuery q(&c);
        q.SQL() << select;
        q.Open();
        QVERIFY2(q.CanModify(), qPrintable(q.ModifyRefusal()));
        const int last = q.FieldCount() - 1;

        GoTo(q, last, QStringLiteral("a"));
        q.Edit();
        q.Fields(last)->SetAsString(QStringLiteral("z"));
        QString e = ErrorOf([&] { q.Post(); });
        if (updated == QLatin1String("!")) {
            QVERIFY2(e.contains(QStringLiteral("特定できません")), qPrintable(e));
            QCOMPARE(q.State(), dsEdit);
            QCOMPARE(Rows(c, QStringLiteral("sk")), before);
            q.Cancel();
        } else {
            QVERIFY2(e.isEmpty(), qPrintable(e));
            QCOMPARE(Rows(c, QStringLiteral("sk")), updated);
        }

        q.Close();
        make();
        q.Open();
        GoTo(q, last, QStringLiteral("a"));
        e = ErrorOf([&] { q.Delete(); });
        if (deleted == QLatin1String("!")) {
            QVERIFY2(e.contains(QStringLiteral("特定できません")), qPrintable(e));
            QCOMPARE(Rows(c, QStringLiteral("sk")), before);
        } else {
            QVERIFY2(e.isEmpty(), qPrintable(e));
            QCOMPARE(Rows(c, QStringLiteral("sk")), deleted);
        }
        QVERIFY(!c.InTransaction());
    }

    // The undo also holds inside an open transaction, which stays usable.
    void refusedInsideTransaction_data() { Dbs(); }
    void refusedInsideTransaction()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        c.Execute(QStringLiteral("DROP TABLE IF EXISTS sk"));
        c.Execute(QStringLiteral("CREATE TABLE sk (n INTEGER, v VARCHAR(10))"));
        c.Execute(QStringLiteral("INSERT INTO sk VALUES (1, 'a'), (1, 'a'), (2, 'b')"));
        TQuery q(&c);
        q.SQL() << QStringLiteral("SELECT n, v FROM sk ORDER BY n");
        q.Open();
        c.BeginTrans();
        c.Execute(QStringLiteral("UPDATE sk SET n = 3 WHERE v = 'b'"));
        QVERIFY(ErrorOf([&] { q.Delete(); }).contains(QStringLiteral("特定できません")));
        QVERIFY(c.InTransaction());
        c.CommitTrans();
        QCOMPARE(Rows(c, QStringLiteral("sk")), QStringLiteral("1,a;1,a;3,b"));
    }

    // Through the real grid: an unchanged new record above the edited row is dropped, and the edit
    // and the click still land on the record shown in that row; a multi-record delete stops at the
    // first record that does not match exactly one row.
    void gridActsOnTheRowShown_data() { Dbs(); }
    void gridActsOnTheRowShown()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        c.Execute(QStringLiteral("DROP TABLE IF EXISTS sk"));
        c.Execute(QStringLiteral("CREATE TABLE sk (id INTEGER PRIMARY KEY, v VARCHAR(10))"));
        c.Execute(
            QStringLiteral("INSERT INTO sk VALUES (1, 'v1'), (2, 'v2'), (3, 'v3'), (4, 'v4'), (5, 'v5')"));
        TQuery q(&c);
        q.SQL() << QStringLiteral("SELECT id, v FROM sk ORDER BY id");
        TDataSetModel model;
        model.SetDataSet(&q);
        TZarnDBGrid grid;
        grid.setModel(&model);
        grid.resize(400, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        q.Open();

        auto rowOf = [&](const QString &id) {
            for (int r = 0; r < model.rowCount(); ++r)
                if (model.data(model.index(r, 0)).toString() == id)
                    return r;
            return -1;
        };
        // A new record above id 4: rows id1, id2, new, id3, id4, id5.
        q.SetRecNo(3);
        q.Insert();
        QCOMPARE(rowOf(QStringLiteral("4")), 4);
        QVERIFY(model.setData(model.index(rowOf(QStringLiteral("4")), 1), QStringLiteral("edited")));
        QCOMPARE(q.Fields(0)->AsString(), QStringLiteral("4"));
        q.Post();
        QCOMPARE(Rows(c, QStringLiteral("sk")), QStringLiteral("1,v1;2,v2;3,v3;4,edited;5,v5"));

        q.SetRecNo(1);
        q.Insert();
        grid.setCurrentIndex(model.index(rowOf(QStringLiteral("4")), 1));
        QCOMPARE(q.Fields(0)->AsString(), QStringLiteral("4"));
        QCOMPARE(grid.currentIndex().row(), rowOf(QStringLiteral("4")));

        // Two identical rows without a key, selected with one that could be deleted.
        c.Execute(QStringLiteral("DROP TABLE IF EXISTS sd"));
        c.Execute(QStringLiteral("CREATE TABLE sd (n INTEGER, v VARCHAR(10))"));
        c.Execute(QStringLiteral("INSERT INTO sd VALUES (1, 'a'), (1, 'a'), (2, 'b')"));
        q.Close();
        q.SQL() = QStringList{QStringLiteral("SELECT n, v FROM sd ORDER BY n")};
        q.Open();
        grid.SetOptions(grid.Options() | dgMultiSelect);
        for (int r : {0, 2})
            grid.SelectedRows().Select(&q, q.BookmarkAt(r));
        TPrompt::Instance().QueueYes();
        QVERIFY(ErrorOf([&] { grid.DeleteRecords(); }).contains(QStringLiteral("特定できません")));
        QCOMPARE(Rows(c, QStringLiteral("sd")), QStringLiteral("1,a;1,a;2,b"));
        QCOMPARE(q.RecordCount(), 3);
        TPrompt::Instance().Clear();
    }

    // A record inserted through the grid gets the values the database filled in (a serial key, a
    // default) and can be edited and deleted at once.
    void insertThenEdit_data() { Dbs(); }
    void insertThenEdit()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        c.Execute(QStringLiteral("DROP TABLE IF EXISTS si"));
        c.Execute(IsPg(dsn) ? QStringLiteral("CREATE TABLE si (id SERIAL PRIMARY KEY, v VARCHAR(10), "
                                             "made VARCHAR(10) DEFAULT 'def')")
                            : QStringLiteral("CREATE TABLE si (id INTEGER PRIMARY KEY, v VARCHAR(10), "
                                             "made VARCHAR(10) DEFAULT 'def')"));
        c.Execute(QStringLiteral("INSERT INTO si (v) VALUES ('first')"));
        TQuery q(&c);
        q.SQL() << QStringLiteral("SELECT id, v, made FROM si ORDER BY id");
        q.Open();
        for (const QString &v : {QStringLiteral("second"), QStringLiteral("third")}) {
            q.Append();
            q.Fields(1)->SetAsString(v);
            q.Post();
        }
        QCOMPARE(q.Fields(0)->AsString(), QStringLiteral("3"));
        QCOMPARE(q.Fields(2)->AsString(), QStringLiteral("def"));
        q.Prior();
        QCOMPARE(q.Fields(0)->AsString(), QStringLiteral("2"));
        q.Edit();
        q.Fields(1)->SetAsString(QStringLiteral("edited"));
        q.Post();
        q.Last();
        q.Delete();
        QCOMPARE(Rows(c, QStringLiteral("si")), QStringLiteral("1,first,def;2,edited,def"));
        // A record of defaults only.
        q.Append();
        q.Post();
        QCOMPARE(q.Fields(2)->AsString(), QStringLiteral("def"));
        QVERIFY(!q.Fields(0)->IsNull());
    }

    // Integers keep the column's range: 64 bits for every SQLite integer and a PostgreSQL BIGINT,
    // through editing, the grid and the duplicate; 32 bits for a PostgreSQL INTEGER.
    void integers64_data() { Dbs(); }
    void integers64()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        c.Execute(QStringLiteral("DROP TABLE IF EXISTS sb"));
        c.Execute(IsPg(dsn)
                      ? QStringLiteral("CREATE TABLE sb (id BIGINT PRIMARY KEY, n BIGINT, i INTEGER)")
                      : QStringLiteral("CREATE TABLE sb (id INTEGER PRIMARY KEY, n INTEGER, i INTEGER)"));
        c.Execute(QStringLiteral("INSERT INTO sb VALUES (3000000000, 9000000000000000000, 1)"));
        TQuery q(&c);
        q.SQL() << QStringLiteral("SELECT id, n, i FROM sb ORDER BY id");
        q.Open();
        QCOMPARE(q.Fields(1)->AsString(), QStringLiteral("9000000000000000000"));
        q.Edit();
        q.Fields(1)->SetAsString(QStringLiteral("-9223372036854775808"));
        const QString e = ErrorOf([&] { q.Fields(2)->SetAsString(QStringLiteral("3000000001")); });
        QCOMPARE(e.isEmpty(), !IsPg(dsn));
        q.Post();
        TDataSetModel model;
        model.SetDataSet(&q);
        QVERIFY(model.setData(model.index(0, 1), QStringLiteral("9223372036854775807")));
        q.Post();
        DuplicateRecord(&q);
        q.Fields(0)->SetAsString(QStringLiteral("3000000002"));
        q.Post();
        QCOMPARE(Rows(c, QStringLiteral("sb")),
                 IsPg(dsn) ? QStringLiteral("3000000000,9223372036854775807,1;"
                                            "3000000002,9223372036854775807,1")
                           : QStringLiteral("3000000000,9223372036854775807,3000000001;"
                                            "3000000002,9223372036854775807,3000000001"));
        QVERIFY(!ErrorOf([&] {
                     q.Edit();
                     q.Fields(1)->SetAsString(QStringLiteral("9223372036854775808"));
                 }).isEmpty());
        q.Cancel();
    }

    // A text of several commands counts the rows of every one, also after one that changed none.
    void multiResultCount()
    {
        TConnection c;
        ZarnTest::Connect(c, ZarnTest::PgDsn());
        c.Execute(QStringLiteral("DROP TABLE IF EXISTS sm"));
        c.Execute(QStringLiteral("CREATE TABLE sm (id INTEGER, v VARCHAR(10))"));
        c.Execute(QStringLiteral("INSERT INTO sm VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
        const QString several =
            QStringLiteral("UPDATE sm SET v = 'x' WHERE id = 0; UPDATE sm SET v = 'y' WHERE id <= 2; "
                           "SELECT 1; DELETE FROM sm WHERE id = 3");
        // A user's text holding several statements is refused before anything is sent.
        QVERIFY(!ErrorOf([&] { c.Execute(several); }).isEmpty());
        QCOMPARE(ZarnTest::Psql(QStringLiteral("SELECT string_agg(v, ',' ORDER BY id) FROM sm")).trimmed(),
                 QStringLiteral("a,b,c"));
        // Texts the program sends itself (here from a translator) may hold several: every result
        // counts, also after one that changed no row, and a failing later statement raises.
        qint64 counted = -1;
        QString laterError;
        c.SetSqlTranslator([&](const QString &sql) {
            if (sql == QLatin1String("SELECT 'several'")) {
                counted = c.Execute(several);
                laterError = ErrorOf(
                    [&] { c.Execute(QStringLiteral("UPDATE sm SET v = 'z'; UPDATE sm SET id = 'text'")); });
            }
            return sql;
        });
        c.Execute(QStringLiteral("SELECT 'several'"));
        c.SetSqlTranslator({});
        QCOMPARE(counted, qint64(3));
        QVERIFY(!laterError.isEmpty());
        QCOMPARE(c.Execute(QStringLiteral("UPDATE sm SET v = 'x' WHERE id = 0")), qint64(0));
    }

    // A fetch that fails part-way keeps the rows read before it and reports the failure.
    void fetchErrorKeepsRows()
    {
        TConnection c;
        ZarnTest::Connect(c, ZarnTest::PgDsn());
        TQuery q(&c);
        // The server computes a cursor's rows as they are fetched: row 1500 fails in a later batch.
        q.SQL() << QStringLiteral("SELECT n, 1 / (n - 1500) AS r FROM generate_series(1, 3000) n");
        q.Open();
        const int first = q.LoadedCount();
        const QString e = ErrorOf([&] { q.RecordCount(); });
        QVERIFY2(e.contains(QStringLiteral("division")) || e.contains(QStringLiteral("ゼロ")), qPrintable(e));
        QVERIFY2(q.LoadedCount() > first, qPrintable(QString::number(q.LoadedCount())));
        for (int row = 0; row < q.LoadedCount(); ++row)
            QCOMPARE(q.CellText(row, 0), QString::number(row + 1));
        // Read ahead on a worker thread: the same rows, then the same failure.
        TQuery ahead(&c);
        ahead.SQL() = q.SQL();
        ahead.Open();
        {
            TReadAhead hold(&ahead);
            QCOMPARE(ErrorOf([&] { ahead.RecordCount(); }), e);
        }
        QCOMPARE(ahead.LoadedCount(), q.LoadedCount());
        for (int row = 0; row < ahead.LoadedCount(); ++row)
            QCOMPARE(ahead.CellText(row, 0), QString::number(row + 1));
    }

    // Where a transaction call would lose a result's unread rows, they are read first through the
    // connection's reader; when it stops, the transaction does not begin.
    void readToEndBeforeTransaction()
    {
        TConnection c;
        ZarnTest::Connect(c, ZarnTest::SqliteDsn());
        c.Execute(QStringLiteral("DROP TABLE IF EXISTS sr"));
        c.Execute(QStringLiteral("CREATE TABLE sr (id INTEGER PRIMARY KEY)"));
        QStringList values;
        for (int i = 1; i <= 2000; ++i)
            values << QStringLiteral("(%1)").arg(i);
        c.Execute(QStringLiteral("INSERT INTO sr VALUES ") + values.join(QLatin1Char(',')));
        TQuery q(&c);
        q.SQL() << QStringLiteral("SELECT id FROM sr ORDER BY id");
        q.Open();
        QVERIFY(!q.AllFetched());
        int calls = 0;
        c.SetReadToEnd([&](TQuery &query) {
            ++calls;
            query.FetchMore(100);
            throw EZarnError(QStringLiteral("stopped"));
        });
        QCOMPARE(ErrorOf([&] { c.BeginTrans(); }), QStringLiteral("stopped"));
        QVERIFY(!c.InTransaction());
        c.SetReadToEnd([&](TQuery &query) {
            ++calls;
            query.RecordCount();
        });
        c.BeginTrans();
        QCOMPARE(calls, 2);
        QCOMPARE(q.RecordCount(), 2000);
        c.RollbackTrans();
        // Storing a record back needs no transaction call on SQLite: the rest stays unread.
        q.Close();
        q.Open();
        q.Edit();
        q.Fields(0)->SetAsString(QStringLiteral("0"));
        q.Post();
        QCOMPARE(calls, 2);
        QVERIFY(!q.AllFetched());
        QCOMPARE(q.RecordCount(), 2000);
    }
};

QTEST_MAIN(TestStoreOneRow)
#include "tst_StoreOneRow.moc"
