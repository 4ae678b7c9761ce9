// The record paste and duplicate, storing records through real result sets on SQLite and
// PostgreSQL, checked through a second connection.
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"
#include "support/RecordFixture.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QtTest>

using namespace zarn;
using ZarnTest::AskedTexts;
using ZarnTest::TProgressRecorder;

class TestRecordPaste : public QObject {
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

    void copyThenPaste()
    {
        auto &db = Db();
        const QString cols = "id INTEGER, name VARCHAR(20), amount NUMERIC(10,2), note VARCHAR(20)";
        db.Recreate("rpas_src", cols);
        db.Recreate("rpas_dst", cols);
        db.Exec("INSERT INTO rpas_src VALUES (1, '一郎', 10.25, 'a')");
        db.Exec("INSERT INTO rpas_src VALUES (2, '二郎', NULL, 'b')");
        db.Exec("INSERT INTO rpas_src VALUES (3, '三郎', 3.75, 'c')");
        db.Exec("INSERT INTO rpas_src VALUES (4, '', -4.25, NULL)");
        auto src = db.Query("SELECT * FROM rpas_src ORDER BY id");
        const TRecordSelection sel = ZarnTest::SelectRecNos(src.get(), {1, 2, 4});
        auto dst = db.Query("SELECT * FROM rpas_dst ORDER BY id");

        // Copied with one column hidden and pasted where it is shown: the header line has too
        // few cells; nothing is stored.
        const QString hidden = *CopyRecords(Env(src.get(), 3), sel, 0);
        FStatus = "(untouched)";
        QCOMPARE(PasteRecords(Env(dst.get()), hidden), 0);
        QCOMPARE(AskedTexts(), QStringList{"1レコードのデータ項目数が一致していません。"});
        QCOMPARE(FStatus, QStringLiteral("(untouched)"));
        QCOMPARE(db.Stored("rpas_dst"), QStringList());

        // Copied with every column: the header is skipped, the records stored.
        const QString all = *CopyRecords(Env(src.get()), sel, 0);
        FProgress = TProgressRecorder();
        QCOMPARE(PasteRecords(Env(dst.get()), all), 3);
        QCOMPARE(AskedTexts(), QStringList());
        QCOMPARE(FStatus, QStringLiteral("3件貼付"));
        QCOMPARE(FProgress.Calls, TProgressRecorder::Run("レコード挿入中", 4, 4));
        // The text cannot tell NULL from an empty string: a character field gets the empty string.
        const QStringList expected = {"1|一郎|10.25|a", "2|二郎|<null>|b", "4||-4.25|"};
        QCOMPARE(db.Stored("rpas_dst"), expected);
        QCOMPARE(dst->RecordCount(), 3);
        QCOMPARE(dst->State(), dsBrowse);
    }

