// The main window's result grid display on SQLite and PostgreSQL: "(NULL)" and trailing-space
// marks, the popup commands into the editor, the record/column panel, the wheel and the column lock.
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

class TestGridDisplay : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;
    QString FDsn;

    void Exec(const QString &sql) { OpenChecker(FDsn)->Execute(sql); }
    void StartConnected()
    {
        FHome->Start();
        ConnectProgram(FDsn, 0);
        Form1->resize(900, 600);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        TPrompt::Instance().Clear();
    }
    void Run(const QString &sql)
    {
        Form1->Memo->SetLines({sql});
        Form1->BtnExec->click();
        QCoreApplication::processEvents();
    }
    TZarnDBGrid *Grid() { return Form1->DBGrid1; }
    void ClickCell(int row, int column)
    {
        const QRect cell = Grid()->visualRect(Grid()->model()->index(row, column));
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, cell.center());
        QCoreApplication::processEvents();
    }
    // The result's field names in grid order, hidden ones in brackets, with the widths of the shown.
    QString Layout()
    {
        QStringList cols;
        for (int c = 0; c < Form1->Query1->FieldCount(); ++c) {
            const QString name = Form1->Query1->Fields(c)->FieldName();
            cols << (Grid()->isColumnHidden(c) ? "[" + name + "]"
                                               : name + ":" + QString::number(Grid()->columnWidth(c)));
        }
        return cols.join(' ');
    }
    // Draws cell ROW, COLUMN through the cell drawing handler on an image of BACKGROUND.
    QImage DrawCell(int row, int column, bool selected, QColor background = Qt::white)
    {
        QImage image(220, 24, QImage::Format_RGB32);
        image.fill(background);
        QPainter p(&image);
        Form1->DBGrid1DrawColumnCell(&p, QRect(0, 0, 200, 24), column, row, selected ? gdSelected : 0);
        p.end();
        return image;
    }
    static int CountPixels(const QImage &image, const std::function<bool(QColor)> &test)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += test(image.pixelColor(x, y)) ? 1 : 0;
        return n;
    }
    static QColor Pixel(const QImage &image, int x, int y) { return image.pixelColor(x, y); }
    QColor HeaderColour()
    {
        QHeaderView *hh = Grid()->horizontalHeader();
        const QImage shot = hh->grab().toImage();
        return shot.pixelColor(hh->sectionViewportPosition(0) + hh->sectionSize(0) - 6, 4);
    }
    void AddDsnColumn()
    {
        QTest::addColumn<int>("unused");
        QTest::newRow("sqlite") << 0;
        QTest::newRow("postgresql") << 0;
    }

