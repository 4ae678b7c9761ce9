// CSV export and import on real databases and real files.
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/text/Cp932.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Prompt.h"
#include "results/CsvIO.h"
#include "results/Unit7.h"
#include "support/TestEnv.h"
#include "support/WindowProgress.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest>

using namespace zarn;
using ZarnTest::TWindowProgress;

namespace
{

QString UserFor(const QString &dsn)
{
    return dsn == ZarnTest::PgDsn() ? ZarnTest::PgUser() : QString();
}
QString PasswordFor(const QString &dsn)
{
    return dsn == ZarnTest::PgDsn() ? ZarnTest::PgPassword() : QString();
}

QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray Sjis(const QString &text)
{
    return Cp932Encode(text);
}

// The texts of the message boxes since the last call.
QStringList Messages()
{
    QStringList texts;
    for (const TPrompt::TAsked &a : TPrompt::Instance().TakeAsked())
        texts << a.Text;
    return texts;
}

} // namespace

class TestCsvIO : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    std::unique_ptr<TConnection> FConnection;
    std::unique_ptr<TQuery> FQuery;
    TRecordSelection FSelection;
    QSet<int> FHidden;

    QString Path(const QString &name) const { return FDir.filePath(name); }

    void Connect(const QString &dsn)
    {
        FQuery.reset();
        FConnection = std::make_unique<TConnection>();
        FConnection->Open(dsn, UserFor(dsn), PasswordFor(dsn), false);
        FQuery = std::make_unique<TQuery>(FConnection.get());
    }
    bool IsPg() const { return FConnection->DataSource() == ZarnTest::PgDsn(); }
    void Exec(const QString &sql) { FConnection->Execute(sql); }
    void Open(const QString &sql)
    {
        FQuery->SetSQL({sql});
        FQuery->Open();
        FSelection.Clear();
        FHidden.clear();
    }
    TCsvEnv Env(TProgress *progress = nullptr)
    {
        TCsvEnv env;
        env.Connection = FConnection.get();
        env.DataSet = FQuery.get();
        env.ColumnVisible = [this](int k) { return !FHidden.contains(k); };
        env.Selection = &FSelection;
        env.Progress = progress;
        return env;
    }
    // Selects the records whose first field reads one of IDS.
    void Select(const QStringList &ids)
    {
        for (FQuery->First(); !FQuery->Eof(); FQuery->Next())
            if (ids.contains(FQuery->Fields(0)->AsString()))
                FSelection.Select(FQuery.get(), FQuery->GetBookmark());
    }
    // A table of awkward texts, the same on every database.
    void MakeTextTable()
    {
        const QString crlf = IsPg() ? QStringLiteral("chr(13) || chr(10)") : QStringLiteral("char(13, 10)");
        Exec(QStringLiteral("DROP TABLE IF EXISTS csvio_text"));
        Exec(QStringLiteral("CREATE TABLE csvio_text (id INTEGER PRIMARY KEY, name VARCHAR(60), n INTEGER)"));
        Exec(QStringLiteral("INSERT INTO csvio_text VALUES (1, 'plain', 10)"));
        Exec(QStringLiteral("INSERT INTO csvio_text VALUES (2, 'a,b \"q\"', NULL)"));
        Exec(QStringLiteral("INSERT INTO csvio_text VALUES (3, ' lead and trail ', -3)"));
        Exec(QStringLiteral("INSERT INTO csvio_text VALUES (4, 'tab' || chr(9) || 'here', 0)").replace(
            QStringLiteral("chr(9)"), IsPg() ? QStringLiteral("chr(9)") : QStringLiteral("char(9)")));
        Exec(QStringLiteral("INSERT INTO csvio_text VALUES (5, '日本語ソ表', 5)"));
        Exec(QStringLiteral("INSERT INTO csvio_text VALUES (6, 'line1' || %1 || 'line2', 6)").arg(crlf));
        Exec(QStringLiteral("INSERT INTO csvio_text VALUES (7, '', 7)"));
        Exec(QStringLiteral("INSERT INTO csvio_text VALUES (8, NULL, 8)"));
    }

