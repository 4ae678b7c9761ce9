/*
 * Runs the modal options dialog of the spreadsheet export on a caller's TExcelOptions. Execute
 * points FOptions at the options for the length of exec. On each showing, showEvent centres the
 * dialog and FormShow loads the controls from the options. Each check box and radio handler then
 * writes its option back at once. The two output buttons go through AcceptOutput, which in the
 * given-name mode checks the sheet name before closing with the choice as the dialog's result.
 * Outside Execute, FOptions is null and the handlers change only the controls.
 */
#include "results/ExcelOptionsDialog.h"

#include "platform/excel/XlsxWriter.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"
#include "ui_ExcelOptionsDialog.h"

#include <QStyle>
#include <algorithm>

TForm3 *Form3 = nullptr;

namespace
{

// Characters a sheet name cannot hold, searched in this order: the ASCII ones, then their
// full-width forms.
const char16_t ForbiddenSheetChars[] = u":\\/?*[]：￥／？＊［］";

// Dynamic property holding each sheet-name radio button's mode, read back by RdoShtNoneClick as
// TExcelOptions::XlSheetMode.
const char TagProperty[] = "Tag";

} // namespace

TForm3::TForm3(QWidget *parent) : QDialog(parent), ui(new Ui::TForm3)
{
    ui->setupUi(this);
    setFixedSize(289, 169);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The tags equal the XlSheetMode values: 0 the default sheet name, 1 the date and time, 2 the
    // given name.
    ui->RdoShtNone->setProperty(TagProperty, 0);
    ui->RdoShtDate->setProperty(TagProperty, 1);
    ui->RdoShtUser->setProperty(TagProperty, 2);
    ui->BtnSel->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    ui->BtnAll->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ui->BtnBack->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

    // A radio button's handler runs only when it becomes the selected one.
    for (QRadioButton *button : {ui->RdoShtNone, ui->RdoShtDate, ui->RdoShtUser})
        connect(button, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                RdoShtNoneClick();
        });
    connect(ui->ChkExCol, &QCheckBox::toggled, this, &TForm3::ChkExColClick);
    connect(ui->ChkExType, &QCheckBox::toggled, this, &TForm3::ChkExTypeClick);
    connect(ui->ChkExSize, &QCheckBox::toggled, this, &TForm3::ChkExSizeClick);
    connect(ui->ChkExCNo, &QCheckBox::toggled, this, &TForm3::ChkExCNoClick);
    connect(ui->ChkExDNo, &QCheckBox::toggled, this, &TForm3::ChkExDNoClick);
    connect(ui->BtnSel, &QPushButton::clicked, this, &TForm3::BtnSelClick);
    connect(ui->BtnAll, &QPushButton::clicked, this, &TForm3::BtnAllClick);
    // "戻る" goes to reject, whose result 0 Execute maps to ExcelCancel, as it does for Esc and the
    // close box.
    connect(ui->BtnBack, &QPushButton::clicked, this, &QDialog::reject);
}

TForm3::~TForm3()
{
    delete ui;
}

int TForm3::Execute(zarn::TExcelOptions &options)
{
    // FOptions is set only for the exec loop, so handlers fired while the dialog is not running
    // write nothing.
    FOptions = &options;
    const int result = exec();
    FOptions = nullptr;
    // Any other result, reject's 0 included, becomes ExcelCancel; for example done(8) returns 8,
    // while a plain close returns 2.
    return result == zarn::ExcelSelected || result == zarn::ExcelAll ? result : zarn::ExcelCancel;
}

void TForm3::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The dialog is centred on the parent's top-level frame after the base class has shown it, so
    // frameGeometry has its real size.
    if (parentWidget()) {
        QRect r = frameGeometry();
        r.moveCenter(parentWidget()->window()->frameGeometry().center());
        move(r.topLeft());
    }
    // FormShow runs after the move on every opening, so the controls are reloaded from the options
    // each time.
    zarn::Guarded([this] { FormShow(); });
}

