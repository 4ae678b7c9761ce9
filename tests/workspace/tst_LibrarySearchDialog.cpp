#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "support/MainWindowFixture.h"
#include "workspace/LibrarySearchDialog.h"
#include "workspace/MainWindow.h"
#include "workspace/SqlLibrary.h"

#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

using namespace zarn;

namespace
{

// Runs ACT once the modal dialog is up, then returns exec()'s result; a dialog that ACT left open
// (a failed check inside it) is closed with 99.
int ExecWith(TForm2 &dlg, std::function<void()> act)
{
    QTimer::singleShot(0, &dlg, [&] {
        auto close = qScopeGuard([&] {
            if (dlg.isVisible())
                dlg.done(99);
        });
        QTRY_VERIFY(dlg.isVisible());
        act();
    });
    return dlg.exec();
}

void TypeText(QWidget *w, const QString &text)
{
    QInputMethodEvent e;
    e.setCommitString(text);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

class TestLibrarySearchDialog : public QObject
{
    Q_OBJECT
private slots:
    void layoutAndDefaults()
    {
        TForm2 dlg;
        QCOMPARE(dlg.windowTitle(), QString("SQL文検索ダイアログ"));
        QVERIFY(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!dlg.ChkFSize()->isChecked());
        QCOMPARE(dlg.ChkFSize()->text(), QString("大文字と小文字を区別する"));
        QCOMPARE(dlg.FindCase(), Qt::CaseInsensitive);
    }

    void okCancelAndTextKept()
    {
        QWidget main;
        main.resize(800, 600);
        main.show();
        TForm2 dlg(&main);
        // Enter accepts with the typed text.
        int rc = ExecWith(dlg, [&] {
            QCOMPARE(dlg.focusWidget(), static_cast<QWidget *>(dlg.EditFind()));
            TypeText(dlg.EditFind(), "社員");
            QTest::keyClicks(dlg.EditFind(), " from");
            QTest::keyClick(dlg.EditFind(), Qt::Key_Return);
        });
        QCOMPARE(rc, int(QDialog::Accepted));
        QCOMPARE(dlg.FindText(), QString("社員 from"));
        // Shown again: the last text is offered, all selected; Esc cancels.
        rc = ExecWith(dlg, [&] {
            QCOMPARE(dlg.EditFind()->selectedText(), QString("社員 from"));
            QTest::keyClick(dlg.EditFind(), Qt::Key_Escape);
        });
        QCOMPARE(rc, int(QDialog::Rejected));
        QCOMPARE(dlg.FindText(), QString("社員 from"));
        // The cancel button rejects; the letter-case box is read by the caller.
        rc = ExecWith(dlg, [&] {
            dlg.ChkFSize()->setChecked(true);
            QTest::mouseClick(dlg.findChild<QWidget *>("BtnClose"), Qt::LeftButton);
        });
        QCOMPARE(rc, int(QDialog::Rejected));
        QCOMPARE(dlg.FindCase(), Qt::CaseSensitive);
        rc = ExecWith(dlg, [&] { QTest::mouseClick(dlg.findChild<QWidget *>("BtnFind"), Qt::LeftButton); });
        QCOMPARE(rc, int(QDialog::Accepted));
    }

    // Ctrl+F in the SQL editor shows the found entry with the match selected, F3 the next older one:
    // the offsets hold after line breaks and full-width characters, and the
    // selection keeps the entry's own letter case.
    void matchSelectedInTheSqlEditor()
    {
        ZarnTest::TProgramHome home;
        const zarn::TSqlLibList lib{{"-- 髙野家", "select 'ｘ' || Ｆrom 社員 from 社員 where 髙 = 1"},
                                    {"SELECT 1"},
                                    {"SELECT *", "  FROM 社員", "WHERE ID = 1 -- from 社員"},
                                    {"SELECT 2"}};
        QVERIFY(zarn::SaveSqlLibraryFiles(home.Path(), "", lib, 999, {}));
        home.Start();
        TEditor *memo = Form1->Memo;
        QCOMPARE(memo->Lines(), lib[3]);
        memo->setFocus();

        QTimer::singleShot(0, Form2, [] {
            QVERIFY(Form2->isVisible());
            QTest::keyClick(Form2->EditFind(), Qt::Key_A, Qt::ControlModifier);
            TypeText(Form2->EditFind(), "from 社員");
            QTest::keyClick(Form2->EditFind(), Qt::Key_Return);
        });
        QTest::keyClick(memo, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(!Form2->isVisible());
        QCOMPARE(memo->Lines(), lib[2]);
        auto selection = [memo] {
            const QTextCursor c = memo->textCursor();
            return std::make_pair(c.selectionStart(), c.selectedText());
        };
        QCOMPARE(selection(), std::make_pair(11, QString("FROM 社員")));

        QTest::keyClick(memo, Qt::Key_F3);
        QCOMPARE(memo->Lines(), lib[0]);
        const int start = int(QString("-- 髙野家\nselect 'ｘ' || Ｆrom 社員 ").size());
        QCOMPARE(selection(), std::make_pair(start, QString("from 社員")));
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestLibrarySearchDialog t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_LibrarySearchDialog.moc"