private slots:
    void initTestCase() { InitOdbc(); }
    void init()
    {
        FHome = std::make_unique<TProgramHome>();
        FDsn = QTest::currentDataTag() == QByteArray("postgresql") ? PgDsn() : SqliteDsn();
        Exec("DROP TABLE IF EXISTS gdp_t");
        Exec("CREATE TABLE gdp_t (id INTEGER, code VARCHAR(10), fixed CHAR(6), amount NUMERIC(10,2), "
             "note VARCHAR(20))");
        Exec("INSERT INTO gdp_t VALUES (1, 'AB   ', 'xy', NULL, NULL)");
        Exec("INSERT INTO gdp_t VALUES (2, '   ', 'z', 1.5, 'a''b')");
        Exec("INSERT INTO gdp_t VALUES (3, 'C　', 'w', 2.5, 'C ')");
        for (int i = 4; i <= 30; ++i)
            Exec(QStringLiteral("INSERT INTO gdp_t VALUES (%1, 'n', 'f', %1, 'x')").arg(i));
        Exec("DROP TABLE IF EXISTS gdp_l");
        Exec("CREATE TABLE gdp_l (a INTEGER, b INTEGER, c VARCHAR(200), d INTEGER, x INTEGER)");
        Exec("INSERT INTO gdp_l VALUES (1, 2, 'three', 4, 5)");
    }
    void cleanup() { FHome.reset(); }
    void cleanupTestCase()
    {
        for (const QString &dsn : {SqliteDsn(), PgDsn()}) {
            auto c = OpenChecker(dsn);
            c->Execute("DROP TABLE IF EXISTS gdp_t");
            c->Execute("DROP TABLE IF EXISTS gdp_l");
        }
    }

    void marks_data() { AddDsnColumn(); }
    void marks()
    {
        StartConnected();
        // Measured from the grid font when the settings were read.
        const QFontMetrics metrics(Grid()->font());
        QCOMPARE(Form1->FSysDat.CharHeight, metrics.height());
        QCOMPARE(Form1->FSysDat.UnderscoreWidth, metrics.horizontalAdvance('_'));
        QCOMPARE(Form1->FSysDat.MarkHeight, metrics.height() / 6);
        QVERIFY(Form1->FSysDat.ShowTrailSpace && !Form1->FSysDat.ShowNull);

        Run("SELECT id, code, fixed, amount, note FROM gdp_t ORDER BY id");
        Form1->FSysDat.UnderscoreWidth = 6;
        Form1->FSysDat.MarkHeight = 2;
        const int charHeight = Form1->FSysDat.CharHeight;
        const int textLeft = Grid()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Grid()) + 1;
        const int y = charHeight + (24 - charHeight) / 2 - 2;
        auto black = [](QColor c) { return c.lightness() < 60; };

        // "AB" and three spaces: brackets from 2 pixels after the text, 8 pixels apart, 6 wide and
        // 2 high, open at the top.
        const int w = QFontMetrics(Grid()->font()).horizontalAdvance("AB");
        QImage cell = DrawCell(0, 1, false);
        for (int k = 0; k < 3; ++k) {
            const int x = textLeft + w + 8 * k;
            QVERIFY2(black(Pixel(cell, x, y)) && black(Pixel(cell, x, y - 2)) &&
                         black(Pixel(cell, x + 3, y)) && black(Pixel(cell, x + 6, y - 2)) &&
                         !black(Pixel(cell, x + 3, y - 2)) && !black(Pixel(cell, x - 1, y)),
                     qPrintable(QString::number(k)));
        }
        QCOMPARE(CountPixels(cell, black), 3 * (7 + 2 + 2));
        // Spaces only: from the text's start.
        cell = DrawCell(1, 1, false);
        QVERIFY(black(Pixel(cell, textLeft, y)) && black(Pixel(cell, textLeft + 16, y - 2)));
        QCOMPARE(CountPixels(cell, black), 3 * 11);
        // Selected: drawn in the selected text colour.
        cell = DrawCell(0, 1, true, Qt::black);
        const QColor selectedText = Grid()->palette().color(QPalette::HighlightedText);
        QCOMPARE(Pixel(cell, textLeft + w, y), selectedText);
        // No mark after a full-width space, in a fixed-length field or with the switch off.
        QCOMPARE(CountPixels(DrawCell(2, 1, false), black), 0);
        QCOMPARE(CountPixels(DrawCell(0, 2, false), black), 0);
        QCOMPARE(CountPixels(DrawCell(2, 4, false), black), 11);
        Form1->PopRSpc->trigger();
        QVERIFY(!Form1->FSysDat.ShowTrailSpace && !Form1->PopRSpc->isChecked());
        QCOMPARE(CountPixels(DrawCell(0, 1, false), black), 0);
        Form1->PopRSpc->trigger();
        QVERIFY(Form1->FSysDat.ShowTrailSpace);

        // "(NULL)": off at start; then blue, or the selected text colour, for a number too.
        auto blue = [](QColor c) { return c.blue() > 150 && c.red() < 110 && c.green() < 110; };
        QCOMPARE(CountPixels(DrawCell(0, 3, false), blue), 0);
        QCOMPARE(CountPixels(DrawCell(0, 3, false), black), 0);
        Form1->PopNULL->trigger();
        QVERIFY(Form1->FSysDat.ShowNull && Form1->PopNULL->isChecked());
        QVERIFY(CountPixels(DrawCell(0, 3, false), blue) > 10);
        QVERIFY(CountPixels(DrawCell(0, 4, false), blue) > 10);
        QCOMPARE(CountPixels(DrawCell(1, 3, false), blue), 0);
        const QImage selectedNull = DrawCell(0, 3, true, Qt::black);
        QCOMPARE(CountPixels(selectedNull, blue), 0);
        QVERIFY(CountPixels(selectedNull, [&](QColor c) { return c == selectedText; }) > 5);
        // The grid shows it at once.
        QVERIFY(CountPixels(Grid()->viewport()->grab().toImage(), blue) > 10);
        Form1->PopNULL->trigger();
        QVERIFY(!Form1->FSysDat.ShowNull);
        QCOMPARE(CountPixels(Grid()->viewport()->grab().toImage(), blue), 0);
    }

    // Every character column: long text (PostgreSQL text, SQLite TEXT, a long VARCHAR) too, and a
    // fixed-length one where the database keeps its trailing blanks as stored (SQLite); padded to
    // its length (PostgreSQL), it gets none.
    void marksOnEveryCharacterColumn_data() { AddDsnColumn(); }
    void marksOnEveryCharacterColumn()
    {
        Exec("DROP TABLE IF EXISTS gdp_m");
        Exec("CREATE TABLE gdp_m (t TEXT, v VARCHAR(4000), c CHAR(6), n INTEGER)");
        Exec("INSERT INTO gdp_m VALUES ('ab  ', 'cd ', 'ef  ', 1)");
        StartConnected();
        Run("SELECT t, v, c, n FROM gdp_m");
        Exec("DROP TABLE gdp_m");
        Form1->FSysDat.UnderscoreWidth = 6;
        Form1->FSysDat.MarkHeight = 2;
        auto black = [](QColor c) { return c.lightness() < 60; };
        QCOMPARE(CountPixels(DrawCell(0, 0, false), black), 2 * 11);
        QCOMPARE(CountPixels(DrawCell(0, 1, false), black), 11);
        QCOMPARE(CountPixels(DrawCell(0, 2, false), black), FDsn == SqliteDsn() ? 2 * 11 : 0);
        QCOMPARE(CountPixels(DrawCell(0, 3, false), black), 0);
    }

    void popupCommands()
    {
        StartConnected();
        Run("SELECT id, code, fixed, amount, note FROM gdp_t ORDER BY id");
        zarn::TEditor *memo = Form1->Memo;
        memo->SetLines({"SELECT *", "FROM gdp_t", "WHERE 1 = 1"});
        memo->SelectRange(7, 1);
        ClickCell(1, 4);
        Form1->PopCName->trigger();
        QCOMPARE(memo->Line(0), QString("SELECT note"));
        memo->SetCaret(1, 10);
        Form1->PopCData->trigger();
        QCOMPARE(memo->Line(1), QString("FROM gdp_ta'b"));

        // The condition goes below the caret's line, or last from the last line; not escaped.
        memo->SetCaret(0, 0);
        Form1->PopWhere->trigger();
        QCOMPARE(memo->Lines(),
                 (QStringList{"SELECT note", "--note = 'a'b'", "FROM gdp_ta'b", "WHERE 1 = 1"}));
        ClickCell(0, 3);
        memo->SetCaret(3, 0);
        Form1->PopWhere->trigger();
        QCOMPARE(memo->Line(4), QString("--amount = ''"));
        QCOMPARE(memo->LineCount(), 5);

        // A value with line breaks stays on the one comment line.
        Exec("UPDATE gdp_t SET note = 'x' || CHAR(13) || CHAR(10) || 'DROP t;' || CHAR(10) || 'y' "
             "WHERE id = 4");
        Run("SELECT id, note FROM gdp_t ORDER BY id");
        memo->SetLines({"SELECT 1"});
        ClickCell(3, 1);
        Form1->PopWhere->trigger();
        QCOMPARE(memo->Lines(), (QStringList{"SELECT 1", "--note = 'x DROP t; y'"}));
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
    }

    // Names and values with any character the editor breaks a line at stay on the line they are
    // put on: the run that follows deletes nothing.
    void insertedTextStaysOnItsLine_data()
    {
        QTest::addColumn<int>("unused");
        QTest::newRow("postgresql") << 0; // a column name with line breaks needs U&"..."
    }
    void insertedTextStaysOnItsLine()
    {
        StartConnected();
        Exec("ALTER TABLE gdp_t ALTER COLUMN note TYPE VARCHAR(60)");
        Exec(
            "UPDATE gdp_t SET note = 'a' || chr(8232) || 'DELETE FROM gdp_t' || chr(8233) || '--' || chr(13) "
            "|| 'b' WHERE id = 5");
        Run("SELECT id, note AS U&\"n\\2028DELETE FROM gdp_t\\FDD0--\" FROM gdp_t ORDER BY id");
        zarn::TEditor *memo = Form1->Memo;
        memo->SetLines({"SELECT 1 AS x"});
        ClickCell(4, 1);
        Form1->PopWhere->trigger();
        memo->SetLines(memo->Lines() << "--");
        memo->SetCaret(2, 2);
        Form1->PopCName->trigger();
        Form1->PopCData->trigger();
        QCOMPARE(memo->Lines(),
                 (QStringList{"SELECT 1 AS x", "--n DELETE FROM gdp_t -- = 'a DELETE FROM gdp_t -- b'",
                              "--n DELETE FROM gdp_t --a DELETE FROM gdp_t -- b"}));
        Form1->BtnExec->click();
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        QCOMPARE(Form1->Query1->Fields(0)->FieldName(), QString("x"));
        QCOMPARE(QueryValue(*OpenChecker(FDsn), "SELECT COUNT(*) FROM gdp_t"), QString("30"));
    }

    void recordPanelAndWheel()
    {
        StartConnected();
        Run("SELECT id FROM gdp_t WHERE id < 0");
        QCOMPARE(Form1->StatusText(1), QString("0/0"));
        Run("SELECT id, code, fixed, amount, note FROM gdp_t ORDER BY id");
        QCOMPARE(Form1->StatusText(1), QString("1/1"));
        ClickCell(2, 1);
        QCOMPARE(Form1->StatusText(1), QString("3/2"));
        QTest::keyClick(Grid(), Qt::Key_Right);
        QCoreApplication::processEvents();
        QCOMPARE(Form1->StatusText(1), QString("3/3"));

        auto wheel = [&](int dy) {
            const QPoint at(10, 10);
            QWheelEvent event(at, Grid()->viewport()->mapToGlobal(at), {}, QPoint(0, dy), Qt::NoButton, {},
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(Grid()->viewport(), &event);
            QCoreApplication::processEvents();
        };
        // One notch moves two records where there is room, with the grid's own step.
        wheel(-120);
        QCOMPARE(Form1->Query1->RecNo(), 5);
        QCOMPARE(Grid()->currentIndex().row(), 4);
        QCOMPARE(Form1->StatusText(1), QString("5/3"));
        wheel(120);
        QCOMPARE(Form1->Query1->RecNo(), 3);
        ClickCell(0, 0);
        wheel(120);
        QCOMPARE(Form1->Query1->RecNo(), 1);
        wheel(-120);
        QCOMPARE(Form1->Query1->RecNo(), 3);
    }

    void columnLock_data() { AddDsnColumn(); }
    void columnLock()
    {
        StartConnected();
        Run("SELECT a, b, c, d FROM gdp_l");
        const QColor normal = HeaderColour();
        Grid()->setColumnWidth(0, 50);
        Grid()->setColumnWidth(1, 60);
        Grid()->setColumnWidth(2, 400);
        Grid()->hideColumn(3);
        QTest::mouseClick(Form1->ChkLock, Qt::LeftButton, {}, QPoint(5, Form1->ChkLock->height() / 2));
        QVERIFY(Form1->ChkLock->isChecked());
        const QColor locked = HeaderColour();
        QVERIFY2(locked.red() > 240 && locked.blue() > 240 && locked.green() < 120,
                 qPrintable(locked.name()));
        QCOMPARE(Form1->ChkLock->palette().color(QPalette::WindowText), QColor(255, 0, 255));
        QVERIFY(Form1->FColInfList.isEmpty());

        // Reordered result: the locked layout by name, the rest hidden; the 400 stays 400.
        Run("SELECT d, c, b, a FROM gdp_l");
        QCOMPARE(Layout(), QString("a:50 b:60 c:400 [d]"));
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("1"));
        QCOMPARE(Grid()->model()->headerData(0, Qt::Horizontal).toString(), QString("a"));
        Form1->CaptureColumnLock();
        QCOMPARE(Form1->StatusText(8), QString("列固定:a,b,c"));

        // A locked name missing: skipped, the next ones still fill from the left.
        Run("SELECT c, x, a FROM gdp_l");
        QCOMPARE(Layout(), QString("a:50 c:400 [x]"));
        // Two columns of a locked name are both placed.
        Run("SELECT x, a, b, a FROM gdp_l");
        QCOMPARE(Layout(), QString("a:50 a:50 [x] [b]"));
        // No locked name: every column hidden; the next run captures nothing and shows them all.
        Run("SELECT d, x FROM gdp_l");
        QCOMPARE(Layout(), QString("[d] [x]"));
        Run("SELECT b, d FROM gdp_l");
        QVERIFY(!Grid()->isColumnHidden(0) && !Grid()->isColumnHidden(1));
        QVERIFY(Form1->FColInfList.isEmpty());
        Form1->CaptureColumnLock();
        QCOMPARE(Form1->StatusText(8), QString("列固定:b,d"));

        // Unticked: all columns shown in their order and widths, colours normal, list empty.
        Grid()->setColumnWidth(0, 77);
        Grid()->hideColumn(1);
        QTest::mouseClick(Form1->ChkLock, Qt::LeftButton, {}, QPoint(5, Form1->ChkLock->height() / 2));
        QVERIFY(!Form1->ChkLock->isChecked());
        QCOMPARE(Layout().section(' ', 0, 0), QString("b:77"));
        QVERIFY(!Grid()->isColumnHidden(1));
        QVERIFY(Form1->FColInfList.isEmpty());
        const QColor released = HeaderColour();
        QVERIFY2(qAbs(released.green() - normal.green()) < 8 && qAbs(released.red() - normal.red()) < 8,
                 qPrintable(released.name() + " " + normal.name()));
        QCOMPARE(Form1->ChkLock->palette().color(QPalette::WindowText),
                 QApplication::palette(Form1->ChkLock).color(QPalette::WindowText));

        // Without a connection the capture empties the list and the restore does nothing.
        Form1->ChkLock->setChecked(true);
        Form1->CaptureColumnLock();
        QCOMPARE(Form1->FColInfList.size(), 2);
        Form1->ODBC->Close();
        Form1->CaptureColumnLock();
        QVERIFY(Form1->FColInfList.isEmpty());
    }
};

int main(int argc, char **argv)
{
    zarn::TApplication app(argc, argv);
    TestGridDisplay t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_GridDisplay.moc"
