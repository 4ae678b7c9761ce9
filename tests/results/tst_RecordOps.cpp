// Field copy texts, select all and the record copy on real result sets, on SQLite and PostgreSQL.
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"
#include "results/CopyText.h"
#include "support/RecordFixture.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QtTest>

using namespace zarn;
using ZarnTest::TProgressRecorder;

class TestRecordOps : public QObject {
    Q_OBJECT
    ZarnTest::TRecordDb FDb[2];
    QString FStatus;
    TProgressRecorder FProgress;

    ZarnTest::TRecordDb &Db()
    {
        QFETCH_GLOBAL(int, db);
        return FDb[db];
    }
    TRecordOpsEnv Env(TDataSet *ds, int hiddenField = -1)
    {
        TRecordOpsEnv env;
        env.DataSet = ds;
        if (hiddenField >= 0)
            env.ColumnVisible = [hiddenField](int k) { return k != hiddenField; };
        env.Progress = &FProgress;
        env.Status = [this](const QString &t) { FStatus = t; };
        return env;
    }

private slots:
    void initTestCase()
    {
        ZarnTest::InitOdbc();
        TPrompt::Instance().SetScripted(true);
        FDb[0].Open(QStringLiteral("sqlite"));
        FDb[1].Open(QStringLiteral("pg"));
    }
    void initTestCase_data()
    {
        QTest::addColumn<int>("db");
        QTest::newRow("sqlite") << 0;
        QTest::newRow("pg") << 1;
    }
    void init()
    {
        FStatus = QStringLiteral("(untouched)");
        FProgress = TProgressRecorder();
        TPrompt::Instance().Clear();
    }

