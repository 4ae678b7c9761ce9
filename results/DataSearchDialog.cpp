/*
 * Builds the search dialog from its generated form and keeps the criteria of the last accepted
 * search in public fields, which Criteria() copies into a TDataSearchCriteria. The find button
 * copies the widgets' state into those fields and accepts; the close button and a bare Esc reject,
 * leaving the fields as they were. Key presses pass through FormKeyDown first, which sets the key
 * to 0 when it has handled it.
 */
#include "results/DataSearchDialog.h"

#include "ui_DataSearchDialog.h"

#include <QKeyEvent>
#include <QStyle>

TForm6 *Form6 = nullptr;

TForm6::TForm6(QWidget *parent) : QDialog(parent), ui(new Ui::TForm6)
{
    ui->setupUi(this);
    // With CustomizeWindowHint and only a title hint, the title bar shows no close button, so the
    // dialog closes through its buttons or Esc.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                   Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The dialog stays at its layout's size hint, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    Label1 = ui->Label1;
    EditFind = ui->EditFind;
    GroupBox1 = ui->GroupBox1;
    RdoColName = ui->RdoColName;
    Rdo1Dat = ui->Rdo1Dat;
    RdoAllDat = ui->RdoAllDat;
    GroupBox2 = ui->GroupBox2;
    RdoUp = ui->RdoUp;
    RdoDown = ui->RdoDown;
    ChkFSize = ui->ChkFSize;
    ChkSame = ui->ChkSame;
    ChkSel = ui->ChkSel;
    BtnFind = ui->BtnFind;
    BtnClose = ui->BtnClose;
    BtnFind->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BtnClose->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    // Toggled, so that arrow keys moving through the scope buttons relabel too.
    for (QRadioButton *scope : {RdoColName, Rdo1Dat, RdoAllDat})
        connect(scope, &QRadioButton::toggled, this, &TForm6::RdoColNameClick);
    connect(BtnFind, &QPushButton::clicked, this, &TForm6::BtnFindClick);
    connect(BtnClose, &QPushButton::clicked, this, &TForm6::BtnCloseClick);
    // Sets the starting criteria: empty text and column-name scope.
    FormCreate();
}

TForm6::~TForm6()
{
    delete ui;
}

void TForm6::FormCreate()
{
    FFindText.clear();
    FFindArea = zarn::faColumnNames;
    FMatchCase = false;
    FExactMatch = false;
    FSelectedOnly = false;
}

zarn::TDataSearchCriteria TForm6::Criteria() const
{
    zarn::TDataSearchCriteria c;
    c.FindText = FFindText;
    c.FindArea = FFindArea;
    c.MatchCase = FMatchCase;
    c.ExactMatch = FExactMatch;
    c.SelectedOnly = FSelectedOnly;
    return c;
}

void TForm6::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Typing replaces the last search text.
    EditFind->setFocus(Qt::OtherFocusReason);
    EditFind->selectAll();
}

void TForm6::RdoColNameClick()
{
    const bool all = RdoAllDat->isChecked();
    ChkSel->setEnabled(all);
    // With all records the direction runs through rows (上/下), otherwise through columns (左/右);
    // ChkSel counts only for all records.
    RdoUp->setText(all ? QStringLiteral("上") : QStringLiteral("左"));
    RdoDown->setText(all ? QStringLiteral("下") : QStringLiteral("右"));
}

void TForm6::BtnFindClick()
{
    FFindText = EditFind->text();
    // When neither of the first two scopes is checked, the scope is all records.
    FFindArea = RdoColName->isChecked() ? zarn::faColumnNames
                : Rdo1Dat->isChecked()  ? zarn::faCurrentRecord
                                        : zarn::faAllRecords;
    FMatchCase = ChkFSize->isChecked();
    FExactMatch = ChkSame->isChecked();
    FSelectedOnly = ChkSel->isChecked();
    accept();
}

void TForm6::BtnCloseClick()
{
    reject();
}

void TForm6::FormKeyDown(int &key, Qt::KeyboardModifiers shift)
{
    // The keypad modifier is masked out, so Esc still counts as bare when that flag is set.
    if (key == Qt::Key_Escape && (shift & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A key of 0 tells keyPressEvent that this key has been handled.
        key = 0;
        reject();
    }
}

void TForm6::keyPressEvent(QKeyEvent *event)
{
    int key = event->key();
    FormKeyDown(key, event->modifiers());
    if (key == 0) {
        event->accept();
        return;
    }
    // Esc with a modifier does nothing; the dialog's other keys (Enter) as usual.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}
