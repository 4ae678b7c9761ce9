// The favourites menu built from the program folder's "popup" folder, and files dropped on the SQL
// editor, on the real main window.
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

using namespace ZarnTest;

namespace
{

// "日本" in CP932.
const QByteArray Nihon("\x93\xfa\x96\x7b");
const QString NihonText = QStringLiteral("日本");

// What a menu shows: "caption" for an item, "caption[...]" for a submenu with its entries.
QStringList MenuTree(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions()) {
        if (a->menu())
            out << a->text() + '[' + MenuTree(a->menu()).join(',') + ']';
        else
            out << a->text();
    }
    return out;
}

QAction *FindEntry(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

class TestFavoritesDrop : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;

    zarn::TEditor *Memo() const { return Form1->Memo; }

    void Write(const QString &name, const QByteArray &bytes)
    {
        QVERIFY(QDir().mkpath(QFileInfo(FHome->Path() + name).path()));
        FHome->WriteFile(name, bytes);
    }
    void Start()
    {
        FHome->Start();
        zarn::TPrompt::Instance().TakeAsked();
    }
    void SetText(const QStringList &lines)
    {
        Memo()->SetLines(lines);
        Memo()->SetModified(false);
    }
    // Drags PATHS onto the editor's text area and drops them there; returns whether the drag was
    // accepted.
    bool Drop(const QStringList &paths, bool onViewport = true)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        mime.setUrls(urls);
        QWidget *target = onViewport ? Memo()->viewport() : static_cast<QWidget *>(Memo());
        const QPoint at(10, 10);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return enter.isAccepted() && drop.isAccepted();
    }

