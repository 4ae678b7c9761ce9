#pragma once
#include "results/ExcelExport.h"

#include <QDialog>

namespace Ui
{
class TForm3;
}

// The Excel output options dialog. Its check boxes and radio buttons write the options at once,
// also when the dialog is then left with "戻る"; the sheet name is stored when an output button
// is accepted in the given-name mode. The controls keep their state between openings.
class TForm3 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm3(QWidget *parent = nullptr);
    ~TForm3() override;

    // Shows the dialog modally on OPTIONS; returns zarn::ExcelSelected (1, "選択行出力"),
    // zarn::ExcelAll (8, "すべて出力") or zarn::ExcelCancel (2, "戻る", Esc, the close box).
    int Execute(zarn::TExcelOptions &options);

    // The output buttons: in the given-name mode checks the sheet name (a message and the dialog
    // stays open when it is empty or holds a character a sheet name cannot have), stores it, and
    // closes the dialog with CHOICE.
    void AcceptOutput(int choice);

public slots:
    void FormShow();
    void RdoShtNoneClick();
    void ChkExColClick();
    void ChkExTypeClick();
    void ChkExSizeClick();
    void ChkExCNoClick();
    void ChkExDNoClick();
    void BtnSelClick();
    void BtnAllClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::TForm3 *ui;
    zarn::TExcelOptions *FOptions = nullptr;
    bool FSheetNameShown = false;
};

extern TForm3 *Form3;
