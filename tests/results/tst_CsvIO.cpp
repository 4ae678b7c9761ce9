// CSV export and import on real databases and real files.
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/text/Cp932.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"
#include "results/CopyText.h"
#include "results/CsvIO.h"
#include "results/CsvLine.h"
#include "results/ProgressWindow.h"
#include "support/TestEnv.h"
#include "support/WindowProgress.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest>
#include <sys/resource.h>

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
    bool IsPg() const { return FConnection->DbmsName().contains(QLatin1String("PostgreSQL")); }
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
        Exec(QStringLiteral("INSERT INTO csvio_text VALUES (4, 'tab' || chr(9) || 'here', 0)")
                 .replace(QStringLiteral("chr(9)"),
                          IsPg() ? QStringLiteral("chr(9)") : QStringLiteral("char(9)")));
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
                                             "5,") +
                                      Sjis(QStringLiteral("日本語ソ表")) +
                                      QByteArray(",5\r\n"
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

    // A value Shift-JIS cannot hold is written as "?" and named, the rest of the file is written;
    // the JIS forms get the Windows codes. A file that cannot be made: the failing record is named.
    void exportFailures()
    {
        Connect(ZarnTest::SqliteDsn());
        Exec(QStringLiteral("DROP TABLE IF EXISTS csvio_bad"));
        Exec(QStringLiteral("CREATE TABLE csvio_bad (id INTEGER, name VARCHAR(20))"));
        Exec(QString::fromUtf8(
            "INSERT INTO csvio_bad VALUES (1, 'a'), (2, '〜−'), (3, 'x\U0001F600y'), (4, 'd')"));
        Open(QStringLiteral("SELECT id, name FROM csvio_bad ORDER BY id"));
        const QString path = Path(QStringLiteral("bad.csv"));
        TWindowProgress progress;
        const TCsvResult r = CsvExport(Env(&progress), path, false);
        QVERIFY(r.Ok);
        QCOMPARE(r.Records, 4);
        QCOMPARE(progress.Ends, 1);
        QCOMPARE(ReadBytes(path), QByteArray("1,a\r\n2,\x81\x60\x81\x7C\r\n3,x?y\r\n4,d\r\n"));
        const QStringList m = Messages();
        QCOMPARE(m.size(), 1);
        QVERIFY2(m[0].startsWith(QStringLiteral("4件出力しました\n")) && m[0].contains("U+1F600"),
                 qPrintable(m[0]));

        // A value that is not a date fails its record: the lines before it stay, no part of its own.
        Exec(QStringLiteral("DROP TABLE IF EXISTS csvio_date"));
        Exec(QStringLiteral("CREATE TABLE csvio_date (id INTEGER, code VARCHAR(9), d DATE)"));
        Exec(QStringLiteral("INSERT INTO csvio_date VALUES (1, 'A~\\#', '2000-01-02'), (2, 'B', 'bad'), "
                            "(3, 'C', '2000-01-04')"));
        Open(QStringLiteral("SELECT id, code, d FROM csvio_date ORDER BY id"));
        QVERIFY(!CsvExport(Env(), path, false).Ok);
        QVERIFY(Messages().value(0).startsWith(QStringLiteral("2レコード目で失敗しました\n")));
        QCOMPARE(ReadBytes(path), QByteArray("1,A~\\#,2000/01/02\r\n"));

        const QString missing = Path(QStringLiteral("no/such/folder/x.csv"));
        QVERIFY(!CsvExport(Env(), missing, false).Ok);
        QVERIFY(Messages().value(0).startsWith(QStringLiteral("1レコード目で失敗しました\n")));
        QVERIFY(!QFile::exists(missing));
    }

    // A file the user made read-only is not replaced, also when the program runs as root.
    void exportKeepsReadOnlyFile()
    {
        Connect(ZarnTest::SqliteDsn());
        Open(QStringLiteral("SELECT 1 AS a"));
        const QString path = Path(QStringLiteral("readonly.csv"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old\r\n");
        }
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QVERIFY(!CsvExport(Env(), path, false).Ok);
        QCOMPARE(Messages().value(0), QStringLiteral("1レコード目で失敗しました\nファイル「%1」を作成できません。(読み取り専用のファイルです)").arg(path));
        QCOMPARE(ReadBytes(path), QByteArray("old\r\n"));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    // A record fails and then the file cannot be committed either (its folder is gone): nothing
    // counts as written and no file is left.
    void exportFailsThenCannotCommit()
    {
        Connect(ZarnTest::SqliteDsn());
        Exec(QStringLiteral("DROP TABLE IF EXISTS csvio_date"));
        Exec(QStringLiteral("CREATE TABLE csvio_date (id INTEGER, d DATE)"));
        Exec(QStringLiteral("INSERT INTO csvio_date VALUES (1, '2000-01-02'), (2, 'bad'), (3, '2000-01-04')"));
        Open(QStringLiteral("SELECT id, d FROM csvio_date ORDER BY id"));
        const QString folder = Path(QStringLiteral("gone"));
        QVERIFY(QDir().mkpath(folder));
        // Removes the folder once the first record is written.
        struct TRemoving : TProgress {
            QString Folder;
            void Start(const QString &, int) override {}
            void Step(int) override { QDir(Folder).removeRecursively(); }
            void End() override {}
        } progress;
        progress.Folder = folder;
        const TCsvResult r = CsvExport(Env(&progress), folder + QStringLiteral("/x.csv"), false);
        QVERIFY(r.Started && !r.Ok);
        QCOMPARE(r.Records, 0);
        QVERIFY(Messages().value(0).startsWith(QStringLiteral("2レコード目で失敗しました\n")));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/x.csv")));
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

    void storedBytesMatchTexts_data() { importLines_data(); }
    // The export takes ASCII values, dates and date-times from their stored bytes: every such
    // value gives exactly its copy text, and a value with no such text (an impossible date SQLite
    // keeps) is left to the text, which refuses it.
    void storedBytesMatchTexts()
    {
        QFETCH(QString, dsn);
        Connect(dsn);
        const bool pg = IsPg();
        Exec(QStringLiteral("DROP TABLE IF EXISTS csvio_dates"));
        Exec(pg ? QStringLiteral("CREATE TABLE csvio_dates (id INTEGER, d DATE, ts TIMESTAMP, tz TIMESTAMPTZ, "
                                 "v VARCHAR(20), x NUMERIC(12,3))")
                : QStringLiteral("CREATE TABLE csvio_dates (id INTEGER, d DATE, ts TIMESTAMP, tz TIMESTAMP, "
                                 "v VARCHAR(20), x NUMERIC(12,3))"));
        QStringList rows = {"'2024-02-29', '2024-02-29 23:59:59', '2024-02-29 23:59:59+09', 'a,b', 1.5",
                            "'0001-01-01', '0001-01-01 00:00:00', '2000-01-01 00:00:00.5', 'a\"b', -0.125",
                            "'9999-12-31', '2024-03-10 02:30:00', '2024-11-03 01:30:00-04', ' x', 0",
                            "NULL, NULL, NULL, '', NULL"};
        if (pg)
            rows << "'0044-03-15 BC', '0044-03-15 10:00:00 BC', '2024-01-01 00:00:00', '日本', 2";
        else
            rows << "'2023-02-29', '2024-01-01 24:00:00', '2024-01-01T10:00:00', '日本', 2"
                 << "'2024-13-01', '2024-1-1 10:00:00', '2024-01-01 10:00', 'tab\t', 2"
                 << "'0000-01-01', '2024-01-01 25:00:00', '2024/01/01 10:00:00', 'z', 2";
        for (int i = 0; i < rows.size(); ++i)
            Exec(QStringLiteral("INSERT INTO csvio_dates VALUES (%1, %2)").arg(i).arg(rows[i]));
        Open(QStringLiteral("SELECT id, d, ts, tz, v, x FROM csvio_dates ORDER BY id"));
        int fromBytes = 0;
        for (FQuery->First(); !FQuery->Eof(); FQuery->Next()) {
            for (int k = 0; k < FQuery->FieldCount(); ++k) {
                const TField *f = FQuery->Fields(k);
                QByteArray bytes("prefix");
                const bool taken = AppendAsciiCopyText(f, bytes);
                QString text;
                bool refused = false;
                try {
                    text = FieldTextForCopy(f);
                } catch (const EZarnError &) {
                    refused = true;
                }
                const QString where = QStringLiteral("row %1 field %2: %3").arg(FQuery->RecNo()).arg(k).arg(f->AsString());
                if (!taken) {
                    QVERIFY2(bytes == "prefix", qPrintable(where));
                    continue;
                }
                ++fromBytes;
                QVERIFY2(!refused, qPrintable(where));
                QCOMPARE(QString::fromLatin1(bytes.mid(6)), text);
            }
        }
        QVERIFY(fromBytes >= rows.size() * 3);
    }

    // Rows of csvio_imp as "id|name|n" texts ("<null>" for NULL), read through a fresh query.
    QStringList Stored()
    {
        TQuery q(FConnection.get());
        q.SetSQL({QStringLiteral("SELECT id, name, n FROM csvio_imp ORDER BY id")});
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next()) {
            QStringList cells;
            for (int k = 0; k < 3; ++k)
                cells << (q.Fields(k)->IsNull() ? QStringLiteral("<null>") : q.Fields(k)->AsString());
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    void MakeImportTable()
    {
        Exec(QStringLiteral("DROP TABLE IF EXISTS csvio_imp"));
        Exec(QStringLiteral("CREATE TABLE csvio_imp (id INTEGER PRIMARY KEY, name VARCHAR(60), n INTEGER)"));
        Exec(QStringLiteral("INSERT INTO csvio_imp VALUES (1, 'kept', 1)"));
        Open(QStringLiteral("SELECT id, name, n FROM csvio_imp ORDER BY id"));
    }

    void importLines_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::newRow("sqlite") << ZarnTest::SqliteDsn();
        QTest::newRow("postgresql") << ZarnTest::PgDsn();
    }
    // Each line becomes a posted record: quoted items keep their blanks, commas and quotes, an
    // empty item gives NULL to a number and an empty text to a string, CP932 is decoded.
    void importLines()
    {
        QFETCH(QString, dsn);
        Connect(dsn);
        MakeImportTable();
        const QString path = Path(QStringLiteral("in.csv"));
        WriteBytes(path, QByteArray("10,plain,7\r\n"
                                    "11,\"a,b \"\"q\"\"\",\r\n"
                                    "  12 , \" lead and trail \" ,3\n"
                                    "13,") +
                             Sjis(QStringLiteral("日本語ソ表")) +
                             QByteArray(",4,surplus items,ignored\r\n"
                                        "14,\"\",5\r\n"));
        TWindowProgress progress;
        const TCsvResult r = CsvImport(Env(&progress), path);
        QVERIFY(r.Ok);
        QCOMPARE(r.Records, 5);
        QCOMPARE(Messages(), QStringList{"終了しました"});
        QCOMPARE(progress.Captions, QStringList{"CSV取込中"});
        QCOMPARE(progress.Totals, QList<int>{0});
        QCOMPARE(progress.Steps, (QList<int>{2, 3, 4, 5, 6}));
        QCOMPARE(FQuery->Fields(0)->AsString(), QStringLiteral("14")); // on the last posted record
        QCOMPARE(Stored(), (QStringList{"1|kept|1", "10|plain|7", "11|a,b \"q\"|<null>",
                                        "12| lead and trail |3", "13|日本語ソ表|4", "14||5"}));

        // What the export writes, the import reads back.
        const QString again = Path(QStringLiteral("again.csv"));
        QVERIFY(CsvExport(Env(), again, false).Ok);
        Exec(QStringLiteral("DELETE FROM csvio_imp"));
        Open(QStringLiteral("SELECT id, name, n FROM csvio_imp"));
        QVERIFY(CsvImport(Env(), again).Ok);
        QCOMPARE(Stored(), (QStringList{"1|kept|1", "10|plain|7", "11|a,b \"q\"|<null>",
                                        "12| lead and trail |3", "13|日本語ソ表|4", "14||5"}));
        Messages();
    }

    // The first line that fails is named with its cause; the records before it stay posted and
    // the failing one is cancelled.
    void importFailures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("cause");
        QTest::newRow("too few items") << QByteArray("2,a,2\r\n3,b,3\r\n4,c\r\n5,d,5\r\n") << 3 << "項目数";
        QTest::newRow("empty line") << QByteArray("2,a,2\r\n\r\n4,c,4\r\n") << 2 << "項目数";
        QTest::newRow("value refused") << QByteArray("2,a,2\r\n3,b,three\r\n") << 2 << "three";
        QTest::newRow("key refused") << QByteArray("2,a,2\r\n1,dup,1\r\n") << 2 << "";
        QTest::newRow("invalid shift-jis")
            << QByteArray("2,a,2\r\n3,\x81\x20,3\r\n4,c,4\r\n") << 2 << "Shift-JIS";
        QTest::newRow("half a character at the end") << QByteArray("2,a,2\r\n3,\x82") << 2 << "Shift-JIS";
    }
    void importFailures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        QFETCH(QString, cause);
        Connect(ZarnTest::SqliteDsn());
        MakeImportTable();
        const QString path = Path(QStringLiteral("bad.csv"));
        WriteBytes(path, bytes);
        TWindowProgress progress;
        const TCsvResult r = CsvImport(Env(&progress), path);
        QVERIFY(r.Started && !r.Ok);
        QCOMPARE(r.Records, line - 1);
        QCOMPARE(progress.Ends, 1);
        const QStringList m = Messages();
        QCOMPARE(m.size(), 1);
        QVERIFY2(m[0].startsWith(QString::number(line) + QStringLiteral("レコード目で失敗しました\n")),
                 qPrintable(m[0]));
        QVERIFY2(m[0].contains(cause), qPrintable(m[0]));
        QCOMPARE(FQuery->State(), dsBrowse);
        QCOMPARE(Stored().size(), line); // the row that was there plus the lines before the failing one
        QCOMPARE(Stored().value(1), QStringLiteral("2|a|2"));
        QCOMPARE(FQuery->RecordCount(), line);
    }

    void importUnclosedQuote_data() { importLines_data(); }
    // A quoted value still open at the end of the file fails its record instead of taking the
    // following lines; the rows before it stay, as another connection sees them.
    void importUnclosedQuote()
    {
        QFETCH(QString, dsn);
        Connect(dsn);
        MakeImportTable();
        const QString path = Path(QStringLiteral("unclosed.csv"));
        WriteBytes(path, "2,a\r\n3,\"b\r\n4,c\r\n5,d\r\n");
        FHidden = {2}; // two items a line
        const TCsvResult r = CsvImport(Env(), path);
        QVERIFY(r.Started && !r.Ok);
        QCOMPARE(r.Records, 1);
        const QStringList m = Messages();
        QCOMPARE(m.size(), 1);
        QVERIFY2(m[0].startsWith(QStringLiteral("2レコード目で失敗しました\n")) && m[0].contains(QStringLiteral("引用符")),
                 qPrintable(m[0]));
        QCOMPARE(FQuery->State(), dsBrowse);

        TConnection other;
        other.Open(dsn, UserFor(dsn), PasswordFor(dsn), false);
        TQuery q(&other);
        q.SetSQL({QStringLiteral("SELECT id, name, n FROM csvio_imp ORDER BY id")});
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next())
            rows << q.Fields(0)->AsString() + QLatin1Char('|') + q.Fields(1)->AsString() + QLatin1Char('|') +
                        q.Fields(2)->AsString();
        QCOMPARE(rows, (QStringList{"1|kept|1", "2|a|"}));
        FHidden.clear();
    }

    // A line longer than the memory left fails its record with the message for memory, in place
    // of the library's English text; the records before it stay.
    void importOutOfMemory()
    {
        Connect(ZarnTest::SqliteDsn());
        Exec(QStringLiteral("DROP TABLE IF EXISTS csvio_long"));
        Exec(QStringLiteral("CREATE TABLE csvio_long (id INTEGER PRIMARY KEY, body TEXT)"));
        Open(QStringLiteral("SELECT id, body FROM csvio_long"));
        const QString path = Path(QStringLiteral("long.csv"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("1,short\r\n2,");
            f.write(QByteArray(48 << 20, 'x'));
            f.write("\r\n3,after\r\n");
        }
        // The process may take 64 MB more than it holds now: the line needs about three times
        // its size before it reaches the database.
        qint64 vmKb = 0;
        {
            QFile status(QStringLiteral("/proc/self/status"));
            QVERIFY(status.open(QIODevice::ReadOnly));
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("VmSize:"))
                    vmKb = line.mid(7).trimmed().split(' ').first().toLongLong();
        }
        QVERIFY(vmKb > 0);
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_AS, &old), 0);
        struct TRestore {
            rlimit Old;
            ~TRestore() { setrlimit(RLIMIT_AS, &Old); }
        } restore{old};
        rlimit tight = old;
        tight.rlim_cur = rlim_t(vmKb * 1024 + (64 << 20));
        QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
        const TCsvResult r = CsvImport(Env(), path);
        setrlimit(RLIMIT_AS, &old);
        QVERIFY(r.Started && !r.Ok);
        QCOMPARE(r.Records, 1);
        QCOMPARE(Messages(), QStringList{"2レコード目で失敗しました\nメモリが足りません。"});
        TConnection other;
        other.Open(ZarnTest::SqliteDsn(), QString(), QString(), false);
        TQuery q(&other);
        q.SetSQL({QStringLiteral("SELECT id, body FROM csvio_long ORDER BY id")});
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next())
            rows << q.Fields(0)->AsString() + QLatin1Char('|') + q.Fields(1)->AsString();
        QCOMPARE(rows, QStringList{"1|short"});
    }

    void importSpecialCases()
    {
        Connect(ZarnTest::SqliteDsn());
        MakeImportTable();
        // An empty file appends nothing; a missing one fails at its first line.
        const QString empty = Path(QStringLiteral("empty.csv"));
        WriteBytes(empty, QByteArray());
        QVERIFY(CsvImport(Env(), empty).Ok);
        QCOMPARE(Messages(), QStringList{"終了しました"});
        QVERIFY(!CsvImport(Env(), Path(QStringLiteral("missing.csv"))).Ok);
        QVERIFY(Messages().value(0).startsWith(QStringLiteral("1レコード目で失敗しました\n")));
        QCOMPARE(Stored(), QStringList{"1|kept|1"});

        // Items go by grid position: a hidden column's item is skipped, and the line still needs
        // an item for the last visible column's position.
        const QString path = Path(QStringLiteral("hidden.csv"));
        WriteBytes(path, "20,twenty,999\r\n21,short\r\n");
        FHidden = {1};
        QVERIFY(!CsvImport(Env(), path).Ok);
        QVERIFY(Messages().value(0).startsWith(QStringLiteral("2レコード目で失敗しました\n")));
        QCOMPARE(Stored(), (QStringList{"1|kept|1", "20|<null>|999"}));
        FHidden = {2};
        WriteBytes(path, "30\r\n");
        QVERIFY(!CsvImport(Env(), path).Ok);
        QVERIFY(Messages().value(0).startsWith(QStringLiteral("1レコード目で失敗しました\n")));
        FHidden.clear();

        // A result set that takes no new record.
        Open(QStringLiteral("SELECT count(*) AS c FROM csvio_imp"));
        WriteBytes(path, "5\r\n");
        QVERIFY(!CsvImport(Env(), path).Ok);
        QVERIFY(Messages().value(0).startsWith(QStringLiteral("1レコード目で失敗しました\n")));

        // A cancelled dialog does nothing.
        MakeImportTable();
        QVERIFY(!CsvImport(Env(), [] { return QString(); }).Started);
        QCOMPARE(Messages(), QStringList());
    }

    // STOP during the refresh of step 3 (after line 2): line 3 is still posted and the failure
    // names line 4.
    void importStop()
    {
        Connect(ZarnTest::SqliteDsn());
        MakeImportTable();
        const QString path = Path(QStringLiteral("stop.csv"));
        WriteBytes(path, "2,b,2\r\n3,c,3\r\n4,d,4\r\n5,e,5\r\n6,f,6\r\n");
        TWindowProgress progress(3);
        const TCsvResult r = CsvImport(Env(&progress), path);
        QVERIFY(!r.Ok);
        QCOMPARE(r.Records, 3);
        QCOMPARE(Messages(), QStringList{"4レコード目で失敗しました"});
        QCOMPARE(Stored(), (QStringList{"1|kept|1", "2|b|2", "3|c|3", "4|d|4"}));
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