private slots:
    void initTestCase() { InitOdbc(); }
    void init() { FHome = std::make_unique<TProgramHome>(); }
    void cleanup() { FHome.reset(); }

    void menuOrderAndLoading()
    {
        Write("popup/b.txt", "select 'b'\r\n");
        Write("popup/A.txt", "select " + Nihon + "\r\nfrom dual\r\n");
        Write("popup/C.txt", "c\r\n");
        Write("popup/x&y.txt", "xy\r\n");
        Write("popup/.h.txt", "hidden\r\n");
        Write("popup/.txt", "no name\r\n");
        Write("popup/abc", "no extension\r\n");
        Write("popup/notes.sql", "other kind\r\n");
        Write("popup/sub/b.txt", "select 'sub b'\n");
        Write("popup/sub/deep/d.txt", "d\r\n");
        Write("popup/Alpha/z.txt", "z\r\n");
        Write("popup/.hid/h.txt", "hidden folder\r\n");
        QVERIFY(QDir().mkpath(FHome->Path() + "popup/empty"));
        Start();

        QVERIFY(Form1->PopUser->isVisible());
        QVERIFY(Form1->popLine->isVisible());
        QCOMPARE(MenuTree(Form1->PopUserMenu),
                 QStringList({"Alpha[z]", "empty[]", "sub[deep[d],b]", ".h", "A", "b", "C", "x&&y"}));
        QCOMPARE(Form1->FFavoriteCount, 12);
        QMenu *sub = FindEntry(Form1->PopUserMenu, "sub")->menu();
        QCOMPARE(FindEntry(sub, "b")->property("Tag").toInt(), 2);
        QCOMPARE(FindEntry(Form1->PopUserMenu, "sub")->property("Tag").toInt(), 1);

        // Choosing an entry replaces the text with its file; CP932 is decoded.
        SetText({"old"});
        FindEntry(sub, "b")->trigger();
        QCOMPARE(Memo()->Lines(), QStringList({"select 'sub b'"}));
        FindEntry(Form1->PopUserMenu, "A")->trigger();
        QCOMPARE(Memo()->Lines(), QStringList({"select " + NihonText, "from dual"}));
        FindEntry(FindEntry(sub, "deep")->menu(), "d")->trigger();
        QCOMPARE(Memo()->Lines(), QStringList({"d"}));
        FindEntry(Form1->PopUserMenu, "x&&y")->trigger();
        QCOMPARE(Memo()->Lines(), QStringList({"xy"}));
        QVERIFY(zarn::TPrompt::Instance().TakeAsked().isEmpty());

        // A file removed after the start: a warning with the path looked for; the text stays.
        QVERIFY(QFile::remove(FHome->Path() + "popup/sub/b.txt"));
        FindEntry(sub, "b")->trigger();
        QCOMPARE(Memo()->Lines(), QStringList({"xy"}));
        auto asked = zarn::TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Kind, zarn::TPrompt::TKind::Warning);
        QCOMPARE(asked[0].Text,
                 "サンプルファイルが見つかりません\r  file=" + FHome->Path() + "popup/sub/b.txt");

        // A file that is not valid CP932: a message, nothing loaded.
        Write("popup/C.txt", "ok\r\nbad \x82\r\n");
        FindEntry(Form1->PopUserMenu, "C")->trigger();
        QCOMPARE(Memo()->Lines(), QStringList({"xy"}));
        asked = zarn::TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains("2行目") && asked[0].Text.contains("C.txt"),
                 qPrintable(asked[0].Text));
    }

    void menuHiddenWithoutEntries_data()
    {
        QTest::addColumn<bool>("makeFolder");
        QTest::newRow("no popup folder") << false;
        QTest::newRow("nothing usable") << true;
    }
    void menuHiddenWithoutEntries()
    {
        QFETCH(bool, makeFolder);
        if (makeFolder) {
            Write("popup/readme", "x");
            Write("popup/.txt", "x");
            QVERIFY(QDir().mkpath(FHome->Path() + "popup/.hidden"));
        }
        Start();
        QVERIFY(!Form1->PopUser->isVisible());
        QVERIFY(!Form1->popLine->isVisible());
        QCOMPARE(Form1->FFavoriteCount, 0);
        QVERIFY(Form1->PopUserMenu->actions().isEmpty());
    }

    // The extension matches in any letter case; names that differ only in case are two files here,
    // so both are listed, and each entry loads its own file.
    void fileNamesInAnyLetterCase()
    {
        Write("popup/D.TXT", "upper\r\n");
        Write("popup/d.txt", "lower\r\n");
        Write("popup/Sub/e.Txt", "mixed\r\n");
        Start();
        QCOMPARE(MenuTree(Form1->PopUserMenu), QStringList({"Sub[e]", "D", "d"}));
        Form1->PopUserMenu->actions().at(1)->trigger();
        QCOMPARE(Memo()->Lines(), QStringList({"upper"}));
        Form1->PopUserMenu->actions().at(2)->trigger();
        QCOMPARE(Memo()->Lines(), QStringList({"lower"}));
        FindEntry(FindEntry(Form1->PopUserMenu, "Sub")->menu(), "e")->trigger();
        QCOMPARE(Memo()->Lines(), QStringList({"mixed"}));
        QVERIFY(zarn::TPrompt::Instance().TakeAsked().isEmpty());
    }

    void entriesStopAfter101()
    {
        for (int i = 0; i < 150; ++i)
            Write(QStringLiteral("popup/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x\r\n");
        Write("popup/sub/s.txt", "s\r\n");
        Start();
        const QStringList tree = MenuTree(Form1->PopUserMenu);
        QCOMPARE(Form1->FFavoriteCount, 101);
        QCOMPARE(tree.size(), 101);
        QCOMPARE(tree.first(), "f000");
        QCOMPARE(tree.last(), "f100");

        // Depth first: a folder's own files, then its sub-folders with their contents.
        FHome.reset();
        FHome = std::make_unique<TProgramHome>();
        for (int i = 0; i < 99; ++i)
            Write(QStringLiteral("popup/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x\r\n");
        Write("popup/a/1.txt", "1\r\n");
        Write("popup/a/2.txt", "2\r\n");
        Write("popup/b/3.txt", "3\r\n");
        Start();
        QCOMPARE(Form1->FFavoriteCount, 101);
        const QStringList second = MenuTree(Form1->PopUserMenu);
        QCOMPARE(second.size(), 100);
        QCOMPARE(second.first(), "a[1]");
    }

    void droppedFiles()
    {
        Start();
        QTemporaryDir dir;
        const QString d = dir.path() + '/';
        auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile f(d + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write("a.sql", "select 1\r\nfrom a\r\n");
        write("b.sql", "select " + Nihon + "\n/\n");
        write("bad.sql", "select \x82\r\n");
        write("empty.sql", "");
        QVERIFY(QDir().mkpath(d + "folder"));

        // The first file actually loaded replaces the text; missing files, folders and files that
        // are not CP932 are skipped (the last with a message).
        SetText({"old text"});
        QVERIFY(Drop(
            {d + "missing.sql", d + "folder", d + "bad.sql", d + "a.sql", d + "b.sql", d + "empty.sql"}));
        QCOMPARE(Memo()->Lines(), QStringList({"-- a.sql", "select 1", "from a", "/", "", "-- b.sql",
                                               "select " + NihonText, "/", "/", "", "-- empty.sql"}));
        QVERIFY(Memo()->Modified());
        auto asked = zarn::TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains("bad.sql"), qPrintable(asked[0].Text));

        // One file replaces the whole text (also when the editor itself gets the drop).
        SetText({"x", "y"});
        QVERIFY(Drop({d + "b.sql"}, false));
        QCOMPARE(Memo()->Lines(), QStringList({"-- b.sql", "select " + NihonText, "/"}));

        // Nothing loadable: the text stays, but counts as changed.
        SetText({"kept"});
        QVERIFY(Drop({d + "missing.sql", d + "folder"}));
        QCOMPARE(Memo()->Lines(), QStringList({"kept"}));
        QVERIFY(Memo()->Modified());
        QVERIFY(zarn::TPrompt::Instance().TakeAsked().isEmpty());

        // A long path is taken whole.
        QString deep = d;
        for (int i = 0; i < 6; ++i)
            deep += QString(60, QLatin1Char('a' + i)) + '/';
        QVERIFY(QDir().mkpath(deep));
        QVERIFY(deep.size() > 300);
        QFile f(deep + "long.sql");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("select 'long'\r\n");
        f.close();
        SetText({"old"});
        QVERIFY(Drop({deep + "long.sql"}));
        QCOMPARE(Memo()->Lines(), QStringList({"-- long.sql", "select 'long'"}));

        // A line break in a file name cannot start a line of SQL.
        write("x\ndrop table t.sql", "select 2\r\n");
        SetText({"old"});
        QVERIFY(Drop({d + "x\ndrop table t.sql"}));
        QCOMPARE(Memo()->Lines(), QStringList({"-- x drop table t.sql", "select 2"}));
    }

    // Plain text and links to remote files dragged in are the editor's own business: the text is
    // inserted where it is dropped, no file is loaded and no "-- " header appears.
    void otherDropsPassOn()
    {
        Start();
        QTemporaryDir dir;
        SetText({"abc"});
        QMimeData mime;
        mime.setText("xyz");
        const QPoint at = Memo()->cursorRect(QTextCursor(Memo()->document())).center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Memo()->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Memo()->viewport(), &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Memo()->viewport(), &drop);
        QCOMPARE(Memo()->Lines(), QStringList({"xyzabc"}));
        QVERIFY(Memo()->Modified());

        QMimeData remote;
        remote.setUrls({QUrl("http://example.com/a.sql")});
        remote.setText("remote");
        SetText({"abc"});
        QDropEvent drop2(QPointF(at), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Memo()->viewport(), &drop2);
        QVERIFY(!Memo()->Lines().join('\n').contains("-- "));
        QVERIFY(zarn::TPrompt::Instance().TakeAsked().isEmpty());
    }

    // A file name holding line breaks of any kind stays on its "-- " header line: the run that
    // follows runs the file's statement and nothing else. Files that are not Shift-JIS but UTF-8
    // (or start with its byte order mark) are read as UTF-8, dropped and as favourites.
    void droppedNamesAndEncodings()
    {
        Write("popup/u8.txt", "\xEF\xBB\xBFselect '日本' as n\r\n");
        Start();
        QTemporaryDir dir;
        const QString d = dir.path() + '/';
        const QString name = QString::fromUtf16(u"r\nDELETE FROM fd_t\u2028DELETE FROM fd_t\u2029--\r.sql");
        QFile named(d + name);
        QVERIFY(named.open(QIODevice::WriteOnly));
        named.write("select count(*) as n from fd_t\r\n");
        named.close();
        QFile utf8(d + "u.sql");
        QVERIFY(utf8.open(QIODevice::WriteOnly));
        utf8.write(QStringLiteral("select 'ｶﾅ日本〜' as k\n").toUtf8());
        utf8.close();

        const QString db = dir.path() + "/fd.sqlite";
        AddSqliteDsn("fd", db);
        Form1->BoxOdbc->setEditText("fd");
        AnswerLogin("", "");
        Form1->BtnConn->click();
        QVERIFY(Form1->Connected());
        Form1->ODBC->Execute("CREATE TABLE fd_t (id INTEGER)");
        Form1->ODBC->Execute("INSERT INTO fd_t VALUES (1), (2)");

        SetText({"old"});
        QVERIFY(Drop({d + name, d + "u.sql"}));
        QCOMPARE(Memo()->Lines(), QStringList({"-- r DELETE FROM fd_t DELETE FROM fd_t -- .sql",
                                               "select count(*) as n from fd_t", "/", "", "-- u.sql",
                                               QString::fromUtf16(u"select 'ｶﾅ日本\u301C' as k")}));
        QVERIFY(zarn::TPrompt::Instance().TakeAsked().isEmpty());
        Form1->BtnExec->click();
        QVERIFY(zarn::TPrompt::Instance().TakeAsked().isEmpty());
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString::fromUtf16(u"ｶﾅ日本\u301C"));
        QCOMPARE(QueryValue(*OpenChecker("fd"), "SELECT COUNT(*) FROM fd_t"), QString("2"));

        FindEntry(Form1->PopUserMenu, "u8")->trigger();
        QCOMPARE(Memo()->Lines(), QStringList({"select '日本' as n"}));
        QVERIFY(zarn::TPrompt::Instance().TakeAsked().isEmpty());
    }

    // A file as Linux editors write it (UTF-8, also readable as Shift-JIS) arrives as written, as a
    // favourite and dropped; one whose encoding cannot be told (no Japanese character, both readings
    // valid) is asked about, showing both readings: UTF-8, Shift-JIS, or not loaded.
    void utf8FilesArriveAsWritten()
    {
        const QByteArray dept = QStringLiteral("SELECT * FROM 部署\nWHERE 所在地 = '東京'\n").toUtf8();
        Write("popup/dept.txt", dept);
        Write("popup/latin.txt", "select 'caf\xc3\xa9' as k\n");
        Start();
        QTemporaryDir dir;
        const QString d = dir.path() + '/';
        QFile file(d + "tokyo.sql");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("select '東京' as k\n").toUtf8());
        file.close();
        QFile latin(d + "latin.sql");
        QVERIFY(latin.open(QIODevice::WriteOnly));
        latin.write("select 'caf\xc3\xa9' as k\n");
        latin.close();
        auto &prompt = zarn::TPrompt::Instance();

        SetText({"old"});
        FindEntry(Form1->PopUserMenu, "dept")->trigger();
        QCOMPARE(Memo()->Lines(), QStringList({"SELECT * FROM 部署", "WHERE 所在地 = '東京'"}));
        QVERIFY(prompt.TakeAsked().isEmpty());

        SetText({"old"});
        QVERIFY(Drop({d + "tokyo.sql"}));
        QCOMPARE(Memo()->Lines(), QStringList({"-- tokyo.sql", "select '東京' as k"}));
        QVERIFY(prompt.TakeAsked().isEmpty());
        ConnectProgram(SqliteDsn());
        Form1->BtnExec->click();
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), QStringLiteral("東京"));
        prompt.Clear();

        // Which one was meant cannot be told: the user chooses.
        const QStringList answers{"select 'café' as k", "select 'caf\uFF83\uFF69' as k"};
        for (int answer = 0; answer < 3; ++answer) {
            SetText({"old"});
            prompt.QueueAnswer(answer);
            QVERIFY(Drop({d + "latin.sql", d + "tokyo.sql"}));
            QList<zarn::TPrompt::TAsked> asked = prompt.TakeAsked();
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked[0].Kind, zarn::TPrompt::TKind::Question);
            QCOMPARE(asked[0].Buttons, (QStringList{"UTF-8", "Shift-JIS", "キャンセル"}));
            QVERIFY2(asked[0].Text.contains(d + "latin.sql") && asked[0].Text.contains("UTF-8: " + answers[0]) &&
                         asked[0].Text.contains("Shift-JIS: " + answers[1]),
                     qPrintable(asked[0].Text));
            if (answer < 2)
                QCOMPARE(Memo()->Lines(), QStringList({"-- latin.sql", answers[answer], "/", "", "-- tokyo.sql",
                                                       "select '東京' as k"}));
            else
                QCOMPARE(Memo()->Lines(), QStringList({"-- tokyo.sql", "select '東京' as k"}));

            SetText({"old"});
            prompt.QueueAnswer(answer);
            FindEntry(Form1->PopUserMenu, "latin")->trigger();
            asked = prompt.TakeAsked();
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked[0].Kind, zarn::TPrompt::TKind::Question);
            QCOMPARE(Memo()->Lines(), answer < 2 ? QStringList{answers[answer]} : QStringList{"old"});
        }
        // The box closed without a choice: read as UTF-8.
        SetText({"old"});
        QVERIFY(Drop({d + "latin.sql"}));
        QCOMPARE(prompt.TakeAsked().size(), 1);
        QCOMPARE(Memo()->Lines(), QStringList({"-- latin.sql", answers[0]}));
    }
};

int main(int argc, char **argv)
{
    zarn::TApplication app(argc, argv);
    TestFavoritesDrop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_FavoritesDrop.moc"
