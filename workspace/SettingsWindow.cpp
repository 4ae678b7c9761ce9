#include "workspace/SettingsWindow.h"

#include "controls/SqlFountain.h"
#include "controls/ZarnDBGrid.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Errors.h"
#include "workspace/FontSize.h"
#include "workspace/MainWindow.h"
#include "workspace/SettingsFile.h"

#include "ui_SettingsWindow.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QHideEvent>
#include <QLineEdit>
#include <QShowEvent>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <cmath>

TForm9 *Form9 = nullptr;

namespace
{

const char *const TagProperty = "Tag";

// The lines of a multi-line text box: a final line break makes no extra empty line.
QStringList BoxLines(const QPlainTextEdit &box)
{
    QStringList lines = box.toPlainText().split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TForm9::TForm9(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), ui(new Ui::TForm9)
{
    ui->setupUi(this);
    PageControl1 = ui->PageControl1;
    SpinFSize = ui->SpinFSize;
    SpinSqlMax = ui->SpinSqlMax;
    RdoTab2 = ui->RdoTab2;
    RdoTab4 = ui->RdoTab4;
    RdoTab8 = ui->RdoTab8;
    ChkSrcV = ui->ChkSrcV;
    ChkSrcH = ui->ChkSrcH;
    ChkRet = ui->ChkRet;
    ChkTab = ui->ChkTab;
    ChkDSpc = ui->ChkDSpc;
    ChkRowNum = ui->ChkRowNum;
    ChkFreeCur = ui->ChkFreeCur;
    ChkAutoIdt = ui->ChkAutoIdt;
    RdoOracle = ui->RdoOracle;
    RdoDbOther = ui->RdoDbOther;
    ChkFontFix = ui->ChkFontFix;
    SpinTimeout = ui->SpinTimeout;
    keyWorkList = ui->keyWorkList;
    chkMenuAll = ui->chkMenuAll;

    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    setFont(font);
    setFixedSize(283, 163);
    FitEditorGroups();

    // Typing off: the number changes only with the arrows.
    SpinFSize->setRange(6, 30);
    SpinFSize->setSingleStep(1);
    SpinFSize->findChild<QLineEdit *>()->setReadOnly(true);
    SpinSqlMax->setRange(zarn::MinMaxSql, zarn::MaxMaxSql);
    SpinSqlMax->setSingleStep(100);
    SpinSqlMax->findChild<QLineEdit *>()->setReadOnly(true);
    SpinTimeout->setRange(1, 99999);
    SpinTimeout->findChild<QLineEdit *>()->setMaxLength(5);
    RdoTab2->setProperty(TagProperty, 2);
    RdoTab4->setProperty(TagProperty, 4);
    RdoTab8->setProperty(TagProperty, 8);
    QFont fixed(QStringLiteral("ＭＳ ゴシック"));
    fixed.setPixelSize(12);
    fixed.setFixedPitch(true);
    fixed.setStyleHint(QFont::Monospace);
    keyWorkList->setFont(fixed);
    keyWorkList->setLineWrapMode(QPlainTextEdit::NoWrap);
    keyWorkList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // Setting a control from the program fires the same handler as a user's change: every handler
    // does nothing while the window fills its controls.
    auto guard = [this](auto handler) {
        return [this, handler] {
            if (!FLoading)
                zarn::Guarded([this, handler] { (this->*handler)(); });
        };
    };
    connect(SpinFSize, &QSpinBox::valueChanged, this, guard(&TForm9::SpinFSizeChange));
    connect(SpinSqlMax, &QSpinBox::valueChanged, this, guard(&TForm9::SpinSqlMaxChange));
    for (QRadioButton *b : {RdoTab2, RdoTab4, RdoTab8})
        connect(b, &QRadioButton::toggled, this, [this, b](bool on) {
            if (on && !FLoading)
                zarn::Guarded([this, b] { RdoTab2Click(b); });
        });
    connect(ChkSrcV, &QCheckBox::toggled, this, guard(&TForm9::ChkSrcHClick));
    connect(ChkSrcH, &QCheckBox::toggled, this, guard(&TForm9::ChkSrcHClick));
    connect(ChkRet, &QCheckBox::toggled, this, guard(&TForm9::ChkRetClick));
    connect(ChkTab, &QCheckBox::toggled, this, guard(&TForm9::ChkTabClick));
    connect(ChkDSpc, &QCheckBox::toggled, this, guard(&TForm9::ChkDSpcClick));
    connect(ChkRowNum, &QCheckBox::toggled, this, guard(&TForm9::ChkRowNumClick));
    connect(ChkFreeCur, &QCheckBox::toggled, this, guard(&TForm9::ChkFreeCurClick));
    connect(ChkAutoIdt, &QCheckBox::toggled, this, guard(&TForm9::ChkAutoIdtClick));
    // The pair's second signal (the button turned off) would run the handler twice.
    connect(RdoOracle, &QRadioButton::toggled, this, guard(&TForm9::RdoOracleClick));
    connect(ChkFontFix, &QCheckBox::toggled, this, guard(&TForm9::ChkFontFixClick));
    connect(chkMenuAll, &QCheckBox::toggled, this, guard(&TForm9::chkMenuAllClick));
    // A value the user set: typed, also text that is no value yet (an emptied box), which the spin
    // box itself does not signal, or stepped (arrow keys, page keys, the arrow buttons, the wheel),
    // which its line edit does not signal.
    const auto edited = [this] {
        if (!FLoading)
            FTimeoutEdited = true;
    };
    connect(SpinTimeout->findChild<QLineEdit *>(), &QLineEdit::textChanged, this, edited);
    connect(SpinTimeout, &QSpinBox::valueChanged, this, edited);
    FormCreate();
}

void TForm9::FitEditorGroups()
{
    // The tab bar of the window system's font may leave the page less room than designed: the
    // TAB and Scroll groups then close up (up to the controls above, and down to what their own
    // controls need), so that the lower one keeps its frame whole.
    QGroupBox *tab = ui->GroupBox1;
    QGroupBox *scroll = ui->GroupBox2;
    const int frame = PageControl1->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, PageControl1);
    const int page = height() - PageControl1->tabBar()->sizeHint().height() - 2 * frame;
    int over = scroll->geometry().bottom() + 2 - page;
    if (over <= 0)
        return;
    auto needs = [](QGroupBox *g) {
        int bottom = 0;
        for (QWidget *c : g->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            bottom = qMax(bottom, c->geometry().bottom() + 1);
        return bottom + 2; // the frame's line below them
    };
    const int above = qMax(ui->SpinSqlMax->geometry().bottom(), ui->Label2->geometry().bottom()) + 1;
    const int up = qBound(0, over, tab->y() - above);
    over -= up;
    const int tabShrink = qBound(0, over, tab->height() - needs(tab));
    over -= tabShrink;
    const int scrollShrink = qBound(0, over, scroll->height() - needs(scroll));
    tab->setGeometry(tab->x(), tab->y() - up, tab->width(), tab->height() - tabShrink);
    scroll->setGeometry(scroll->x(), tab->geometry().bottom() + 1, scroll->width(), scroll->height() - scrollShrink);
}

TForm9::~TForm9()
{
    // Closing the program with the window open still applies what waits for the window to hide.
    if (isVisible())
        zarn::Guarded([this] { FormHide(); });
    delete ui;
}

void TForm9::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // restored from the task bar: not a new showing
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    zarn::Guarded([this] { FormShow(); });
}

void TForm9::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        zarn::Guarded([this] { FormHide(); });
}

