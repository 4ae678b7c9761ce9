/*
 * Sets up the search dialog from its designer form: fixed flags and size, accessors for the edit
 * and the check box, and on each showing the kept text is selected so typing replaces it.
 */
#include "workspace/LibrarySearchDialog.h"

#include "ui_LibrarySearchDialog.h"

#include <QStyle>

TForm2 *Form2 = nullptr;

TForm2::TForm2(QWidget *parent) : QDialog(parent), ui(new Ui::TForm2)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ui->BtnFind->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ui->BtnClose->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    // SetFixedSize keeps the dialog at its layout's size hint, so it cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

TForm2::~TForm2()
{
    delete ui;
}

QString TForm2::FindText() const
{
    return ui->EditFind->text();
}

Qt::CaseSensitivity TForm2::FindCase() const
{
    return ui->ChkFSize->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

QLineEdit *TForm2::EditFind() const
{
    return ui->EditFind;
}

QCheckBox *TForm2::ChkFSize() const
{
    return ui->ChkFSize;
}

void TForm2::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Offer the last search text again, all selected.
    ui->EditFind->setFocus(Qt::OtherFocusReason);
    ui->EditFind->selectAll();
}
