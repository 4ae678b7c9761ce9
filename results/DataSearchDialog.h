#pragma once
#include "results/DataSearch.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace Ui
{
class TForm6;
}

// The data search dialog: modal, on top, centred over the main window. "検 索" (Enter) takes the
// criteria and accepts; "キャンセル" and Esc reject and keep the criteria of the last search. The
// caller reads the direction from RdoUp / RdoDown after the dialog closes.
class TForm6 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm6(QWidget *parent = nullptr);
    ~TForm6() override;

    // The criteria of the last accepted search; kept for the whole run of the program.
    QString FFindText;
    int FFindArea = zarn::faColumnNames; // 0 column names, 1 the current record, 2 all records
    bool FMatchCase = false;
    bool FExactMatch = false;
    bool FSelectedOnly = false;
    zarn::TDataSearchCriteria Criteria() const;

    QLabel *Label1;
    QLineEdit *EditFind;
    QGroupBox *GroupBox1;
    QRadioButton *RdoColName;
    QRadioButton *Rdo1Dat;
    QRadioButton *RdoAllDat;
    QGroupBox *GroupBox2;
    QRadioButton *RdoUp;
    QRadioButton *RdoDown;
    QCheckBox *ChkFSize;
    QCheckBox *ChkSame;
    QCheckBox *ChkSel;
    QPushButton *BtnFind;
    QPushButton *BtnClose;

    void FormCreate();
    void RdoColNameClick();
    void BtnFindClick();
    void BtnCloseClick();
    void FormKeyDown(int &key, Qt::KeyboardModifiers shift);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Ui::TForm6 *ui;
};

extern TForm6 *Form6;
