// Text rules of the browser windows: the statement the plan command explains, the line end cut
// from a source line, and the ASCII-only letter case of their searches.
#include "browsers/BrowserText.h"

#include <QtTest>

using namespace zarn;

// Data-driven tests: each _data slot adds named rows, and the slot of the same name fetches each
// row and checks it against one call.
class TestBrowserText : public QObject
{
    Q_OBJECT

private slots:
    void explainStatementLines_data()
    {
        QTest::addColumn<QStringList>("editor");
        QTest::addColumn<QStringList>("statement");
        QTest::newRow("empty") << QStringList() << QStringList();
        // Lines are trimmed of spaces and tabs, and lines left empty are dropped.
        QTest::newRow("trimmed, empty and blank lines dropped")
            << QStringList{"", "  SELECT *\t", " \t ", "FROM EMP"} << QStringList{"SELECT *", "FROM EMP"};
        QTest::newRow("comment lines kept")
            << QStringList{"-- a", "SELECT 1 -- b"} << QStringList{"-- a", "SELECT 1 -- b"};
        // A line that is exactly "/" ends the statement, and the lines after it are ignored.
        QTest::newRow("slash ends") << QStringList{"SELECT 1", "/", "SELECT 2"} << QStringList{"SELECT 1"};
        QTest::newRow("slash star ends")
            << QStringList{"SELECT 1", "/* c */", "SELECT 2"} << QStringList{"SELECT 1"};
        // A terminator on the first line leaves an empty statement.
        QTest::newRow("first line slash") << QStringList{"/", "SELECT 1"} << QStringList();
        // Only an unindented slash ends it: an indented one is trimmed to "/" and kept.
        QTest::newRow("indented slash stays")
            << QStringList{"SELECT 1", "  /", "x"} << QStringList{"SELECT 1", "/", "x"};
        // The full-width ideographic space is not trimmed.
        QTest::newRow("full-width blank stays") << QStringList{"　SELECT 1　"} << QStringList{"　SELECT 1　"};
    }

    void explainStatementLines()
    {
        QFETCH(QStringList, editor);
        QFETCH(QStringList, statement);
        QCOMPARE(ExplainStatementLines(editor), statement);
    }

    void cutOneLineEnd_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cut");
        QTest::newRow("none") << "END;"
                              << "END;";
        QTest::newRow("LF") << "BEGIN\n"
                            << "BEGIN";
        QTest::newRow("CR") << "BEGIN\r"
                            << "BEGIN";
        QTest::newRow("CR LF") << "BEGIN\r\n"
                               << "BEGIN";
        // At most one line end is cut: "\n\n" keeps its first LF.
        QTest::newRow("two LF") << "BEGIN\n\n"
                                << "BEGIN\n";
        // LF followed by CR is not a pair, so only the trailing CR goes.
        QTest::newRow("LF CR") << "BEGIN\n\r"
                               << "BEGIN\n";
        QTest::newRow("only LF") << "\n"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void cutOneLineEnd()
    {
        QFETCH(QString, text);
        QFETCH(QString, cut);
        QCOMPARE(CutOneLineEnd(text), cut);
    }

    void asciiMatch_data()
    {
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("match");
        QTest::newRow("case ignored") << "emp_pkg"
                                      << "X_EMP_PKG" << true;
        // An empty search text never matches, even though any text contains it.
        QTest::newRow("empty find") << ""
                                    << "EMP" << false;
        QTest::newRow("not found") << "EMPX"
                                   << "EMP" << false;
        QTest::newRow("double-byte exact") << "社員"
                                           << "社員チェック" << true;
        // Case folding covers ASCII letters only; full-width and accented letters must match
        // exactly.
        QTest::newRow("full-width letters keep case") << "ｅｍｐ"
                                                      << "ＥＭＰ" << false;
        QTest::newRow("accented letters keep case") << "é"
                                                    << "É" << false;
    }

    void asciiMatch()
    {
        QFETCH(QString, find);
        QFETCH(QString, text);
        QFETCH(bool, match);
        QCOMPARE(AsciiMatch(find, text), match);
    }

    void clipboardText()
    {
        // No rows give an empty text.
        QCOMPARE(CellsClipboardText({}), QString());
        // Cells join with TAB and rows with CR LF, with no final line end; an empty cell leaves
        // just its TAB.
        QCOMPARE(CellsClipboardText({{"a", "b"}, {"", "d"}}), QString("a\tb\r\n\td"));
    }
};

// Runs the slots without creating an application object, as the functions tested need none.
QTEST_APPLESS_MAIN(TestBrowserText)
#include "tst_BrowserText.moc"