    void fieldTexts()
    {
        auto &db = Db();
        db.Recreate(
            "rops_types",
            "id INTEGER, amount NUMERIC(10,2), ratio REAL, name VARCHAR(20), d DATE, t TIME, ts TIMESTAMP");
        db.Exec("INSERT INTO rops_types VALUES (1, 12.34, 1.5, '社員', '2003-04-05', '06:07:08', "
                "'2003-04-05 06:07:08')");
        db.Exec("INSERT INTO rops_types VALUES (2, -0.75, 0.25, '', NULL, NULL, '2024-12-31 23:59:59')");
        db.Exec("INSERT INTO rops_types VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
        auto q = db.Query("SELECT * FROM rops_types ORDER BY id");
        QStringList rows;
        for (q->First(); !q->Eof(); q->Next()) {
            QStringList cells;
            for (int k = 0; k < q->FieldCount(); ++k)
                cells << FieldTextForCopy(q->Fields(k));
            rows << cells.join(u'|');
        }
        // NULLs sort first on SQLite and last on PostgreSQL.
        const QString nulls = QStringLiteral("||||||");
        QStringList expected = {"1|12.34|1.5|社員|2003/04/05|06:07:08|2003/04/05 06:07:08",
                                "2|-0.75|0.25||||2024/12/31 23:59:59"};
        if (db.Pg())
            expected.append(nulls);
        else
            expected.prepend(nulls);
        QCOMPARE(rows, expected);
    }

    void fieldTextsOfDateForms()
    {
        auto &db = Db();
        db.Recreate("rops_dates", "id INTEGER, d DATE, t TIME, ts TIMESTAMP");
        db.Exec("INSERT INTO rops_dates VALUES (1, '1999-12-31', '23:59:59.75', '2003-04-05 06:07:08.5')");
        db.Exec("INSERT INTO rops_dates VALUES (2, '2000-02-29', '00:00:00', '2003-04-05 00:00:00')");
        // Seconds and every digit of a fraction are kept.
        QStringList expected = {"1999/12/31|23:59:59.75|2003/04/05 06:07:08.5",
                                "2000/02/29|00:00:00|2003/04/05 00:00:00"};
        if (!db.Pg()) {
            // SQLite keeps what it is given: other forms are read as date-times.
            db.Exec("INSERT INTO rops_dates VALUES (3, '2003-04-05 06:07:08', '06:07', '2003-04-05')");
            expected << "2003/04/05|06:07:00|2003/04/05 00:00:00";
            // Forms the fast path does not take keep every digit of their fraction too.
            db.Exec("INSERT INTO rops_dates VALUES (5, '2003-4-5', '6:07:08.5', '2003-04-05 6:07:08.25')");
            expected << "2003/04/05|06:07:08.5|2003/04/05 06:07:08.25";
        }
        auto q = db.Query("SELECT d, t, ts FROM rops_dates ORDER BY id");
        QStringList rows;
        for (q->First(); !q->Eof(); q->Next())
            rows << FieldTextForCopy(q->Fields(0)) + '|' + FieldTextForCopy(q->Fields(1)) + '|' +
                        FieldTextForCopy(q->Fields(2));
        QCOMPARE(rows, expected);

        if (!db.Pg()) {
            // A value that is no date at all: the data layer's error, not a made-up text.
            db.Exec("INSERT INTO rops_dates VALUES (4, '2003-13-45', NULL, NULL)");
            q = db.Query("SELECT d FROM rops_dates WHERE id = 4");
            QVERIFY_THROWS_EXCEPTION(EZarnError, FieldTextForCopy(q->Fields(0)));
            // Nor a time that does not exist, in either form.
            db.Exec("INSERT INTO rops_dates VALUES (6, NULL, '12:00:60', '2003-04-05 12:00:60')");
            db.Exec("INSERT INTO rops_dates VALUES (7, NULL, '24:30:00', '2003-04-05 6:60:00')");
            q = db.Query("SELECT t, ts FROM rops_dates WHERE id >= 6 ORDER BY id");
            for (; !q->Eof(); q->Next()) {
                QVERIFY_THROWS_EXCEPTION(EZarnError, FieldTextForCopy(q->Fields(0)));
                QVERIFY_THROWS_EXCEPTION(EZarnError, FieldTextForCopy(q->Fields(1)));
            }
        }
    }

    void fieldTextsOfOtherTypes()
    {
        auto &db = Db();
        db.Recreate("rops_other", "id INTEGER, flag BOOLEAN, data " + db.Blob());
        db.Exec(db.Pg() ? "INSERT INTO rops_other VALUES (1, TRUE, '\\x0102'::bytea)"
                        : "INSERT INTO rops_other VALUES (1, 1, X'0102')");
        db.Exec("INSERT INTO rops_other VALUES (2, NULL, NULL)");
        auto q = db.Query("SELECT flag, data FROM rops_other ORDER BY id");
        const TField *flag = q->Fields(0), *data = q->Fields(1);
        // Whatever type the driver reports, a Boolean field reads "(未)"; a long binary field reads
        // its hexadecimal digits, as the short binary types do, so that it can be pasted back.
        if (flag->DataType() == ftBoolean)
            QCOMPARE(FieldTextForCopy(flag), QStringLiteral("(未)"));
        if (data->DataType() == ftBlob)
            QCOMPARE(FieldTextForCopy(data), QStringLiteral("0102"));
        QVERIFY(flag->DataType() == ftBoolean || data->DataType() == ftBlob);
        q->Next();
        QCOMPARE(FieldTextForCopy(flag), QString());
        QCOMPARE(FieldTextForCopy(data), QString());
    }

    void copy()
    {
        auto &db = Db();
        db.Recreate("rops_src", "id INTEGER, name VARCHAR(20), amount NUMERIC(10,2), note VARCHAR(20)");
        db.Exec("INSERT INTO rops_src VALUES (1, '一郎', 10.25, 'a')");
        db.Exec("INSERT INTO rops_src VALUES (2, '二郎', NULL, 'b')");
        db.Exec("INSERT INTO rops_src VALUES (3, '三郎', 3.75, 'c')");
        db.Exec("INSERT INTO rops_src VALUES (4, '', -4.25, NULL)");
        auto src = db.Query("SELECT * FROM rops_src ORDER BY id");
        // Selected in the order 4, 1, 2: the selection keeps record order.
        const TRecordSelection sel = ZarnTest::SelectRecNos(src.get(), {4, 1, 2});

        std::optional<QString> text = CopyRecords(Env(src.get()), sel, 0);
        QVERIFY(text);
        QCOMPARE(*text, QStringLiteral("id\tname\tamount\tnote\r\n1\t一郎\t10.25\ta\r\n2\t二郎\t\tb\r\n"
                                       "4\t\t-4.25\t\r\n"));
        QCOMPARE(FStatus, QStringLiteral("3件コピー"));
        QCOMPARE(FProgress.Calls, TProgressRecorder::Run("レコードコピー中", 3, 3));
        QCOMPARE(src->RecNo(), 4);

        // A hidden column leaves its cell out of every line.
        text = CopyRecords(Env(src.get(), 2), sel, 0);
        QCOMPARE(*text, QStringLiteral("id\tname\tnote\r\n1\t一郎\ta\r\n2\t二郎\tb\r\n4\t\t\r\n"));

        // Without a selection only the current cell's own text, and the status stays.
        src->SetRecNo(2);
        FStatus = "(untouched)";
        FProgress = TProgressRecorder();
        QCOMPARE(CopyRecords(Env(src.get()), TRecordSelection(), 1), std::optional<QString>("二郎"));
        QCOMPARE(CopyRecords(Env(src.get()), TRecordSelection(), 2), std::optional<QString>(""));
        QCOMPARE(FStatus, QStringLiteral("(untouched)"));
        QCOMPARE(FProgress.Calls, QStringList());

        // STOP: nothing to put on the clipboard, no status text.
        FProgress.StopAt = 2;
        QVERIFY_THROWS_EXCEPTION(EZarnError, CopyRecords(Env(src.get()), sel, 0));
        QCOMPARE(FProgress.Calls.last(), QStringLiteral("End"));
        QCOMPARE(FStatus, QStringLiteral("(untouched)"));

        src->Close();
        QVERIFY(!CopyRecords(Env(src.get()), sel, 0));
    }

    void selectAll()
    {
        auto &db = Db();
        db.Recreate("rops_sel", "id INTEGER");
        for (int i = 1; i <= 5; ++i)
            db.Exec(QStringLiteral("INSERT INTO rops_sel VALUES (%1)").arg(i));
        auto q = db.Query("SELECT * FROM rops_sel ORDER BY id");

        // Ctrl+click on indicator cells toggles, a plain click selects one record alone.
        TRecordSelection sel = ZarnTest::SelectRecNos(q.get(), {4, 2, 5, 4});
        QCOMPARE(sel.Count(), 2);
        q->SetRecNo(2);
        QCOMPARE(sel.Items().first(), q->GetBookmark());
        q->SetRecNo(3);
        sel.SelectOnly(q->GetBookmark());
        QCOMPARE(sel.Count(), 1);

        // Select all keeps the earlier selection and the record order.
        QCOMPARE(SelectAllRecords(Env(q.get()), sel), 5);
        QCOMPARE(FStatus, QStringLiteral("5件選択"));
        QCOMPARE(FProgress.Calls, TProgressRecorder::Run("全レコード選択中", -1, 5));
        QCOMPARE(q->RecNo(), 5);
        QCOMPARE(sel.Count(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(q->IndexOfBookmark(sel.Items().at(i)), i);
        QCOMPARE(*CopyRecords(Env(q.get()), sel, 0), QStringLiteral("id\r\n1\r\n2\r\n3\r\n4\r\n5\r\n"));

        // STOP: the records marked so far stay marked and are counted.
        sel.Clear();
        FProgress = TProgressRecorder();
        FProgress.StopAt = 3;
        QVERIFY_THROWS_EXCEPTION(EZarnError, SelectAllRecords(Env(q.get()), sel));
        QCOMPARE(sel.Count(), 2);
        QCOMPARE(FStatus, QStringLiteral("2件選択"));
        QCOMPARE(FProgress.Calls.last(), QStringLiteral("End"));

        // Without an open result: the data layer's error and 0.
        q->Close();
        sel.Purge(q.get());
        QCOMPARE(sel.Count(), 0);
        FStatus.clear();
        QVERIFY_THROWS_EXCEPTION(EZarnError, SelectAllRecords(Env(q.get()), sel));
        QCOMPARE(FStatus, QStringLiteral("0件選択"));
    }

    void cleanupTestCase()
    {
        for (auto &db : FDb)
            if (db.Conn)
                db.Drop({"rops_types", "rops_dates", "rops_other", "rops_src", "rops_sel"});
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestRecordOps t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_RecordOps.moc"