    void pasteRules()
    {
        auto &db = Db();
        db.Recreate("rpas_rules", "id INTEGER, name VARCHAR(20), note VARCHAR(20)");
        auto q = db.Query("SELECT * FROM rpas_rules ORDER BY id");

        // One word: nothing happens, nothing is said.
        QCOMPARE(PasteRecords(Env(q.get()), "hello\r\n"), 0);
        QCOMPARE(FStatus, QStringLiteral("(untouched)"));
        QCOMPARE(AskedTexts(), QStringList());

        // Empty clipboard.
        QCOMPARE(PasteRecords(Env(q.get()), ""), 0);
        QCOMPARE(FStatus, QStringLiteral("0件貼付"));

        // Only visible columns are compared with the header, and only they are set; LF and CR ends.
        QCOMPARE(PasteRecords(Env(q.get(), 2), "id\tname\tXX\n1\tA\tskip\r2\t\tskip"), 2);
        QCOMPARE(FStatus, QStringLiteral("2件貼付"));
        QCOMPARE(db.Stored("rpas_rules"), (QStringList{"1|A|<null>", "2||<null>"}));

        // A header is only recognised on the first line; a later one is a record that fails.
        QCOMPARE(PasteRecords(Env(q.get()), "3\tC\tc\nid\tname\tnote"), 1);
        QStringList asked = AskedTexts();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].endsWith("\r異常のため処理を中断しました。"), qPrintable(asked[0]));
        QCOMPARE(db.Stored("rpas_rules"), (QStringList{"1|A|<null>", "2||<null>", "3|C|c"}));

        // A cell count error stops at its line; the lines before it stay stored.
        FStatus = "(untouched)";
        QCOMPARE(PasteRecords(Env(q.get()), "4\tD\td\r\n5\tE\r\n6\tF\tf\r\n"), 1);
        QCOMPARE(AskedTexts(), QStringList{"2レコードのデータ項目数が一致していません。"});
        QCOMPARE(FStatus, QStringLiteral("(untouched)"));
        QCOMPARE(db.Stored("rpas_rules").size(), 4);

        // STOP during the run: the records before it stay, no status text.
        FProgress = TProgressRecorder();
        FProgress.StopAt = 2;
        try {
            PasteRecords(Env(q.get()), "7\tG\tg\n8\tH\th\n");
            QFAIL("STOP did not end the paste");
        } catch (const EZarnError &e) {
            QCOMPARE(e.Message(), QStringLiteral("2件目で処理を中断しました"));
        }
        QCOMPARE(FProgress.Calls.last(), QStringLiteral("End"));
        QCOMPARE(FStatus, QStringLiteral("(untouched)"));
        QCOMPARE(db.Stored("rpas_rules").size(), 5);
        QCOMPARE(q->State(), dsBrowse);
    }

    void pasteStoreFailure()
    {
        auto &db = Db();
        db.Recreate("rpas_fail", "id INTEGER PRIMARY KEY, qty INTEGER");
        auto q = db.Query("SELECT * FROM rpas_fail ORDER BY id");

        // A non-number for an integer column: the message names the value.
        QCOMPARE(PasteRecords(Env(q.get()), "1\t10\r\n2\tx\r\n3\t30\r\n"), 1);
        QStringList asked = AskedTexts();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].contains("x") && asked[0].endsWith("\r異常のため処理を中断しました。"),
                 qPrintable(asked[0]));
        QCOMPARE(FStatus, QStringLiteral("(untouched)"));
        QCOMPARE(db.Stored("rpas_fail"), QStringList{"1|10"});
        QCOMPARE(q->State(), dsBrowse);

        // A record the database refuses: its own text.
        QCOMPARE(PasteRecords(Env(q.get()), "5\t50\r\n1\t11\r\n"), 1);
        asked = AskedTexts();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].contains(db.Pg() ? "duplicate key" : "UNIQUE", Qt::CaseInsensitive),
                 qPrintable(asked[0]));
        QVERIFY(asked[0].endsWith("\r異常のため処理を中断しました。"));
        QCOMPARE(db.Stored("rpas_fail"), (QStringList{"1|10", "5|50"}));
        QCOMPARE(q->State(), dsBrowse);
        QCOMPARE(q->RecordCount(), 2);
    }

    void duplicate()
    {
        auto &db = Db();
        db.Recreate("rpas_dup", "id INTEGER, big BIGINT, amount NUMERIC(30,10), ratio DOUBLE PRECISION, "
                                "name VARCHAR(20), ts TIMESTAMP, data " +
                                    db.Blob());
        db.Exec(db.Pg()
                    ? "INSERT INTO rpas_dup VALUES (1, 9007199254740993, 12345678901234567890.0123456789, "
                      "0.1, '社員', '2003-04-05 06:07:08.5', '\\x00ff0a'::bytea)"
                    : "INSERT INTO rpas_dup VALUES (1, 9007199254740993, 1234567.0123456789, "
                      "0.1, '社員', '2003-04-05 06:07:08.5', X'00FF0A')");
        db.Exec("INSERT INTO rpas_dup VALUES (2, NULL, NULL, NULL, '', NULL, NULL)");
        auto q = db.Query("SELECT * FROM rpas_dup ORDER BY id");
        const QStringList before = db.Stored("rpas_dup", "id, name");

        // On the first record: inserted right after it, not stored until posted.
        q->First();
        QList<QVariant> values;
        for (int k = 0; k < q->FieldCount(); ++k)
            values << q->Fields(k)->Value();
        DuplicateRecord(q.get());
        QCOMPARE(q->State(), dsInsert);
        QCOMPARE(q->RecNo(), 2);
        for (int k = 0; k < q->FieldCount(); ++k)
            QCOMPARE(q->Fields(k)->Value(), values.at(k));
        QCOMPARE(db.Stored("rpas_dup", "id, name"), before);
        q->Post();
        // Binary data, the 2^53 + 1 integer and the exact decimal arrive unchanged.
        QCOMPARE(db.Stored("rpas_dup", "id, name"), (QStringList{before[0], before[0], before[1]}));
        QCOMPARE(q->RecordCount(), 3);

        // On the last record: appended at the end; Cancel leaves nothing behind.
        q->Last();
        DuplicateRecord(q.get());
        QCOMPARE(q->State(), dsInsert);
        QCOMPARE(q->RecNo(), 4);
        QVERIFY(q->Fields(1)->IsNull());
        QVERIFY(!q->Fields(4)->IsNull());
        QCOMPARE(q->Fields(4)->AsString(), QString());
        q->Cancel();
        QCOMPARE(q->RecordCount(), 3);
        QCOMPARE(db.Stored("rpas_dup", "id, name").size(), 3);

        q->Close();
        DuplicateRecord(q.get());
        QCOMPARE(q->State(), dsInactive);
    }

    void cleanupTestCase()
    {
        for (auto &db : FDb)
            if (db.Conn)
                db.Drop({"rpas_src", "rpas_dst", "rpas_rules", "rpas_fail", "rpas_dup"});
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestRecordPaste t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_RecordPaste.moc"
