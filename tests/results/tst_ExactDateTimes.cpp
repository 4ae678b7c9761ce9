// PostgreSQL timestamptz values keep their instant and dates and timestamps their era through
// duplicate, copy and paste, and CSV export and import, also when the session's time zone changes
// between reading and writing: two instants shown alike in New York at the end of summer time, and
// 44 BC beside 44 AD. Each copy is checked against its original through a second connection.
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/ui/Prompt.h"
#include "results/CopyText.h"
#include "results/CsvIO.h"
#include "results/RecordOps.h"
#include "support/DbFixture.h"
#include "support/TestEnv.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace zarn;

class TestExactDateTimes : public QObject
{
    Q_OBJECT

    // The copies (id + 10) that equal their originals in every column, as another session sees them.
    static QString EqualCopies()
    {
        return ZarnTest::QueryValue(ZarnTest::PgDsn(),
                                    "SELECT count(*) || ' of ' || (SELECT count(*) FROM xt WHERE id > 10) FROM xt a "
                                    "JOIN xt b ON b.id = a.id + 10 WHERE a.ts = b.ts AND a.d = b.d AND a.t = b.t");
    }
    // Makes the record whose first field reads ID current.
    static void GoTo(TQuery &q, int id)
    {
        for (q.First(); !q.Eof(); q.Next())
            if (q.Fields(0)->AsInteger() == id)
                return;
        QFAIL("no such record");
    }
    // Each line of TEXT that starts with an original's id (1 or 2, then SEPARATOR) gets the copy's.
    static QString Renumbered(QString text, QChar separator)
    {
        for (const char *id : {"1", "2"}) {
            const QString from = QStringLiteral("\n") + QLatin1String(id) + separator;
            text.replace(from, QStringLiteral("\n1") + QLatin1String(id) + separator);
            if (text.startsWith(from.mid(1)))
                text.replace(0, from.size() - 1, QStringLiteral("1") + QLatin1String(id) + separator);
        }
        return text;
    }

private slots:
    void initTestCase()
    {
        ZarnTest::InitOdbc();
        TPrompt::Instance().SetScripted(true);
    }

