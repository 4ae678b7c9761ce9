// Editing results through the data layer, stored back with bound parameters, on SQLite and
// PostgreSQL.
#include "platform/data/Connection.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/FieldStorage.h"
#include "platform/data/Query.h"
#include "support/DbFixture.h"
#include "support/TestEnv.h"

#include <QtTest>

using namespace zarn;
using ZarnTest::ErrorOf;

// Qt Test suite for editing results through TQuery. Each slot paired with Dbs runs once on SQLite
// and once on PostgreSQL. Each of those slots calls MakeTables first, so no test depends on what
// an earlier one left behind. Checks go through Db, a separate read, to see what was really stored
// rather than the data set's own rows.
class TestDataEdit : public QObject {
    Q_OBJECT

    static void Dbs()
    {
        // Shared body for the per-backend _data slots: one row per backend, and the test fetches
        // its DSN from the "dsn" column.
        QTest::addColumn<QString>("dsn");
        QTest::newRow("sqlite") << ZarnTest::SqliteDsn();
        QTest::newRow("pg") << ZarnTest::PgDsn();
    }
    // tde_k (id key, val, n, d) with rows 1..3; tde_nokey (a, b) with (1,'x') twice and (2,'y').
    static void MakeTables(TConnection &c)
    {
        // Drops all three tables before recreating them, so a rerun or an earlier test's rows
        // never carry over. tde_o is recreated empty; canModify uses it in a sub-select and in
        // joins.
        for (const char *t : {"tde_k", "tde_nokey", "tde_o"})
            c.Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(t)));
        c.Execute(QStringLiteral("CREATE TABLE tde_k (id INTEGER PRIMARY KEY, val VARCHAR(20), n INTEGER, d DATE)"));
        // Row 2 has a NULL date, which storeWithKey later fills with 2024/02/29.
        c.Execute(QStringLiteral("INSERT INTO tde_k VALUES (1, 'one', 10, '2024-01-01'), (2, 'two', 20, NULL), "
                                 "(3, 'three', 30, '2024-03-03')"));
        c.Execute(QStringLiteral("CREATE TABLE tde_nokey (a INTEGER, b VARCHAR(10))"));
        // The two identical (1,'x') rows give storeWithoutKey a record that its values alone
        // cannot single out.
        c.Execute(QStringLiteral("INSERT INTO tde_nokey VALUES (1, 'x'), (1, 'x'), (2, 'y')"));
        c.Execute(QStringLiteral("CREATE TABLE tde_o (id INTEGER, k_id INTEGER)"));
    }
    // Reads one value through ZarnTest::QueryValue on the DSN, independent of the TQuery under
    // test, so it shows what the database holds.
    static QString Db(const QString &dsn, const QString &sql) { return ZarnTest::QueryValue(dsn, sql); }
    static void Open(TQuery &q, const QString &sql)
    {
        // Close comes first so a query that is already open can take new SQL. Assigning the list
        // replaces the whole text with this one statement.
        q.Close();
        q.SQL() = QStringList{sql};
        q.Open();
    }