void TForm3::FormShow()
{
    if (!FOptions)
        return;
    // The values come from a copy taken before any control changes, since each setChecked below
    // can fire a handler that writes into *FOptions.
    const zarn::TExcelOptions o = *FOptions;
    ui->ChkExCol->setChecked(o.XlColName);
    ui->ChkExType->setChecked(o.XlColType);
    ui->ChkExSize->setChecked(o.XlColSize);
    ui->ChkExCNo->setChecked(o.XlColNum);
    ui->ChkExDNo->setChecked(o.XlRowNum);
    // The given name saved in the settings is in the box at the first opening of a run; later the
    // box keeps what it held when it was last closed.
    if (!FSheetNameShown) {
        FSheetNameShown = true;
        ui->EditShtName->setText(o.XlSheetName);
    }
    // Any mode other than 1 or 2 shows as the default-name button; a radio that becomes checked
    // runs RdoShtNoneClick, which sets the name box's enabled state.
    if (o.XlSheetMode == 1)
        ui->RdoShtDate->setChecked(true);
    else if (o.XlSheetMode == 2)
        ui->RdoShtUser->setChecked(true);
    else
        ui->RdoShtNone->setChecked(true);
}

void TForm3::RdoShtNoneClick()
{
    // One handler serves all three buttons: the checked one is found by testing RdoShtUser, then
    // RdoShtDate, falling back to RdoShtNone, and its Tag is the mode.
    QRadioButton *button = ui->RdoShtUser->isChecked()   ? ui->RdoShtUser
                           : ui->RdoShtDate->isChecked() ? ui->RdoShtDate
                                                         : ui->RdoShtNone;
    const int mode = button->property(TagProperty).toInt();
    if (FOptions)
        FOptions->XlSheetMode = mode;
    // The name box is editable only in the given-name mode; the date mode puts a format hint into
    // it, replacing what it held.
    ui->EditShtName->setEnabled(mode == 2);
    if (mode == 1)
        ui->EditShtName->setText(QStringLiteral("yymmdd hhnnss 形式"));
}

void TForm3::ChkExColClick()
{
    if (FOptions)
        FOptions->XlColName = ui->ChkExCol->isChecked();
}

void TForm3::ChkExTypeClick()
{
    if (FOptions)
        FOptions->XlColType = ui->ChkExType->isChecked();
}

void TForm3::ChkExSizeClick()
{
    if (FOptions)
        FOptions->XlColSize = ui->ChkExSize->isChecked();
}

void TForm3::ChkExCNoClick()
{
    if (FOptions)
        FOptions->XlColNum = ui->ChkExCNo->isChecked();
}

void TForm3::ChkExDNoClick()
{
    if (FOptions)
        FOptions->XlRowNum = ui->ChkExDNo->isChecked();
}

void TForm3::BtnSelClick()
{
    zarn::Guarded([this] { AcceptOutput(zarn::ExcelSelected); });
}

void TForm3::BtnAllClick()
{
    zarn::Guarded([this] { AcceptOutput(zarn::ExcelAll); });
}

void TForm3::AcceptOutput(int choice)
{
    // Without options the mode counts as 0, so the dialog closes with no checks.
    const int mode = FOptions ? FOptions->XlSheetMode : 0;
    // Only the given-name mode checks and stores the name; the other modes close at once and leave
    // XlSheetName as it was.
    if (mode != 2) {
        done(choice);
        return;
    }
    const QString name = ui->EditShtName->text();
    // Blanks and control characters only, as typed: a full-width blank is a character of the name.
    if (std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() <= 32; })) {
        zarn::TPrompt::Instance().Information(QStringLiteral("情報"),
                                              QStringLiteral("シート名が入力されてません"));
        return;
    }
    // The first character of the table found in the name is reported, so ASCII comes before
    // full-width; for example "a/[b" names '/', which precedes '[' in the table.
    for (char16_t c : std::u16string_view(ForbiddenSheetChars)) {
        if (name.contains(QChar(c))) {
            zarn::TPrompt::Instance().Information(QStringLiteral("情報"),
                                                  QStringLiteral("\"") + QChar(c) +
                                                      QStringLiteral("\"はシート名に使用できません"));
            return;
        }
    }
    // A name the spreadsheet keeps for itself is refused like a forbidden character.
    if (zarn::TXlsxWorkbook::IsReservedSheetName(name)) {
        zarn::TPrompt::Instance().Information(QStringLiteral("情報"),
                                              QStringLiteral("\"") + name +
                                                  QStringLiteral("\"はシート名に使用できません"));
        return;
    }
    // Reached only with FOptions set, since mode 2 came from it; the name is stored as typed, not
    // trimmed.
    FOptions->XlSheetName = name;
    done(choice);
}
