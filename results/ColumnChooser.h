#pragma once
#include <QWidget>

class QFrame;
class QListWidget;
class QListWidgetItem;
class QStatusBar;
class QToolButton;

namespace Ui
{
class TForm8;
}

// The column chooser: a modeless window beside the main window listing the result grid's columns,
// ticked when visible. Every change applies to the grid at once; Esc and the close box hide it.
// Its size and whether it was open are kept in the settings file's section FORM2.
class TForm8 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm8(QWidget *parent = nullptr);
    ~TForm8() override;

    QFrame *Panel1;
    QToolButton *BtnAllSel;
    QToolButton *BtnAllClr;
    QListWidget *ListCol;
    QStatusBar *StatusBar1;

    // The last column-name search text.
    QString FFindText;

    // Rebuilds the list from the result grid: entry i is grid column i, "001  NAME", ticked when
    // the column is visible.
    void LoadColumnList();
    // Column-name search: Ctrl+F asks for the text, F3 searches down and Shift+F3 up from the
    // current entry, without wrapping, letter case ignored.
    void FindColumn();
    void FindNextColumn();
    void FindPrevColumn();

    void FormCreate();
    void FormDestroy();
    void ListColClickCheck(QListWidgetItem *item);
    void ListColDblClick();
    void ListColKeyDown(int &key, Qt::KeyboardModifiers shift);
    void BtnAllSelClick();
    void BtnAllClrClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowAll(bool visible);
    void MakeCurrent(int index);
    int CurrentEntry() const;

    Ui::TForm8 *ui;
    bool FLoading = false; // the list is being filled: ticks are not changes
};

extern TForm8 *Form8;