private slots:
    void initTestCase() { ZarnTest::InitOdbc(); }

    void singleTableSelect_data()
    {
        // IsSingleTableSelect must read past quoting, comments and string literals. Commas and
        // JOIN inside them do not count, and a sub-select in WHERE keeps the text single-table. A
        // real join, a comma list, a derived table, UNION, a missing FROM or a WITH makes it not
        // single.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("single");
        QTest::newRow("star") << "SELECT * FROM t" << true;
        QTest::newRow("where with sub-select") << "select a from t where a in (select x from u, v)" << true;
        QTest::newRow("quoted name and comment") << "SELECT \"a,b\" /* , */ FROM \"t x\" -- , u\nORDER BY 1" << true;
        QTest::newRow("literal with comma") << "SELECT 'x, y' FROM t WHERE b = 'JOIN'" << true;
        QTest::newRow("join") << "SELECT t.* FROM t JOIN u ON u.id = t.id" << false;
        QTest::newRow("left join") << "SELECT t.a FROM t LEFT OUTER JOIN u ON 1 = 1" << false;
        QTest::newRow("comma join") << "SELECT a FROM t, u WHERE t.x = u.x" << false;
        QTest::newRow("sub-select in from") << "SELECT a FROM (SELECT a FROM t) x" << false;
        QTest::newRow("union") << "SELECT a FROM t UNION SELECT a FROM u" << false;
        QTest::newRow("no from") << "SELECT 1" << false;
        QTest::newRow("with") << "WITH x AS (SELECT 1) SELECT * FROM x" << false;
    }
    void singleTableSelect()
    {
        QFETCH(QString, sql);
        QFETCH(bool, single);
        QCOMPARE(IsSingleTableSelect(sql), single);
    }

    // Text typed into a field: converted to its type, or refused naming the field and the text.
    void fieldText_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored"); // "NULL" for NULL, "!" for a refusal
        // Integer text is trimmed: " 42 " stores 42.
        QTest::newRow("integer") << int(ftInteger) << 0 << " 42 " << "42";
        QTest::newRow("integer text") << int(ftInteger) << 0 << "abc" << "!";
        // 40000 is above the smallint maximum of 32767, so it is refused even though it is a valid
        // number.
        QTest::newRow("integer range") << int(ftSmallint) << 0 << "40000" << "!";
        // Empty text makes a non-string field NULL, while for ftString it stays an empty string
        // (row "string empty").
        QTest::newRow("integer empty") << int(ftInteger) << 0 << "" << "NULL";
        QTest::newRow("bcd") << int(ftBCD) << 10 << "-12.50" << "-12.50";
        // The thousands separator in "1,000" is not accepted for BCD.
        QTest::newRow("bcd text") << int(ftBCD) << 10 << "1,000" << "!";
        QTest::newRow("float") << int(ftFloat) << 0 << "1e3" << "1e3";
        // Slashes and one-digit month or day are normalised to ISO form: 2024/1/2 becomes
        // 2024-01-02.
        QTest::newRow("date slashes") << int(ftDate) << 0 << "2024/1/2" << "2024-01-02";
        QTest::newRow("date iso") << int(ftDate) << 0 << "2024-01-02" << "2024-01-02";
        QTest::newRow("date invalid") << int(ftDate) << 0 << "2024/13/45" << "!";
        // A date with a time part is refused unless that part is exactly midnight: 10:00, a second
        // or a fraction are refused, while 00:00:00 is accepted.
        QTest::newRow("date with time") << int(ftDate) << 0 << "2024/01/02 10:00" << "!";
        // A datetime without seconds gains :00, and a date alone gains 00:00:00. Trailing zeros of
        // a fraction are dropped: .123450 is stored as .12345.
        QTest::newRow("datetime") << int(ftDateTime) << 0 << "2003/04/05 06:07" << "2003-04-05 06:07:00";
        QTest::newRow("datetime micro") << int(ftDateTime) << 0 << "2003-04-05 06:07:08.123450"
                                        << "2003-04-05 06:07:08.12345";
        QTest::newRow("datetime date only") << int(ftDateTime) << 0 << "2003/04/05" << "2003-04-05 00:00:00";
        QTest::newRow("time") << int(ftTime) << 0 << "6:07:08" << "06:07:08";
        QTest::newRow("time invalid") << int(ftTime) << 0 << "25:00" << "!";
        // Second 60 is refused for both time and datetime.
        QTest::newRow("time second 60") << int(ftTime) << 0 << "12:00:60" << "!";
        QTest::newRow("datetime second 60") << int(ftDateTime) << 0 << "2003/04/05 12:00:60" << "!";
        // The fraction .50 is stored as .5.
        QTest::newRow("time fraction") << int(ftTime) << 0 << "12:00:00.50" << "12:00:00.5";
        QTest::newRow("date with a second") << int(ftDate) << 0 << "2024/01/02 00:00:01" << "!";
        QTest::newRow("date with a fraction") << int(ftDate) << 0 << "2024/01/02 00:00:00.5" << "!";
        QTest::newRow("date at midnight") << int(ftDate) << 0 << "2024/01/02 00:00:00" << "2024-01-02";
        QTest::newRow("string empty") << int(ftString) << 5 << "" << "";
        // Size counts characters, not bytes: five Japanese characters fit in size 5, six do not.
        QTest::newRow("string fits") << int(ftWideString) << 5 << "日本語テキ" << "日本語テキ";
        QTest::newRow("string too long") << int(ftWideString) << 5 << "日本語テキス" << "!";
        // 𠮷 is one character but two UTF-16 units. It counts once, so "𠮷a" fits in size 2.
        QTest::newRow("string surrogate counts once") << int(ftString) << 2 << "𠮷a" << "𠮷a";
        // A memo with size 0 takes 5000 characters.
        QTest::newRow("memo unlimited") << int(ftMemo) << 0 << QString(5000, QLatin1Char('m'))
                                        << QString(5000, QLatin1Char('m'));
        // Boolean text "True" is stored as "1".
        QTest::newRow("boolean") << int(ftBoolean) << 0 << "True" << "1";
        QTest::newRow("boolean text") << int(ftBoolean) << 0 << "(未)" << "!";
        // Blob text is read as hex: "00ff" becomes the two bytes 0x00 and 0xFF. fromLatin1 with an
        // explicit length of 2 keeps the leading NUL byte.
        QTest::newRow("blob hex") << int(ftBlob) << 0 << "00ff" << QString::fromLatin1("\x00\xff", 2);
        QTest::newRow("blob text") << int(ftBlob) << 0 << "(未)" << "!";
    }
    void fieldText()
    {
        QFETCH(int, type);
        QFETCH(int, size);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QByteArray out;
        // Starts true, so the NULL case proves that Parse itself returned false.
        bool present = true;
        // e holds the error text that ErrorOf catches, empty when Parse succeeds. Refusals must
        // quote both the field name given here and the text.
        QString e = ErrorOf([&] { present = fieldtext::Parse(TFieldType(type), size, QStringLiteral("項目"), text, out); });
        if (stored == QLatin1String("!")) {
            QVERIFY2(e.contains(QStringLiteral("項目")) && e.contains(text), qPrintable(e));
        } else if (stored == QLatin1String("NULL")) {
            QVERIFY(e.isEmpty());
            QVERIFY(!present);
        } else {
            QVERIFY2(e.isEmpty(), qPrintable(e));
            QVERIFY(present);
            // Blob bytes are compared as Latin-1, one byte per character. Every other type is
            // compared as UTF-8 text.
            QCOMPARE(out, TFieldType(type) == ftBlob ? stored.toLatin1() : stored.toUtf8());
        }
    }

    // The date-time reading: a fraction is a part of a second, a 60th second is no time.
    void dateTimeReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read"); // "yyyy-MM-dd hh:mm:ss.zzz"; empty when invalid
        // The fraction is read as part of a second: .5 is 500 ms and .05 is 50 ms, not 5 ms.
        // Digits beyond milliseconds are not kept, so .123456 reads as .123.
        QTest::newRow("half second") << "2003/04/05 06:07:08.5" << "2003-04-05 06:07:08.500";
        QTest::newRow("hundredths") << "2003-04-05T06:07:08.05" << "2003-04-05 06:07:08.050";
        QTest::newRow("microseconds") << "2003/04/05 06:07:08.123456" << "2003-04-05 06:07:08.123";
        // A time alone lands on the base date 1899-12-30.
        QTest::newRow("time only") << "6:07:08.5" << "1899-12-30 06:07:08.500";
        QTest::newRow("second 60") << "12:00:60" << "";
        QTest::newRow("minute 60") << "2003/04/05 12:60:00" << "";
        // An impossible value, such as February 30, minute 60 or second 60, gives an invalid
        // QDateTime. The check compares that as an empty string.
        QTest::newRow("february 30") << "2003/02/30" << "";
    }
    void dateTimeReading()
    {
        QFETCH(QString, text);
        QFETCH(QString, read);
        const QDateTime dt = fieldtext::ParseDateTime(text);
        QCOMPARE(dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) : QString(), read);
    }

    void canModify_data() { Dbs(); }
    void canModify()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        MakeTables(c);
        TQuery q(&c);
        // Allowed: a single table, even with a sub-select in WHERE and even without a key
        // (tde_nokey). Refused: joins, even when only one table's columns are selected,
        // aggregates, computed columns, UNION and a select without a table.
        const QList<QPair<QString, bool>> cases = {
            {"SELECT * FROM tde_k", true},
            {"SELECT val, id FROM tde_k WHERE id IN (SELECT k_id FROM tde_o)", true},
            {"SELECT * FROM tde_nokey", true},
            {"SELECT k.id, o.id FROM tde_k k JOIN tde_o o ON o.k_id = k.id", false},
            {"SELECT k.* FROM tde_k k JOIN tde_o o ON o.k_id = k.id", false},
            {"SELECT count(*) FROM tde_k", false},
            {"SELECT id, val || 'x' AS v FROM tde_k", false},
            {"SELECT id FROM tde_k UNION SELECT id FROM tde_o", false},
            {"SELECT 1 AS one", false},
        };
        for (const auto &t : cases) {
            Open(q, t.first);
            // ModifyRefusal is added to the failure message, so a wrong verdict shows the reason
            // the query gave.
            QVERIFY2(q.CanModify() == t.second, qPrintable(t.first + QStringLiteral(": ") + q.ModifyRefusal()));
        }
        TConnection ro;
        // The third argument true opens this connection read-only. Even a single-table select must
        // then be refused, with the reference-mode text.
        ZarnTest::Connect(ro, dsn, true);
        TQuery r(&ro);
        Open(r, QStringLiteral("SELECT * FROM tde_k"));
        QVERIFY(!r.CanModify());
        QVERIFY(r.ModifyRefusal().contains(QStringLiteral("参照モード")));
    }

    // Edit, insert, append and delete each store one row, seen by another connection.
    void storeWithKey_data() { Dbs(); }
    void storeWithKey()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        MakeTables(c);
        TQuery q(&c);
        Open(q, QStringLiteral("SELECT * FROM tde_k ORDER BY id"));
        QVERIFY(q.CanModify());
        // SetRecNo is 1-based, so record 2 here is id 2.
        q.SetRecNo(2);
        q.Edit();
        QCOMPARE(q.State(), dsEdit);
        // SetAsString converts at once. The slashed date is checked against ftDate rules, and
        // 2024/02/29 is valid because 2024 is a leap year.
        q.FieldByName(QStringLiteral("val"))->SetAsString(QStringLiteral("二番"));
        q.FieldByName(QStringLiteral("d"))->SetAsString(QStringLiteral("2024/02/29"));
        q.Post();
        QCOMPARE(q.State(), dsBrowse);
        QCOMPARE(q.FieldByName(QStringLiteral("val"))->AsString(), QStringLiteral("二番"));
        QCOMPARE(Db(dsn, "SELECT val FROM tde_k WHERE id = 2"), QStringLiteral("二番"));
        // Db returns dates with slashes; the stored value is the same day.
        QCOMPARE(Db(dsn, "SELECT d FROM tde_k WHERE id = 2"), QStringLiteral("2024/02/29"));
        // The other two rows keep their values, so the update touched id 2 alone.
        QCOMPARE(Db(dsn, "SELECT count(*) FROM tde_k WHERE val = 'one' OR val = 'three'"), QStringLiteral("2"));

        // Insert goes before the current record and stays there once posted.
        q.Insert();
        QCOMPARE(q.State(), dsInsert);
        // Insert opens the new record at the current position, record 2. The edited id 2 moves to
        // record 3.
        QCOMPARE(q.RecNo(), 2);
        q.FieldByName(QStringLiteral("id"))->SetAsString(QStringLiteral("15"));
        q.FieldByName(QStringLiteral("val"))->SetAsString(QStringLiteral("inserted"));
        q.Post();
        QCOMPARE(q.RecNo(), 2);
        // CellText takes a 0-based row and column: (1,1) is val of record 2 and (2,1) is val of
        // record 3.
        QCOMPARE(q.CellText(1, 1), QStringLiteral("inserted"));
        QCOMPARE(q.CellText(2, 1), QStringLiteral("二番"));
        QCOMPARE(Db(dsn, "SELECT val FROM tde_k WHERE id = 15"), QStringLiteral("inserted"));
        // n was never set, so the stored row has NULL there.
        QCOMPARE(Db(dsn, "SELECT count(*) FROM tde_k WHERE id = 15 AND n IS NULL"), QStringLiteral("1"));

        // Append, then moving off the record posts it.
        q.Append();
        // Four records exist (three original plus id 15), so the appended one is record 5.
        QCOMPARE(q.RecNo(), 5);
        q.FieldByName(QStringLiteral("id"))->SetAsString(QStringLiteral("40"));
        q.FieldByName(QStringLiteral("n"))->SetAsString(QStringLiteral("400"));
        // First is called without Post, and leaving the modified new record posts it.
        q.First();
        QCOMPARE(q.State(), dsBrowse);
        QCOMPARE(Db(dsn, "SELECT n FROM tde_k WHERE id = 40"), QStringLiteral("400"));

        // An unchanged new record disappears when left; Cancel drops a new one.
        q.Append();
        q.First();
        // The Append was never filled, so leaving it drops it. The count stays 5: the three
        // original rows, id 15 and id 40.
        QCOMPARE(q.RecordCount(), 5);
        q.Insert();
        q.Cancel();
        QCOMPARE(q.RecordCount(), 5);
        // After Cancel drops an insert made at record 1, the position stays at 1.
        QCOMPARE(q.RecNo(), 1);

        // Order is now 1, 15, 2, 3, 40, so record 3 is id 2.
        q.SetRecNo(3); // id 2
        QCOMPARE(q.Fields(0)->AsString(), QStringLiteral("2"));
        q.Delete();
        QCOMPARE(q.RecordCount(), 4);
        // After Delete the current record is the next one, id 3.
        QCOMPARE(q.Fields(0)->AsString(), QStringLiteral("3"));
        QCOMPARE(Db(dsn, "SELECT count(*) FROM tde_k WHERE id = 2"), QStringLiteral("0"));
        // 5 rows minus id 2 leaves 4 in the database: ids 1, 15, 3 and 40.
        QCOMPARE(Db(dsn, "SELECT count(*) FROM tde_k"), QStringLiteral("4"));
    }

    // Without a key a record is located by its values; identical rows are refused.
    void storeWithoutKey_data() { Dbs(); }
    void storeWithoutKey()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        MakeTables(c);
        TQuery q(&c);
        // With ORDER BY a the rows are (1,'x'), (1,'x') and (2,'y'), so Last is the one unique
        // row.
        Open(q, QStringLiteral("SELECT a, b FROM tde_nokey ORDER BY a"));
        QVERIFY(q.CanModify());
        q.Last(); // (2, 'y')
        q.Edit();
        q.Fields(1)->SetAsString(QStringLiteral("z"));
        // The old values (2,'y') match one row only, so the update is stored.
        q.Post();
        QCOMPARE(Db(dsn, "SELECT b FROM tde_nokey WHERE a = 2"), QStringLiteral("z"));
        q.First(); // one of the two (1, 'x')
        q.Edit();
        q.Fields(1)->SetAsString(QStringLiteral("w"));
        // Both (1,'x') rows match the old values, so the post is refused. The count of 'x' rows
        // staying at 2 shows that neither row changed.
        QString e = ErrorOf([&] { q.Post(); });
        QVERIFY2(e.contains(QStringLiteral("特定できません")), qPrintable(e));
        QCOMPARE(q.State(), dsEdit); // still pending
        QCOMPARE(Db(dsn, "SELECT count(*) FROM tde_nokey WHERE b = 'x'"), QStringLiteral("2"));
        // Moving off a modified record tries to post first, so Next raises the same refusal.
        QVERIFY(!ErrorOf([&] { q.Next(); }).isEmpty()); // moving off tries to post: refused again
        q.Cancel();
        // Cancel restores the value read from the database.
        QCOMPARE(q.Fields(1)->AsString(), QStringLiteral("x"));
        // Delete locates the row by its values in the same way, so it is refused for the
        // duplicate, and all three rows remain.
        QVERIFY(!ErrorOf([&] { q.Delete(); }).isEmpty());
        QCOMPARE(Db(dsn, "SELECT count(*) FROM tde_nokey"), QStringLiteral("3"));
    }

    // Two connections edit the same record: the second post fails and the first value stays.
    void optimisticLocking_data() { Dbs(); }
    void optimisticLocking()
    {
        QFETCH(QString, dsn);
        TConnection a, b;
        ZarnTest::Connect(a, dsn);
        ZarnTest::Connect(b, dsn);
        MakeTables(a);
        TQuery qa(&a), qb(&b);
        Open(qa, QStringLiteral("SELECT * FROM tde_k ORDER BY id"));
        Open(qb, QStringLiteral("SELECT * FROM tde_k ORDER BY id"));
        // Both queries hold val 'one' for id 1 before either one edits. Neither moves after Open,
        // so both edit record 1.
        qa.RecordCount();
        qb.RecordCount();
        qa.Edit();
        qa.FieldByName(QStringLiteral("val"))->SetAsString(QStringLiteral("first"));
        qa.Post();
        qb.Edit();
        qb.FieldByName(QStringLiteral("val"))->SetAsString(QStringLiteral("second"));
        // qb's post checks val against the 'one' it read. After qa's post the database holds
        // 'first', no row matches, and the post fails with the other-user message.
        QString e = ErrorOf([&] { qb.Post(); });
        QVERIFY2(e.contains(QStringLiteral("他のユーザー")), qPrintable(e));
        QCOMPARE(qb.State(), dsEdit);
        QCOMPARE(Db(dsn, "SELECT val FROM tde_k WHERE id = 1"), QStringLiteral("first"));
        qb.Cancel();
        // A record deleted by the other connection cannot be deleted again.
        qa.Delete();
        e = ErrorOf([&] { qb.Delete(); });
        QVERIFY2(e.contains(QStringLiteral("他のユーザー")), qPrintable(e));
        QCOMPARE(qb.RecordCount(), 3);
    }

    // A value that does not convert, or a refused post, leaves the record pending and the
    // database unchanged.
    void refusedValues_data() { Dbs(); }
    void refusedValues()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        MakeTables(c);
        TQuery q(&c);
        Open(q, QStringLiteral("SELECT * FROM tde_k ORDER BY id"));
        q.Edit();
        QString e = ErrorOf([&] { q.FieldByName(QStringLiteral("n"))->SetAsString(QStringLiteral("abc")); });
        QVERIFY2(e.contains(QStringLiteral("n")) && e.contains(QStringLiteral("abc")), qPrintable(e));
        e = ErrorOf([&] { q.FieldByName(QStringLiteral("d"))->SetAsString(QStringLiteral("2024/13/45")); });
        QVERIFY2(e.contains(QStringLiteral("2024/13/45")), qPrintable(e));
        // 21 characters for VARCHAR(20): the message must quote the size 20.
        e = ErrorOf([&] { q.FieldByName(QStringLiteral("val"))->SetAsString(QString(21, QLatin1Char('v'))); });
        QVERIFY2(e.contains(QStringLiteral("20")), qPrintable(e));
        QCOMPARE(q.State(), dsEdit);
        QVERIFY(!q.Modified());
        // Empty text sets the integer n to NULL but the string val to an empty string, and both
        // are stored as such.
        q.FieldByName(QStringLiteral("n"))->SetAsString(QString());
        QVERIFY(q.FieldByName(QStringLiteral("n"))->IsNull());
        q.FieldByName(QStringLiteral("val"))->SetAsString(QString());
        QVERIFY(!q.FieldByName(QStringLiteral("val"))->IsNull());
        q.Post();
        QCOMPARE(Db(dsn, "SELECT count(*) FROM tde_k WHERE id = 1 AND n IS NULL AND val = ''"), QStringLiteral("1"));

        // A key that already exists: the database's error, the record still pending.
        q.Append();
        q.FieldByName(QStringLiteral("id"))->SetAsString(QStringLiteral("3"));
        QVERIFY(!ErrorOf([&] { q.Post(); }).isEmpty());
        QCOMPARE(q.State(), dsInsert);
        q.FieldByName(QStringLiteral("id"))->SetAsString(QStringLiteral("4"));
        q.Post();
        QCOMPARE(Db(dsn, "SELECT count(*) FROM tde_k"), QStringLiteral("4"));
        // After the post the query is back in browse, so setting a field without Edit is refused.
        QVERIFY(!ErrorOf([&] { q.FieldByName(QStringLiteral("id"))->SetAsString(QStringLiteral("5")); }).isEmpty());
    }

    void readOnlyRefusal_data() { Dbs(); }
    void readOnlyRefusal()
    {
        QFETCH(QString, dsn);
        {
            // The tables are built on a writable connection in its own scope. It is destroyed
            // before the read-only one opens.
            TConnection w;
            ZarnTest::Connect(w, dsn);
            MakeTables(w);
        }
        TConnection c;
        ZarnTest::Connect(c, dsn, true);
        TQuery q(&c);
        Open(q, QStringLiteral("SELECT * FROM tde_k ORDER BY id"));
        // Calls each of the four methods that start a change through a pointer to member. Each
        // must be refused with the reference-mode text and leave the state at dsBrowse.
        for (auto op : {&TDataSet::Edit, &TDataSet::Insert, &TDataSet::Append, &TDataSet::Delete}) {
            QString e = ErrorOf([&] { (q.*op)(); });
            QVERIFY2(e.contains(QStringLiteral("参照モード")), qPrintable(e));
            QCOMPARE(q.State(), dsBrowse);
        }
        QCOMPARE(q.RecordCount(), 3);
        QCOMPARE(Db(dsn, "SELECT count(*) FROM tde_k"), QStringLiteral("3"));
    }

    // Values go as bound parameters: quotes, backslashes and Japanese round-trip exactly.
    void parametersRoundTrip_data() { Dbs(); }
    void parametersRoundTrip()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        MakeTables(c);
        c.Execute(QStringLiteral("DROP TABLE IF EXISTS tde_p"));
        // A separate table with TEXT, TIMESTAMP and NUMERIC columns, types that tde_k lacks.
        c.Execute(QStringLiteral("CREATE TABLE tde_p (id INTEGER PRIMARY KEY, t TEXT, ts TIMESTAMP, amount NUMERIC(10,2))"));
        // Quotes, a backslash, a statement end followed by DROP, a comment marker, Japanese, a
        // surrogate pair, half-width kana and a tab. The text must come back exactly.
        const QString nasty = QStringLiteral("O'Reilly \"q\" \\ '); DROP TABLE tde_p; -- 日本語 𠮷 ｶﾅ\ttab");
        TQuery q(&c);
        Open(q, QStringLiteral("SELECT * FROM tde_p"));
        q.Append();
        q.Fields(0)->SetAsString(QStringLiteral("1"));
        q.Fields(1)->SetAsString(nasty);
        // A quarter second fraction on a timestamp, read back below with the same .25.
        q.Fields(2)->SetAsString(QStringLiteral("2003/04/05 06:07:08.25"));
        q.Fields(3)->SetAsString(QStringLiteral("1234.50"));
        q.Post();
        q.Edit();
        // Doubling the text covers the UPDATE path as well as the INSERT.
        q.Fields(1)->SetAsString(nasty + nasty);
        q.Post();
        // A new query reads back what was stored, not the rows that q holds.
        TQuery r(&c);
        Open(r, QStringLiteral("SELECT * FROM tde_p"));
        QCOMPARE(r.Fields(1)->AsString(), nasty + nasty);
        QCOMPARE(r.Fields(2)->AsString(), QStringLiteral("2003/04/05 06:07:08.25"));
        // NUMERIC is compared as the number 1234.5, whatever text form it takes.
        QCOMPARE(r.Fields(3)->Value().toDouble(), 1234.5);
        // Editing the re-read record checks the changed column against its original value.
        r.Edit();
        // The post succeeds only if the database finds the timestamp still equal to the original
        // value read back, .25 fraction included.
        r.Fields(2)->SetAsString(QStringLiteral("2003/04/05 06:07:09"));
        r.Post();
        QCOMPARE(Db(dsn, "SELECT ts FROM tde_p"), QStringLiteral("2003/04/05 06:07:09"));
    }

    // Posts join the connection's open transaction; without one they are committed at once.
    void postsInTransaction_data() { Dbs(); }
    void postsInTransaction()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        MakeTables(c);
        TQuery q(&c);
        Open(q, QStringLiteral("SELECT * FROM tde_k ORDER BY id"));
        // The post runs inside the open transaction, so RollbackTrans undoes it and the database
        // still shows 'one'.
        c.BeginTrans();
        q.Edit();
        q.Fields(1)->SetAsString(QStringLiteral("in transaction"));
        q.Post();
        c.RollbackTrans();
        QCOMPARE(Db(dsn, "SELECT val FROM tde_k WHERE id = 1"), QStringLiteral("one"));
    }

    // A run of new records (one statement kept prepared) stays right across a refused record, a
    // rolled-back transaction and a change of the columns set.
    void appendRun_data() { Dbs(); }
    void appendRun()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        MakeTables(c);
        TQuery q(&c);
        Open(q, QStringLiteral("SELECT * FROM tde_k ORDER BY id"));
        // n is left unset when not given, so that insert carries fewer columns than the others.
        auto append = [&](const QString &id, const QString &val, const QString &n = QString()) {
            q.Append();
            q.Fields(0)->SetAsString(id);
            q.Fields(1)->SetAsString(val);
            if (!n.isEmpty())
                q.Fields(2)->SetAsString(n);
            q.Post();
        };
        append("4", "four", "40");
        append("5", "five", "50");
        // Duplicate key 1 makes the post fail with the record still in dsInsert. Cancel drops it
        // before the next append.
        QVERIFY(!ErrorOf([&] { append("1", "duplicate", "11"); }).isEmpty());
        q.Cancel();
        append("6", "six", "60");
        c.BeginTrans();
        // Row 7 is posted inside the transaction and then rolled back, and the appends after it
        // must still work.
        append("7", "seven", "70");
        c.RollbackTrans();
        // No n here, a different column set from the appends before it.
        append("8", "eight");
        append("9", "nine", "90");
        // 3 original rows plus 4, 5, 6, 8 and 9 makes 8.
        QCOMPARE(Db(dsn, "SELECT COUNT(*) FROM tde_k"), QStringLiteral("8"));
        QCOMPARE(Db(dsn, "SELECT COUNT(*) FROM tde_k WHERE id = 7"), QStringLiteral("0"));
        // COALESCE shows that n for id 8 is really NULL, with no value carried over from the
        // previous append.
        QCOMPARE(Db(dsn, "SELECT COALESCE(n, -1) FROM tde_k WHERE id = 8"), QStringLiteral("-1"));
        QCOMPARE(Db(dsn, "SELECT val || n FROM tde_k WHERE id = 9"), QStringLiteral("nine90"));
        QCOMPARE(Db(dsn, "SELECT val FROM tde_k WHERE id = 1"), QStringLiteral("one"));
    }

    // Bookmarks keep finding their records while records are inserted and appended.
    void bookmarksAcrossInserts_data() { Dbs(); }
    void bookmarksAcrossInserts()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        MakeTables(c);
        TQuery q(&c);
        Open(q, QStringLiteral("SELECT * FROM tde_k ORDER BY id"));
        // Record 3 is id 3, 'three'.
        q.SetRecNo(3);
        TBookmark b = q.GetBookmark();
        q.First();
        q.Insert();
        q.Fields(0)->SetAsString(QStringLiteral("0"));
        // Inserting at record 1 puts id 0 first, so 'three' moves to record 4. The three appends
        // (ids 100 to 102) come after it and do not move it.
        q.Post();
        for (int i = 0; i < 3; ++i) {
            q.Append();
            q.Fields(0)->SetAsString(QString::number(100 + i));
            q.Post();
        }
        q.GotoBookmark(b);
        QCOMPARE(q.RecNo(), 4);
        QCOMPARE(q.Fields(1)->AsString(), QStringLiteral("three"));
        q.SetRecNo(1);
        // Deleting record 1 (id 0) shifts positions, yet the bookmark stays valid and still finds
        // 'three'.
        q.Delete();
        QVERIFY(q.BookmarkValid(b));
        q.GotoBookmark(b);
        QCOMPARE(q.Fields(1)->AsString(), QStringLiteral("three"));
        // Deleting the bookmarked record itself makes b invalid.
        q.Delete();
        QVERIFY(!q.BookmarkValid(b));
    }

    // The grid model edits through the data set.
    void modelEditing()
    {
        TConnection c;
        ZarnTest::Connect(c, ZarnTest::SqliteDsn());
        MakeTables(c);
        TQuery q(&c);
        TDataSetModel model;
        model.SetDataSet(&q);
        Open(q, QStringLiteral("SELECT id, val FROM tde_k ORDER BY id"));
        // Model row and column are 0-based; column 1 is val.
        QVERIFY(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
        // setData puts the data set into dsEdit without posting, and the model shows the pending
        // value.
        QVERIFY(model.setData(model.index(1, 1), QStringLiteral("grid")));
        QCOMPARE(q.State(), dsEdit);
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("grid"));
        // A different row moves the data set, which posts row 1 (id 2) before editing row 2 (id
        // 3).
        QVERIFY(model.setData(model.index(2, 1), QStringLiteral("grid3"))); // posts record 2 first
        q.Post();
        QCOMPARE(Db(ZarnTest::SqliteDsn(), "SELECT val FROM tde_k WHERE id = 2"), QStringLiteral("grid"));
        QCOMPARE(Db(ZarnTest::SqliteDsn(), "SELECT val FROM tde_k WHERE id = 3"), QStringLiteral("grid3"));
        // With SetReadOnly on, the model no longer offers ItemIsEditable.
        model.SetReadOnly(true);
        QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
        q.Append();
        // An appended record shows as a fourth model row, and Cancel removes it.
        QCOMPARE(model.rowCount(), 4);
        q.Cancel();
        QCOMPARE(model.rowCount(), 3);
    }
};

QTEST_GUILESS_MAIN(TestDataEdit)
#include "tst_DataEdit.moc"