private slots:
    void initTestCase()
    {
        ZarnTest::InitOdbc();
        TPrompt::Instance().SetScripted(true);
    }
    void init() { TPrompt::Instance().TakeAsked(); }
    void cleanupTestCase()
    {
        FQuery.reset();
        FConnection.reset();
    }

    void exportAll_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::newRow("sqlite") << ZarnTest::SqliteDsn();
        QTest::newRow("postgresql") << ZarnTest::PgDsn();
    }
    // Every record, the visible columns in grid order, quoted where the rules say, in CP932 with
    // CR LF; an existing file is replaced.
    void exportAll()
    {
        QFETCH(QString, dsn);
        Connect(dsn);
        MakeTextTable();
        Open(QStringLiteral("SELECT id, name, n FROM csvio_text ORDER BY id"));
        const QString path = Path(QStringLiteral("all.csv"));
        WriteBytes(path, "old content that is longer than nothing\r\n");
        TWindowProgress progress;
        const TCsvResult r = CsvExport(Env(&progress), path, false);
        QVERIFY(r.Ok);
        QCOMPARE(r.Records, 8);
        QCOMPARE(Messages(), QStringList{"8件出力しました"});
        QCOMPARE(progress.Captions, QStringList{"CSVファイルへ出力中"});
        QCOMPARE(progress.Totals, QList<int>{0});
        QCOMPARE(progress.Steps, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
        QCOMPARE(progress.Ends, 1);
        QCOMPARE(ReadBytes(path), QByteArray("1,plain,10\r\n"
                                             "2,\"a,b \"\"q\"\"\",\r\n"
                                             "3,\" lead and trail \",-3\r\n"
                                             "4,\"tab\there\",0\r\n"
                                             "5,")
                                      + Sjis(QStringLiteral("日本語ソ表"))
                                      + QByteArray(",5\r\n"
                                                   "6,\"line1\r\nline2\",6\r\n"
                                                   "7,,7\r\n"
                                                   "8,,8\r\n"));
        QVERIFY(FQuery->Eof());

        // A hidden column is left out; the others stay packed in grid order.
        FHidden = {0};
        QVERIFY(CsvExport(Env(), path, false).Ok);
        QCOMPARE(ReadBytes(path).split('\n').value(0), QByteArray("plain,10\r"));
        Messages();
    }

    // The selected records in selection order; a single visible column gives "" for an empty text.
    void exportSelected()
    {
        Connect(ZarnTest::SqliteDsn());
        MakeTextTable();
        Open(QStringLiteral("SELECT id, name FROM csvio_text ORDER BY id"));
        Select({"8", "2", "7"});
        FHidden = {0};
        const QString path = Path(QStringLiteral("sel.csv"));
        TWindowProgress progress;
        const TCsvResult r = CsvExport(Env(&progress), path, true);
        QCOMPARE(r.Records, 3);
        QCOMPARE(progress.Totals, QList<int>{3});
        QCOMPARE(ReadBytes(path), QByteArray("\"a,b \"\"q\"\"\"\r\n\"\"\r\n\"\"\r\n"));
        QCOMPARE(Messages(), QStringList{"3件出力しました"});
        QCOMPARE(FQuery->Fields(0)->AsString(), QStringLiteral("8")); // on the last selected record

        // No selected record: an empty file and 0.
        FSelection.Clear();
        QVERIFY(CsvExport(Env(), path, true).Ok);
        QCOMPARE(ReadBytes(path), QByteArray());
        QCOMPARE(Messages(), QStringList{"0件出力しました"});

        // An empty result.
        Open(QStringLiteral("SELECT id, name FROM csvio_text WHERE id < 0"));
        QVERIFY(CsvExport(Env(), path, false).Ok);
        QCOMPARE(ReadBytes(path), QByteArray());
        QCOMPARE(Messages(), QStringList{"0件出力しました"});
    }

    // A value that cannot be written, or a file that cannot be made: the failing record is named
    // and the lines before it stay.
    void exportFailures()
    {
        Connect(ZarnTest::SqliteDsn());
        Exec(QStringLiteral("DROP TABLE IF EXISTS csvio_bad"));
        Exec(QStringLiteral("CREATE TABLE csvio_bad (id INTEGER, name VARCHAR(20))"));
        Exec(QStringLiteral("INSERT INTO csvio_bad VALUES (1, 'a'), (2, 'b'), (3, 'x〜y'), (4, 'd')"));
        Open(QStringLiteral("SELECT id, name FROM csvio_bad ORDER BY id"));
        const QString path = Path(QStringLiteral("bad.csv"));
        TWindowProgress progress;
        const TCsvResult r = CsvExport(Env(&progress), path, false);
        QVERIFY(r.Started && !r.Ok);
        QCOMPARE(r.Records, 2);
        QCOMPARE(progress.Ends, 1);
        QCOMPARE(ReadBytes(path), QByteArray("1,a\r\n2,b\r\n"));
        const QStringList m = Messages();
        QCOMPARE(m.size(), 1);
        QVERIFY2(m[0].startsWith(QStringLiteral("3レコード目で失敗しました\n")), qPrintable(m[0]));
        QVERIFY2(m[0].contains(QStringLiteral("〜")), qPrintable(m[0]));

        const QString missing = Path(QStringLiteral("no/such/folder/x.csv"));
        QVERIFY(!CsvExport(Env(), missing, false).Ok);
        QVERIFY(Messages().value(0).startsWith(QStringLiteral("1レコード目で失敗しました\n")));
        QVERIFY(!QFile::exists(missing));
    }

    // STOP during the refresh of step 3: the all-records export names the next record, the
    // selected-records export the last one written; the lines written stay.
    void exportStop()
    {
        Connect(ZarnTest::SqliteDsn());
        MakeTextTable();
        Open(QStringLiteral("SELECT id FROM csvio_text ORDER BY id"));
        const QString path = Path(QStringLiteral("stop.csv"));
        {
            TWindowProgress progress(3);
            QVERIFY(!CsvExport(Env(&progress), path, false).Ok);
            QCOMPARE(Messages(), QStringList{"5レコード目で失敗しました"});
            QCOMPARE(ReadBytes(path), QByteArray("1\r\n2\r\n3\r\n4\r\n"));
        }
        Select({"1", "2", "3", "4", "5", "6"});
        {
            TWindowProgress progress(3);
            QVERIFY(!CsvExport(Env(&progress), path, true).Ok);
            QCOMPARE(Messages(), QStringList{"4レコード目で失敗しました"});
            QCOMPARE(ReadBytes(path), QByteArray("1\r\n2\r\n3\r\n4\r\n"));
        }
    }

    // The checks before the dialog, in their order; a cancelled dialog does nothing.
    void exportChecks()
    {
        Connect(ZarnTest::SqliteDsn());
        QStringList columns;
        for (int i = 1; i <= 1001; ++i)
            columns << QStringLiteral("%1 AS c%1").arg(i);
        Open(QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')));
        bool asked = false;
        auto dialog = [&] {
            asked = true;
            return TCsvSaveChoice{Path(QStringLiteral("wide.csv")), false};
        };
        QVERIFY(!CsvExport(Env(), dialog).Started);
        QCOMPARE(Messages(), QStringList{"1000項目以上は出力できません。"});
        QVERIFY(!asked);
        FHidden = {500};
        QVERIFY(CsvExport(Env(), dialog).Ok);
        QVERIFY(asked);
        const QByteArray line = ReadBytes(Path(QStringLiteral("wide.csv")));
        QCOMPARE(line.count(','), 999);
        QVERIFY(line.startsWith("1,2,") && line.contains(",500,502,") && line.endsWith(",1001\r\n"));
        Messages();

        for (int k = 0; k <= 1000; ++k)
            FHidden.insert(k);
        QVERIFY(!CsvExport(Env(), dialog).Started);
        QCOMPARE(Messages(), QStringList{"出力する項目がありません。"});

        FHidden.clear();
        FQuery->Close();
        QVERIFY(!CsvExport(Env(), dialog).Started);
        QCOMPARE(Messages(), QStringList{"ファイルへ出力するデータがありません"});
        QVERIFY(!CsvImport(Env(), QStringLiteral("x")).Started);
        QCOMPARE(Messages(), QStringList{"挿入先のテーブルがありません"});

        FConnection->Close();
        QVERIFY(!CsvExport(Env(), dialog).Started);
        QVERIFY(!CsvImport(Env(), QStringLiteral("x")).Started);
        QCOMPARE(Messages(), (QStringList{"接続されてません", "接続されてません"}));

        Connect(ZarnTest::SqliteDsn());
        Open(QStringLiteral("SELECT 1 AS a"));
        const TCsvResult r = CsvExport(Env(), [] { return TCsvSaveChoice(); });
        QVERIFY(!r.Started);
        QCOMPARE(Messages(), QStringList());
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestCsvIO test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_CsvIO.moc"