    void keepsInstantAndEra_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("between"); // run on the program's connection between read and write
        for (const char *op : {"duplicate", "copy and paste", "csv"}) {
            QTest::newRow(op) << op << "";
            QTest::newRow((QByteArray(op) + ", zone changed").constData()) << op << "SET TIME ZONE 'Asia/Tokyo'";
        }
    }
    void keepsInstantAndEra()
    {
        QFETCH(QString, operation);
        QFETCH(QString, between);
        TConnection c;
        ZarnTest::Connect(c, ZarnTest::PgDsn());
        c.Execute("DROP TABLE IF EXISTS xt");
        c.Execute("CREATE TABLE xt (id integer PRIMARY KEY, ts timestamptz, d date, t timestamp)");
        c.Execute("INSERT INTO xt VALUES (1, '2024-11-03 05:30Z', '0044-03-15 BC', '0044-03-15 10:00:00.25 BC')");
        c.Execute("INSERT INTO xt VALUES (2, '2024-11-03 06:30Z', '0044-03-15', '0044-03-15 10:00:00.25')");
        c.Execute("INSERT INTO xt VALUES (3, NULL, NULL, NULL)");
        c.Execute("SET TIME ZONE 'America/New_York'");
        TQuery q(&c);
        q.SQL() << "SELECT id, ts, d, t FROM xt WHERE id < 3 ORDER BY id";
        q.Open();
        // The grid shows both instants as New York's clock did.
        GoTo(q, 1);
        QCOMPARE(q.Fields(1)->AsString(), QStringLiteral("2024/11/03 01:30:00"));
        GoTo(q, 2);
        QCOMPARE(q.Fields(1)->AsString(), QStringLiteral("2024/11/03 01:30:00"));

        TRecordOpsEnv env;
        env.DataSet = &q;
        QTemporaryDir dir;
        const QString file = dir.filePath("xt.csv");
        QString text;
        if (operation == "duplicate") {
            for (int id : {1, 2}) {
                GoTo(q, id);
                DuplicateRecord(&q);
                q.Fields(0)->SetAsString(QString::number(id + 10));
                if (id == 2 && !between.isEmpty())
                    c.Execute(between);
                q.Post();
            }
        } else if (operation == "copy and paste") {
            TRecordSelection selection;
            for (q.First(); !q.Eof(); q.Next())
                selection.Select(&q, q.GetBookmark());
            text = CopyRecords(env, selection, -1).value_or(QString());
            QVERIFY2(text.contains("1\t2024/11/03 01:30:00-04\t0044/03/15 BC\t0044/03/15 10:00:00.25 BC\r\n"), qPrintable(text));
            QVERIFY2(text.contains("2\t2024/11/03 01:30:00-05\t0044/03/15\t0044/03/15 10:00:00.25\r\n"), qPrintable(text));
            if (!between.isEmpty())
                c.Execute(between);
            QCOMPARE(PasteRecords(env, Renumbered(text, u'\t')), 2);
        } else {
            TCsvEnv csv;
            csv.Connection = &c;
            csv.DataSet = &q;
            QVERIFY(CsvExport(csv, file, false).Ok);
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            text = QString::fromLatin1(f.readAll());
            f.close();
            QVERIFY2(text.contains("1,\"2024/11/03 01:30:00-04\",\"0044/03/15 BC\",\"0044/03/15 10:00:00.25 BC\"\r\n"),
                     qPrintable(text));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(Renumbered(text, u',').toLatin1());
            f.close();
            if (!between.isEmpty())
                c.Execute(between);
            QVERIFY(CsvImport(csv, file).Ok);
        }
        QCOMPARE(EqualCopies(), QStringLiteral("2 of 2"));
    }

    // A record that can no longer be told for sure (its row changed by another session) is not
    // copied with a guessed offset or era; NULLs copy as empty texts; rows alike in every column
    // copy their one text; a result of no single table keeps the texts the driver gives.
    void unsureRecords()
    {
        TConnection c;
        ZarnTest::Connect(c, ZarnTest::PgDsn());
        c.Execute("DROP TABLE IF EXISTS xt");
        c.Execute("CREATE TABLE xt (id integer PRIMARY KEY, ts timestamptz, d date, t timestamp)");
        c.Execute("INSERT INTO xt VALUES (1, '2024-11-03 05:30Z', '0044-03-15 BC', NULL)");
        c.Execute("INSERT INTO xt VALUES (2, NULL, NULL, NULL)");
        c.Execute("SET TIME ZONE 'America/New_York'");
        TQuery q(&c);
        q.SQL() << "SELECT id, ts, d, t FROM xt ORDER BY id";
        q.Open();
        GoTo(q, 2);
        QCOMPARE(FieldTextForCopy(q.Fields(1)), QString());
        QCOMPARE(FieldTextForCopy(q.Fields(2)), QString());
        GoTo(q, 1);
        ZarnTest::QueryValue(ZarnTest::PgDsn(), "UPDATE xt SET ts = '2024-11-03 07:30Z' WHERE id = 1 RETURNING 1");
        const QString e = ZarnTest::ErrorOf([&] { FieldTextForCopy(q.Fields(1)); });
        QVERIFY2(e.contains(QStringLiteral("確かめられません")), qPrintable(e));

        // Rows alike in every column have one exact text.
        c.Execute("DROP TABLE IF EXISTS xu");
        c.Execute("CREATE TABLE xu (ts timestamptz, d date)");
        c.Execute("INSERT INTO xu VALUES ('2024-11-03 06:30Z', '0044-03-15 BC'), ('2024-11-03 06:30Z', '0044-03-15 BC')");
        q.Close();
        q.SQL().clear();
        q.SQL() << "SELECT ts, d FROM xu";
        q.Open();
        QCOMPARE(FieldTextForCopy(q.Fields(0)) + ' ' + FieldTextForCopy(q.Fields(1)),
                 QStringLiteral("2024/11/03 01:30:00-05 0044/03/15 BC"));

        q.Close();
        q.SQL().clear();
        q.SQL() << "SELECT a.id, a.d FROM xt a JOIN xt b ON b.id = a.id WHERE a.id = 1";
        q.Open();
        QCOMPARE(FieldTextForCopy(q.Fields(1)), QStringLiteral("0044/03/15"));
    }

    // Where the zone the result was read in names one instant for the local time, the offset
    // comes from the zone itself: the row is not read again (here it is gone), and the text reads
    // back to the instant stored.
    void offsetFromTheZone_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("utc");
        QTest::addColumn<QString>("text");
        QTest::newRow("summer") << "America/New_York" << "2024-07-01 12:00Z" << "2024/07/01 08:00:00-04";
        QTest::newRow("winter, fraction") << "America/New_York" << "2024-01-15 12:00:00.5Z"
                                          << "2024/01/15 07:00:00.5-05";
        QTest::newRow("half hour") << "Asia/Kolkata" << "2024-07-01 12:00Z" << "2024/07/01 17:30:00+05:30";
        QTest::newRow("utc") << "UTC" << "2024-07-01 12:00Z" << "2024/07/01 12:00:00+00";
    }
    void offsetFromTheZone()
    {
        QFETCH(QString, zone);
        QFETCH(QString, utc);
        QFETCH(QString, text);
        TConnection c;
        ZarnTest::Connect(c, ZarnTest::PgDsn());
        c.Execute("DROP TABLE IF EXISTS xz");
        c.Execute("CREATE TABLE xz (id integer PRIMARY KEY, ts timestamptz)");
        c.Execute("INSERT INTO xz VALUES (1, '" + utc + "')");
        c.Execute("SET TIME ZONE '" + zone + "'");
        TQuery q(&c);
        q.SQL() << "SELECT id, ts FROM xz";
        q.Open();
        ZarnTest::QueryValue(ZarnTest::PgDsn(), "DELETE FROM xz RETURNING 1");
        QCOMPARE(FieldTextForCopy(q.Fields(1)), text);
        QCOMPARE(ZarnTest::QueryValue(ZarnTest::PgDsn(), "SELECT CAST(CAST('" + QString(text).replace('/', '-') +
                                                              "' AS timestamptz) = CAST('" + utc +
                                                              "' AS timestamptz) AS text)"),
                 QString("true"));
    }
};

QTEST_MAIN(TestExactDateTimes)
#include "tst_ExactDateTimes.moc"
