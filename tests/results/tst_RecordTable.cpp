// Through the main window's grid on SQLite and PostgreSQL: a record goes back to the table the
// statement reads, in the schema or database its name reached, or the result is read-only; a
// change the database refuses shows the database's own reason and changes nothing.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"
#include "support/DbFixture.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

class TestRecordTable : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;
    QTemporaryDir FDir;
    QString FDsn;

    bool Pg() const { return FDsn == PgDsn(); }
    QString AuxPath() const { return FDir.filePath(QStringLiteral("aux.db")); }
    // Statements separated by "|"; {AUX} stands for the attached database's file.
    static void RunAll(zarn::TConnection &c, const QString &statements, const QString &aux)
    {
        for (QString sql : statements.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            c.Execute(sql.replace(QStringLiteral("{AUX}"), aux));
    }
    // The rows of each of TABLES ("id:v" joined by ","), tables joined by " / ": through a second
    // connection, which attaches the same database file; through the program's own connection
    // for a temporary table ("temp.name").
    QString Stored(const QStringList &tables)
    {
        auto checker = OpenChecker(FDsn);
        if (!Pg())
            checker->Execute(QStringLiteral("ATTACH DATABASE '%1' AS aux").arg(AuxPath()));
        QStringList out;
        for (const QString &t : tables) {
            const bool temp = t.startsWith(QLatin1String("temp."));
            zarn::TQuery q(temp ? Form1->ODBC.get() : checker.get());
            q.SetSQL({QStringLiteral("SELECT id, v FROM %1 ORDER BY id, v").arg(temp && Pg() ? t.mid(5) : t)});
            q.Open();
            QStringList rows;
            for (q.First(); !q.Eof(); q.Next())
                rows << q.Fields(0)->AsString() + QLatin1Char(':') + q.Fields(1)->AsString();
            out << rows.join(QLatin1Char(','));
        }
        return out.join(QStringLiteral(" / "));
    }
    QStringList Asked()
    {
        QStringList texts;
        for (const auto &a : TPrompt::Instance().TakeAsked())
            texts << a.Text;
        return texts;
    }
    TZarnDBGrid *Grid() { return Form1->DBGrid1; }
    void Run(const QString &sql)
    {
        Form1->Memo->SetLines({sql});
        Form1->BtnExec->click();
        QCoreApplication::processEvents();
        Grid()->setFocus();
    }
    int RowOf(const QString &v)
    {
        for (int r = 0; r < Grid()->model()->rowCount(); ++r)
            if (Grid()->model()->index(r, 1).data().toString() == v)
                return r;
        return -1;
    }
    void ClickCell(int row, int column)
    {
        const QRect cell = Grid()->visualRect(Grid()->model()->index(row, column));
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Types TEXT into the v cell of the record showing V and stores it by moving to another row.
    void EditCell(const QString &v, const QString &text)
    {
        const int row = RowOf(v);
        QVERIFY(row >= 0);
        ClickCell(row, 1);
        QVERIFY(Grid()->model()->setData(Grid()->model()->index(row, 1), text));
        ClickCell(row == 0 ? 1 : 0, 0);
    }
    void DeleteRecord(const QString &v)
    {
        ClickCell(RowOf(v), 0);
        TPrompt::Instance().QueueYes();
        QTest::keyClick(Grid(), Qt::Key_Delete, Qt::ControlModifier);
    }

private slots:
    void initTestCase() { InitOdbc(); }
    void cleanup() { FHome.reset(); }
    void cleanupTestCase()
    {
        for (const QString &dsn : {SqliteDsn(), PgDsn()}) {
            auto c = OpenChecker(dsn);
            c->Execute(QStringLiteral("DROP VIEW IF EXISTS rtv"));
            for (const char *t : {"rt1", "rt2", "rr", "rrp"})
                c->Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(t)));
            if (dsn == PgDsn())
                c->Execute(QStringLiteral("DROP SCHEMA IF EXISTS rts CASCADE"));
        }
    }

    // Each case edits the record whose v reads "a" to "z", then deletes it. "!" refuses both: the
    // result is read-only with the message named, and every table keeps its rows.
    void table_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("setup");   // on the program's connection, "|" between statements
        QTest::addColumn<QString>("select");
        QTest::addColumn<QStringList>("tables"); // checked after each step
        QTest::addColumn<QString>("edited");     // their rows after the edit; the refusal after "!"
        QTest::addColumn<QString>("deleted");    // after the delete
        const QString lite = SqliteDsn(), pg = PgDsn();
        const QString two = "CREATE TABLE rt1 (id INTEGER PRIMARY KEY, v VARCHAR(10))|"
                            "CREATE TABLE rt2 (id INTEGER PRIMARY KEY, v VARCHAR(10))|"
                            "INSERT INTO rt1 VALUES (1, 'a')|INSERT INTO rt1 VALUES (2, 'b')|"
                            "INSERT INTO rt2 VALUES (1, 'c')|INSERT INTO rt2 VALUES (2, 'd')|";
        const QStringList both{"rt1", "rt2"};
        const QString untouched = "1:a,2:b / 1:c,2:d";
        const QString union_ = two + "CREATE VIEW rtv AS SELECT id, v FROM rt1 UNION ALL SELECT id, v FROM rt2";
        const QString selfJoin = two + "CREATE VIEW rtv AS SELECT a.id, b.v FROM rt1 a JOIN rt1 b ON b.id = 3 - a.id";
        const QString wrongTable = "文が読むのは";
        for (const QString &dsn : {lite, pg}) {
            const QByteArray db = dsn == pg ? "pg: " : "sqlite: ";
            const QString notTaken = dsn == pg ? "受け付けない" : wrongTable;
            QTest::newRow(db + "view over a union") << dsn << union_ << "SELECT id, v FROM rtv ORDER BY v" << both
                                                    << "!" + notTaken << "";
            QTest::newRow(db + "view over a self-join") << dsn << selfJoin << "SELECT id, v FROM rtv ORDER BY v"
                                                        << both << "!" + notTaken << "";
            // Every column drawn from another table than the one read.
            QTest::newRow(db + "columns from another table")
                << dsn << two
                << "SELECT (SELECT id FROM rt2 WHERE rt2.id = rt1.id) AS id, "
                   "(SELECT v FROM rt2 WHERE rt2.id = rt1.id) AS v FROM rt1 ORDER BY 2"
                << both << "!" << "";
            // The temporary table of the same name is searched first: named with its schema, the
            // permanent one is meant; named alone, the temporary one.
            const QString temp = "CREATE TABLE rt1 (id INTEGER PRIMARY KEY, v VARCHAR(10))|"
                                 "INSERT INTO rt1 VALUES (1, 'a')|INSERT INTO rt1 VALUES (2, 'b')|"
                                 "CREATE TEMP TABLE rt1 (id INTEGER PRIMARY KEY, v VARCHAR(10))|"
                                 "INSERT INTO rt1 VALUES (1, 'a')|INSERT INTO rt1 VALUES (2, 'b')";
            const QString permanent = dsn == pg ? "public.rt1" : "main.rt1";
            QTest::newRow(db + "permanent table under a temporary one")
                << dsn << temp << "SELECT id, v FROM " + permanent + " ORDER BY id"
                << QStringList{"temp.rt1", permanent} << "1:a,2:b / 1:z,2:b"
                << "1:a,2:b / 2:b";
            QTest::newRow(db + "temporary table over a permanent one")
                << dsn << temp << "SELECT id, v FROM rt1 ORDER BY id" << QStringList{"temp.rt1", permanent}
                << "1:z,2:b / 1:a,2:b"
                << "2:b / 1:a,2:b";
        }
        // A table of the same name in an attached database, and in another schema. The attached
        // one is located by its own definition (no key), not by the key of the table main holds.
        const QString aux = "CREATE TABLE rt1 (id INTEGER PRIMARY KEY, v VARCHAR(10))|"
                            "INSERT INTO rt1 VALUES (1, 'a')|INSERT INTO rt1 VALUES (2, 'b')|"
                            "ATTACH DATABASE '{AUX}' AS aux|"
                            "CREATE TABLE aux.rt1 (id INTEGER, v VARCHAR(10))|"
                            "INSERT INTO aux.rt1 VALUES (1, 'a')|INSERT INTO aux.rt1 VALUES (1, 'b')";
        QTest::newRow("sqlite: attached table of a name main has too")
            << lite << aux << "SELECT id, v FROM aux.rt1 ORDER BY id, v" << QStringList{"main.rt1", "aux.rt1"}
            << "1:a,2:b / 1:b,1:z"
            << "1:a,2:b / 1:b";
        const QString schema = "CREATE TABLE rt1 (id INTEGER PRIMARY KEY, v VARCHAR(10))|"
                               "INSERT INTO rt1 VALUES (1, 'a'), (2, 'b')|CREATE SCHEMA rts|"
                               "CREATE TABLE rts.rt1 (id INTEGER PRIMARY KEY, v VARCHAR(10))|"
                               "INSERT INTO rts.rt1 VALUES (1, 'a'), (2, 'b')";
        QTest::newRow("pg: table of another schema") << pg << schema << "SELECT id, v FROM rts.rt1 ORDER BY id"
                                                     << QStringList{"public.rt1", "rts.rt1"} << "1:a,2:b / 1:z,2:b"
                                                     << "1:a,2:b / 2:b";
        // A view the database carries changes through stays editable.
        QTest::newRow("pg: view over one table") << pg << two + "CREATE VIEW rtv AS SELECT id, v FROM rt1"
                                                 << "SELECT id, v FROM rtv ORDER BY id" << both
                                                 << "1:z,2:b / 1:c,2:d"
                                                 << "2:b / 1:c,2:d";
    }
    void table()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, setup);
        QFETCH(QString, select);
        QFETCH(QStringList, tables);
        QFETCH(QString, edited);
        QFETCH(QString, deleted);
        FDsn = dsn;
        {
            auto c = OpenChecker(dsn);
            c->Execute(QStringLiteral("DROP VIEW IF EXISTS rtv"));
            for (const char *t : {"rt1", "rt2"})
                c->Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(t)));
            if (Pg())
                c->Execute(QStringLiteral("DROP SCHEMA IF EXISTS rts CASCADE"));
        }
        QFile::remove(AuxPath());
        FHome = std::make_unique<TProgramHome>();
        FHome->Start();
        ConnectProgram(dsn, 0);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        RunAll(*Form1->ODBC, setup, AuxPath());
        const QString before = Stored(tables);
        TPrompt::Instance().Clear();

        Run(select);
        QCOMPARE(Asked(), QStringList());
        if (edited.startsWith(QLatin1Char('!'))) {
            QCOMPARE(Form1->StatusText(5), QString("不可"));
            const QString refusal = Form1->Query1->ModifyRefusal();
            QVERIFY2(refusal.contains(edited.mid(1)) && refusal.contains("更新できません"), qPrintable(refusal));
            QVERIFY(!Grid()->model()->setData(Grid()->model()->index(RowOf("a"), 1), "z"));
            DeleteRecord("a");
            Asked();
            QCOMPARE(Stored(tables), before);
            return;
        }
        QCOMPARE(Form1->StatusText(5), QString("可"));
        EditCell("a", "z");
        QCOMPARE(Asked(), QStringList());
        QCOMPARE(Stored(tables), edited);
        DeleteRecord("z");
        QCOMPARE(Asked(), QStringList{"レコードを削除しますか?"});
        QCOMPARE(Stored(tables), deleted);
    }

    // A change the database refuses (a constraint, a trigger) shows the
    // database's own reason and leaves the table as it was; the record stays in edit, and the next
    // change is stored.
    void refused_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        const QString lite = SqliteDsn(), pg = PgDsn();
        QTest::newRow("sqlite: unique") << lite << 1 << "b" << "UNIQUE constraint failed";
        QTest::newRow("sqlite: check") << lite << 1 << "bad" << "CHECK constraint failed";
        QTest::newRow("sqlite: not null") << lite << 2 << "" << "NOT NULL constraint failed";
        QTest::newRow("sqlite: foreign key") << lite << 3 << "9" << "FOREIGN KEY constraint failed";
        QTest::newRow("sqlite: trigger") << lite << 1 << "raise" << "rr refuses raise";
        QTest::newRow("pg: unique") << pg << 1 << "b" << "violates unique constraint \"rr_v_key\"";
        QTest::newRow("pg: check") << pg << 1 << "bad" << "violates check constraint \"rr_v_check\"";
        QTest::newRow("pg: not null") << pg << 2 << "" << "violates not-null constraint";
        QTest::newRow("pg: foreign key") << pg << 3 << "9" << "violates foreign key constraint \"rr_p_fkey\"";
        QTest::newRow("pg: trigger") << pg << 1 << "raise" << "rr refuses raise";
    }
    void refused()
    {
        QFETCH(QString, dsn);
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        FDsn = dsn;
        auto c = OpenChecker(dsn);
        for (const char *t : {"rr", "rrp"})
            c->Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(t)));
        c->Execute("CREATE TABLE rrp (id INTEGER PRIMARY KEY)");
        c->Execute("INSERT INTO rrp VALUES (1)");
        c->Execute(QStringLiteral("CREATE TABLE rr (id INTEGER PRIMARY KEY, v VARCHAR(10) UNIQUE CHECK (v <> 'bad'), "
                                  "n INTEGER NOT NULL, p INTEGER REFERENCES rrp (id))"));
        c->Execute("INSERT INTO rr VALUES (1, 'a', 1, 1)");
        c->Execute("INSERT INTO rr VALUES (2, 'b', 2, 1)");
        if (Pg()) {
            c->Execute("CREATE OR REPLACE FUNCTION rr_refuse() RETURNS trigger AS $$ BEGIN "
                       "IF NEW.v = 'raise' THEN RAISE EXCEPTION 'rr refuses %', NEW.v; END IF; RETURN NEW; END $$ "
                       "LANGUAGE plpgsql");
            c->Execute("CREATE TRIGGER rr_refuse BEFORE UPDATE ON rr FOR EACH ROW EXECUTE FUNCTION rr_refuse()");
        } else {
            c->Execute("CREATE TRIGGER rr_refuse BEFORE UPDATE ON rr WHEN new.v = 'raise' "
                       "BEGIN SELECT RAISE(ABORT, 'rr refuses raise'); END");
        }
        auto stored = [&] {
            zarn::TQuery q(c.get());
            q.SetSQL({"SELECT * FROM rr ORDER BY id"});
            q.Open();
            QStringList rows;
            for (q.First(); !q.Eof(); q.Next()) {
                QStringList cells;
                for (int k = 0; k < q.FieldCount(); ++k)
                    cells << (q.Fields(k)->IsNull() ? QStringLiteral("<null>") : q.Fields(k)->AsString());
                rows << cells.join('|');
            }
            return rows;
        };
        const QStringList before = stored();
        FHome = std::make_unique<TProgramHome>();
        FHome->Start();
        ConnectProgram(dsn, 0);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        if (!Pg())
            Form1->ODBC->Execute("PRAGMA foreign_keys = ON");
        TPrompt::Instance().Clear();
        Run("SELECT * FROM rr ORDER BY id");

        ClickCell(0, column);
        QVERIFY(Grid()->model()->setData(Grid()->model()->index(0, column), typed));
        ClickCell(1, 0);
        const QStringList asked = Asked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].contains(reason) && !asked[0].contains("savepoint"), qPrintable(asked[0]));
        QCOMPARE(stored(), before);
        QCOMPARE(Form1->Query1->State(), zarn::dsEdit);
        QVERIFY(!Form1->ODBC->InTransaction());

        QTest::keyClick(Grid(), Qt::Key_Escape);
        EditCell("b", "c");
        QCOMPARE(Asked(), QStringList());
        QCOMPARE(stored().value(1), before.value(1).replace("|b|", "|c|"));
    }

    // Inside an open transaction a refused change undoes itself alone: the transaction's earlier
    // change stays and it can still be committed.
    void refusedInOpenTransaction_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::newRow("sqlite") << SqliteDsn();
        QTest::newRow("pg") << PgDsn();
    }
    void refusedInOpenTransaction()
    {
        QFETCH(QString, dsn);
        zarn::TConnection c;
        Connect(c, dsn);
        c.Execute("DROP TABLE IF EXISTS rr");
        c.Execute("CREATE TABLE rr (id INTEGER PRIMARY KEY, v VARCHAR(10) CHECK (v <> 'bad'))");
        c.Execute("INSERT INTO rr VALUES (1, 'a')");
        zarn::TQuery q(&c);
        q.SetSQL({"SELECT id, v FROM rr"});
        q.Open();
        c.BeginTrans();
        c.Execute("INSERT INTO rr VALUES (2, 'kept')");
        q.Edit();
        q.Fields(1)->SetAsString("bad");
        QString error;
        try {
            q.Post();
        } catch (const zarn::EZarnError &e) {
            error = e.Message();
        }
        QVERIFY2(error.contains("CHECK constraint failed") || error.contains("violates check constraint"),
                 qPrintable(error));
        QVERIFY(c.InTransaction());
        c.CommitTrans();
        QCOMPARE(QueryValue(*OpenChecker(dsn), "SELECT count(*) FROM rr WHERE v IN ('a', 'kept')"), QString("2"));
    }
};

int main(int argc, char **argv)
{
    zarn::TApplication app(argc, argv);
    TestRecordTable t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_RecordTable.moc"