void TForm9::FormCreate()
{
    FLoading = false;
}

void TForm9::FormShow()
{
    FLoading = true;
    struct TDone {
        bool &Loading;
        ~TDone() { Loading = false; }
    } done{FLoading};
    TForm1 &f = *Form1;
    SpinFSize->setValue(zarn::FontPoints(f.DBGrid1->font()));
    ChkFreeCur->setChecked(f.Memo->FreeCaret());
    ChkAutoIdt->setChecked(f.Memo->AutoIndent());
    SpinSqlMax->setValue(f.FSysDat.MaxSql);
    ChkRet->setChecked(f.Memo->ReturnMarksVisible());
    ChkDSpc->setChecked(f.FSysDat.DspcMark);
    ChkTab->setChecked(f.FSysDat.TabMark);
    ChkRowNum->setChecked(f.Memo->LineNumbersVisible());
    ChkSrcV->setChecked(f.Memo->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
    ChkSrcH->setChecked(f.Memo->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
    const int tab = f.Memo->TabSpaceCount();
    (tab == 2 ? RdoTab2 : tab == 8 ? RdoTab8 : RdoTab4)->setChecked(true);
    (f.FSysDat.NotOracle ? RdoDbOther : RdoOracle)->setChecked(true);
    ChkFontFix->setChecked(f.DBGrid1->font().fixedPitch());
    SpinTimeout->setValue(f.Query1->CommandTimeout());
    chkMenuAll->setChecked(f.ToolbarAllView());
    keyWorkList->setPlainText(zarn::WordListToStrings(f.SqlFountain1->ReserveWordList()).join(u'\n'));
    keyWorkList->document()->setModified(false);
    FTimeoutEdited = false;
}

void TForm9::FormHide()
{
    TForm1 &f = *Form1;
    if (keyWorkList->document()->isModified()) {
        zarn::AssignWordList(f.SqlFountain1->ReserveWordList(), BoxLines(*keyWorkList));
        keyWorkList->document()->setModified(false);
    }
    // Only a time-out the user set: a live value outside the box's range (0, no time-out, from the
    // settings file) must not become the bound the box shows.
    if (FTimeoutEdited) {
        bool ok = false;
        int seconds = SpinTimeout->text().trimmed().toInt(&ok);
        if (!ok)
            seconds = SpinTimeout->minimum();
        f.Query1->SetCommandTimeout(seconds < 1 ? 300 : seconds);
        f.FollowQueryTimeout();
        FTimeoutEdited = false;
    }
}

void TForm9::SpinFSizeChange()
{
    TForm1 &f = *Form1;
    const int points = SpinFSize->value();
    Form1->SetGridFont(zarn::WithFontPoints(f.DBGrid1->font(), points));
    f.Memo->SetEditorFont(zarn::WithFontPoints(f.Memo->font(), points + 1));
    f.UpdateGridTextMetrics();
}

void TForm9::SpinSqlMaxChange()
{
    Form1->FSysDat.MaxSql = SpinSqlMax->value();
}

void TForm9::RdoTab2Click(QAbstractButton *sender)
{
    Form1->Memo->SetTabSpaceCount(sender->property(TagProperty).toInt());
}

void TForm9::ChkSrcHClick()
{
    Form1->Memo->SetScrollBarsVisible(ChkSrcH->isChecked(), ChkSrcV->isChecked());
}

void TForm9::ChkRetClick()
{
    Form1->Memo->SetReturnMarksVisible(ChkRet->isChecked());
}

void TForm9::ChkTabClick()
{
    Form1->FSysDat.TabMark = ChkTab->isChecked();
    Form1->Memo->viewport()->update();
}

void TForm9::ChkDSpcClick()
{
    Form1->FSysDat.DspcMark = ChkDSpc->isChecked();
    Form1->Memo->viewport()->update();
}

void TForm9::ChkRowNumClick()
{
    Form1->Memo->SetLineNumbersVisible(ChkRowNum->isChecked());
}

void TForm9::ChkFreeCurClick()
{
    Form1->Memo->SetFreeCaret(ChkFreeCur->isChecked());
}

void TForm9::ChkAutoIdtClick()
{
    Form1->Memo->SetAutoIndent(ChkAutoIdt->isChecked());
}

void TForm9::RdoOracleClick()
{
    TForm1 &f = *Form1;
    const bool oracle = RdoOracle->isChecked();
    f.FSysDat.NotOracle = !oracle;
    f.btnTrace->setEnabled(oracle);
    f.btnTreePrg->setEnabled(oracle);
    f.ApplyDbTypeColoring();
}

void TForm9::ChkFontFixClick()
{
    TForm1 &f = *Form1;
    QFont font = f.DBGrid1->font();
    if (ChkFontFix->isChecked()) {
        font.setFixedPitch(true);
        font.setFamily(QStringLiteral("ＭＳ ゴシック"));
        font.setStyleHint(QFont::Monospace);
    } else {
        font.setFixedPitch(false);
        font.setFamily(QStringLiteral("ＭＳ Ｐゴシック"));
        font.setStyleHint(QFont::AnyStyle);
    }
    Form1->SetGridFont(font);
    f.UpdateGridTextMetrics();
    f.DBGrid1->viewport()->update();
}

void TForm9::chkMenuAllClick()
{
    Form1->ApplyToolbarLayout(chkMenuAll->isChecked(), Form1->ToolbarPage());
}
