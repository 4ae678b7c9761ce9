#pragma once
#include <QList>
#include <QPair>
#include <QStringList>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QSplitter;
class QStatusBar;
class QToolButton;
class TCheckBoxCell;
class TCtrlGrid;

namespace zarn
{
class TEditor;
class TQuery;
class TStringGrid;
} // namespace zarn

namespace Ui
{
class TForm5;
}

// The table information window: the tables and views of the connected database, the columns and
// indexes of the one picked, and the SELECT wizard over its columns. Every query goes through the
// main window's components.
class TForm5 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm5(QWidget *parent = nullptr);
    ~TForm5() override;

    // ---- Components.
    QToolButton *BtnUser;
    QToolButton *BtnAll;
    QToolButton *BtnTableDef;
    QToolButton *BtnSQL;
    QListWidget *ListTable;
    QSplitter *SplitV;
    QSplitter *SplitH;
    TCtrlGrid *GridCols;
    zarn::TStringGrid *GridIndex;
    zarn::TEditor *Memo;
    TCheckBoxCell *ChckCell1;
    QStatusBar *Status;
    QMenu *PopupMenu1;
    QAction *PopSQLEdit, *PopClip, *PopExec;

    // ---- Table list and table display.
    void BtnUserClick();
    void ListTableDblClick();
    void ListTableKeyDown(int &key, Qt::KeyboardModifiers shift);
    void GridColsKeyDown(QObject *sender, int &key, Qt::KeyboardModifiers shift);
    void FindNextTable();
    void FindPrevTable();
    void FindNextItem();
    void FindPrevItem();

    // ---- SELECT wizard.
    void BtnSQLClick(QObject *sender);
    int TakeColumnWidth() const;
    void SetWizardTitles();
    void MakeSelectSQL();
    void GridColsSetEditText(int aCol, int aRow, const QString &value);
    void ChckCell1Click();
    void PopSQLEditClick();
    void PopClipClick();
    void PopExecClick();
    void MemoKeyDown(int &key, Qt::KeyboardModifiers shift);
    void GridColsKeyPress(QString &key);

    // Status panels 0 to 2.
    QString StatusText(int panel) const;
    void SetStatusText(int panel, const QString &text);
    // The dictionary view prefix of the last list command, "USER" or "ALL".
    const QString &DictPrefix() const { return FDictPrefix; }
    // The remembered condition of column NAME (letter case ignored), empty when none.
    QString Condition(const QString &name) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormDestroy();
    void ShowOracleTable(const QString &name);
    void ShowCatalogTable(const QString &name);
    // Opens LINES on Query3, calls EACH on every record, and closes the query (also on failure).
    void ReadQuery(const QStringList &lines, const std::function<void(zarn::TQuery &)> &each);
    void ListButtonClicked(QToolButton *button);
    void ResetGrid(zarn::TStringGrid *grid);
    void FocusItemRow(int row, bool toNameColumn);
    int CondIndex(const QString &name) const;

    Ui::TForm5 *ui;
    QList<QLabel *> FPanels;
    QString FDictPrefix;
    QStringList FKeyList;
    QString FTableFind;
    QString FItemFind;
    QList<QPair<QString, QString>> FCondList; // column name, condition text
    int FCondRow = -1;
    int FCondLine = -1;
};

extern TForm5 *Form5;
