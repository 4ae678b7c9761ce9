#include "workspace/MainWindow.h"
#include "results/FetchRecords.h"
#include "workspace/FontSize.h"

#include "controls/SqlFountain.h"
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/Waiting.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"
#include "results/ColumnChooser.h"
#include "results/ProgressWindow.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QVBoxLayout>

TForm1 *Form1 = nullptr;

const QColor TForm1::clMoneyGreen(0xC0, 0xDC, 0xC0);
const QColor TForm1::clSkyBlue(0xA6, 0xCA, 0xF0);
const QColor TForm1::clFuchsia(0xFF, 0x00, 0xFF);

using zarn::PixelFont;

namespace
{

// Runs a function for every event of the application (the application-wide message hook).
class TEventHook : public QObject
{
public:
    TEventHook(QObject *parent, std::function<bool(QObject *, QEvent *)> fn)
        : QObject(parent), FFn(std::move(fn))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override { return FFn(watched, event); }

private:
    std::function<bool(QObject *, QEvent *)> FFn;
};

// Widths of the nine status panels; label panels are right-aligned without a frame.
struct TPanelDef {
    int Width;
    const char *Text;
    bool Label;
};
const TPanelDef PanelDefs[9] = {
    {40, "行/列", true}, {70, "0/0", false}, {40, "時間", true},     {60, "0.0s", false}, {40, "編集", true},
    {50, "不可", false}, {40, "SQL", true},  {60, "000/000", false}, {50, "", false},
};

} // namespace

TForm1::TForm1(QWidget *parent) : QMainWindow(parent), ui(new Ui::TForm1)
{
    // The reference is valid while the creation handler runs, as the operations it calls expect.
    Form1 = this;
    ui->setupUi(this);
    Panel1 = ui->Panel1;
    BtnConn = ui->BtnConn;
    LblOdbc = ui->LblOdbc;
    BoxOdbc = ui->BoxOdbc;
    BtnExec = ui->BtnExec;
    BtnOption = ui->BtnOption;
    PnlOption = ui->PnlOption;
    BtnSetting = ui->BtnSetting;
    BtnVer = ui->BtnVer;
    BtnHelp = ui->BtnHelp;
    PnlFile = ui->PnlFile;
    BtnSave = ui->BtnSave;
    BtnLoad = ui->BtnLoad;
    BtnExcel = ui->BtnExcel;
    PnlSQL = ui->PnlSQL;
    BtnColShow = ui->BtnColShow;
    btnValList = ui->btnValList;
    BtnTableList = ui->BtnTableList;
    PnlTool = ui->PnlTool;
    btnTrace = ui->btnTrace;
    btnTreePrg = ui->btnTreePrg;
    chkVals = ui->chkVals;
    ChkLock = ui->ChkLock;
    Status = ui->Status;
    Panel2 = ui->Panel2;
    DBGrid1 = ui->DBGrid1;
    Splitter1 = ui->Splitter1;
    Memo = ui->Memo;
    LbLConn = ui->LbLConn;
    CreateComponents();
    FormCreate();
}

TForm1::~TForm1()
{
    FormDestroy();
    delete ui;
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::ShowDataFailure()
{
    const QString message = zarn::CurrentExceptionMessage();
    zarn::TPrompt::Instance().Error(QCoreApplication::applicationName(),
                                    ODBC->Connected() && ODBC->ConnectionDead() ? CloseLostSession(message)
                                                                                : message);
}

void TForm1::CreateComponents()
{
    // Client area: the grid above the splitter, the editor below; the banner floats over the grid.
    auto *clientLayout = new QVBoxLayout(Panel2);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(Splitter1);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({240, 160});

    ODBC = std::make_unique<zarn::TConnection>();
    ODBC->SetConnectionTimeout(300);
    ODBC->SetCommandTimeout(120);
    ODBC->SetReadToEnd([this](zarn::TQuery &query) {
        if (!Form7 || Form7->Busy()) {
            query.RecordCount();
            return;
        }
        zarn::FetchAllRecords(&query, RecordOpsEnv().Progress, QStringLiteral("全レコード読込中"));
    });
    Query1 = std::make_unique<zarn::TQuery>(ODBC.get());
    Query2 = std::make_unique<zarn::TQuery>(ODBC.get());
    Query3 = std::make_unique<zarn::TQuery>(ODBC.get());
    for (auto *q : {Query1.get(), Query2.get(), Query3.get()})
        q->SetCommandTimeout(120);
    Table1 = std::make_unique<zarn::TTable>(ODBC.get());
    DataSource1 = new zarn::TDataSetModel(this);
    DataSource1->SetDataSet(Query1.get());

    DBGrid1->setModel(DataSource1);
    DBGrid1->SetDragMode(dmeManual);
    DBGrid1->setFont(PixelFont(QStringLiteral("ＭＳ ゴシック"), 12, true));
    DBGrid1->SetTitleFont(PixelFont(QStringLiteral("ＭＳ Ｐゴシック"), 12));
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 4);

    SqlFountain1 = std::make_unique<TSqlFountain>();
    SetupSqlFountain1(*SqlFountain1);
    Memo->SetFountain(SqlFountain1.get());
    Memo->SetEditorFont(PixelFont(QStringLiteral("ＭＳ ゴシック"), 13, true));
    Memo->SetReturnMarksVisible(true);
    Memo->SetLineNumbersVisible(false);
    Memo->SetScrollBarsVisible(false, false);
    Memo->setTabChangesFocus(false);
    Memo->SetAutoIndent(false);
    Memo->SetFreeCaret(true);

    LbLConn->setAutoFillBackground(true);
    QPalette pal = LbLConn->palette();
    pal.setColor(QPalette::Window, Qt::white);
    LbLConn->setPalette(pal);
    LbLConn->setFont(PixelFont(QStringLiteral("ＭＳ Ｐゴシック"), 67));
    SetBanner(QStringLiteral("接続待ち"), clSkyBlue);
    LbLConn->raise();
    Panel2->installEventFilter(this);

    // Hosts the CSV save dialog's extra control.
    PnlDialog = new QFrame(this);
    PnlDialog->hide();
    ChkSelOut = new QCheckBox(QStringLiteral("選択したレコードのみ出力する"), PnlDialog);
    // 185 x 17 in a 193 x 25 panel, widened to what the text needs in the program's font.
    const QSize hint = ChkSelOut->sizeHint();
    ChkSelOut->setGeometry(8, 4, qMax(185, hint.width()), qMax(17, hint.height()));
    PnlDialog->resize(ChkSelOut->width() + 8, qMax(25, ChkSelOut->height() + 8));
    ChkSelOut->setChecked(true);

    CreatePopupMenus();
    CreateStatusPanels();
    FitMinimumSize();
    CreateEditorCommands();
    CreateToolbarCommands();
    CreateResultCommands();
    CreateSearchCommands();

    connect(BtnConn, &QToolButton::clicked, this, [this] { zarn::Guarded([this] { BtnConnClick(); }); });
    connect(BtnExec, &QToolButton::clicked, this, [this] { zarn::Guarded([this] { BtnExecClick(); }); });
    // A typed name selects no item, even when it equals one.
    BoxOdbc->setCompleter(nullptr);
    // The box holds the focus for its edit (its focus proxy) and passes it the keys directly; a
    // key sent to the edit and left unused comes up to the box. Watching the box sees each once.
    BoxOdbc->installEventFilter(this);
    connect(BoxOdbc->lineEdit(), &QLineEdit::textEdited, this, [this] { FOdbcTyped = true; });
    connect(BoxOdbc, &QComboBox::currentIndexChanged, this, [this] { FOdbcTyped = false; });
    connect(BoxOdbc, &QComboBox::activated, this, [this] { FOdbcTyped = false; });
}

void TForm1::CreatePopupMenus()
{
    // The editor's popup.
    PopupMenu1 = new QMenu(this);
    PopSelAll = PopupMenu1->addAction(QStringLiteral("全て選択"));
    PopupMenu1->addSeparator();
    PopCopy = PopupMenu1->addAction(QStringLiteral("コピー"));
    PopPaste = PopupMenu1->addAction(QStringLiteral("貼り付け"));
    PopDel = PopupMenu1->addAction(QStringLiteral("切り取り"));
    popLine = PopupMenu1->addSeparator();
    popLine->setVisible(false);
    PopUserMenu = new QMenu(QStringLiteral("お気に入り"), PopupMenu1);
    PopUser = PopupMenu1->addMenu(PopUserMenu);
    PopUser->setVisible(false);
    PopupMenu1->addSeparator();
    PopIndent = PopupMenu1->addAction(QStringLiteral("インデント"));
    PopUnIndent = PopupMenu1->addAction(QStringLiteral("逆インデント"));
    auto *sqlEdit = new QMenu(QStringLiteral("SQL編集"), PopupMenu1);
    PopSqlEdit = PopupMenu1->addMenu(sqlEdit);
    PopSqlStyle = sqlEdit->addAction(QStringLiteral("整頓"));
    PopSql1Line1 = sqlEdit->addAction(QStringLiteral("１行 （改行空白）"));
    PopSql1Line2 = sqlEdit->addAction(QStringLiteral("１行 （改行削除）"));
    Memo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(Memo->viewport()->mapToGlobal(pos)); });

    // The result grid's data popup.
    PopupMenu2 = new QMenu(this);
    PopCName = PopupMenu2->addAction(QStringLiteral("エディッタへ列名挿入"));
    PopCData = PopupMenu2->addAction(QStringLiteral("エディッタへ値挿入"));
    PopWhere = PopupMenu2->addAction(QStringLiteral("エディッタへ条件挿入"));
    PopupMenu2->addSeparator();
    PopRSpc = PopupMenu2->addAction(QStringLiteral("後方空白表示"));
    PopRSpc->setCheckable(true);
    PopRSpc->setChecked(true);
    PopNULL = PopupMenu2->addAction(QStringLiteral("NULL表示"));
    PopNULL->setCheckable(true);
    PopDatCopy = PopupMenu2->addAction(QStringLiteral("データ複製"));
    DBGrid1->SetPopupData(PopupMenu2);
}

void TForm1::CreateStatusPanels()
{
    for (const TPanelDef &def : PanelDefs) {
        auto *panel = new QLabel(QString::fromUtf8(def.Text), Status);
        if (def.Label) {
            panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            panel->setFrameShape(QFrame::NoFrame);
        } else {
            panel->setAlignment(Qt::AlignCenter);
            panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        }
        panel->setMinimumWidth(def.Width);
        if (&def != &PanelDefs[8])
            panel->setFixedWidth(def.Width);
        else // the message panel holds a count and its word ("12345件コピー") at the smallest width
            panel->setMinimumWidth(qMax(def.Width, panel->fontMetrics().horizontalAdvance(
                                                       QStringLiteral("99999件コピー")) + 8));
        Status->addWidget(panel, &def == &PanelDefs[8] ? 1 : 0);
        FPanels.append(panel);
    }
}

void TForm1::FitMinimumSize()
{
    // The two boxes as wide as their texts need in the program's font.
    chkVals->resize(qMax(chkVals->width(), chkVals->sizeHint().width()), chkVals->height());
    ChkLock->resize(qMax(ChkLock->width(), ChkLock->sizeHint().width()), ChkLock->height());
    // The tool bar's buttons and pages stand where they are put: the window is never narrower than
    // the rightmost of them, nor than the status bar's panels. The boxes move below them when the
    // window is too narrow for them beside the buttons (FitTopPanel).
    int right = 0;
    for (QWidget *w : Panel1->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w != chkVals && w != ChkLock)
            right = qMax(right, w->geometry().right() + 1);
    right = qMax(right, 8 + chkVals->width() + ChkLock->width());
    setMinimumWidth(qMax(right + 8, Status->minimumSizeHint().width()));
    Panel1->installEventFilter(this);
    FitTopPanel();
}

void TForm1::FitTopPanel()
{
    // Beside the buttons at their place; in a row of their own below when the window is narrower.
    constexpr int BoxesLeft = 522;
    const bool beside = Panel1->width() >= BoxesLeft + chkVals->width() + ChkLock->width() + 8;
    const int y = beside ? 2 : FToolbarHeight + 2;
    const int x = beside ? BoxesLeft : 8;
    chkVals->move(x, y);
    ChkLock->move(x + chkVals->width(), y);
    const int height = FToolbarHeight + (beside ? 0 : 22);
    if (Panel1->height() != height)
        Panel1->setFixedHeight(height);
}

QLabel *TForm1::StatusPanel(int panel) const
{
    return FPanels.value(panel);
}

void TForm1::SetStatusText(int panel, const QString &text)
{
    if (QLabel *label = StatusPanel(panel)) {
        label->setText(text);
        // A text wider than its panel keeps its beginning (a count's leading digits) in view.
        const bool centred = !(label->alignment() & Qt::AlignRight);
        if (centred)
            label->setAlignment((label->fontMetrics().horizontalAdvance(text) > label->contentsRect().width()
                                     ? Qt::AlignLeft
                                     : Qt::AlignHCenter) |
                                Qt::AlignVCenter);
    }
}

QString TForm1::StatusText(int panel) const
{
    QLabel *label = StatusPanel(panel);
    return label ? label->text() : QString();
}

void TForm1::SetBanner(const QString &text, const QColor &color)
{
    QPalette pal = LbLConn->palette();
    pal.setColor(QPalette::WindowText, color);
    LbLConn->setPalette(pal);
    LbLConn->setText(text);
    FitBanner();
}

// The banner's font is 67 pixels, smaller where the text would not fit in the panel with the same
// margin on the right as on the left.
void TForm1::FitBanner()
{
    QFont font = LbLConn->font();
    const QString text = LbLConn->text();
    const int room = Panel2->width() - 2 * LbLConn->x();
    int pixels = 67;
    font.setPixelSize(pixels);
    while (pixels > 9 && QFontMetrics(font).horizontalAdvance(text) + 4 > room)
        font.setPixelSize(--pixels);
    LbLConn->setFont(font);
    LbLConn->adjustSize();
}

void TForm1::FormCreate()
{
    FSwallowKeyPress = false;
    FCaretHomeOnKeyUp = false;
    FKeyTicks = zarn::GetTickCount();
    FCurSqlIndex = 0;
    FWorkList.clear();
    FCellList.clear();
    FOdbcUsers.clear();
    FOdbcPasswords.clear();
    FValuesList.clear();
    FColInfList.clear();
    FSysDat.ShowTrailSpace = true;
    FSysDat.ShowNull = false;
    FSysDat.NotOracle = false;
    FSysDat.TabMark = true;
    FSysDat.DspcMark = true;
    FSysDat.MaxSql = 999;
    FExeDir = zarn::ProgramFolder();
    FHelpFile = FExeDir + QStringLiteral("Zarnwick.html");
    qApp->setProperty("HelpFile", FHelpFile);
    FPopupDir = FExeDir + QStringLiteral("popup/");
    FAppHook = new TEventHook(this, [this](QObject *watched, QEvent *event) {
        bool consumed = false;
        zarn::Guarded([&] { consumed = AppMessage(watched, event); });
        return consumed;
    });
    qApp->installEventFilter(FAppHook);
    Memo->SetAcceptFiles(true);
    // A step that fails is reported and the window still opens with what the others set.
    zarn::Guarded([this] { RemoveSaveLeftovers(); });
    zarn::Guarded([this] { BuildFavoritesMenu(); });
    zarn::Guarded([this] { LoadOdbcList(); });
    FSqlLibList.clear();
    zarn::Guarded([this] { LoadSettings(); });
    zarn::Guarded([this] { LoadSqlLibrary(); });
    if (FSysDat.DefReadOnly == 2)
        SetBanner(QStringLiteral("接続待ち(強制参照モード)"), clSkyBlue);
}

void TForm1::KeepAliveWhileWaiting()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (Form7 && Form7->RefuseWhileBusy()) {
        event->ignore();
        return;
    }
    // Asked while a statement waits on the database: the window closes once it is done.
    if (zarn::TWaitPump::Pumping()) {
        QApplication::beep();
        event->ignore();
        return;
    }
    // A record that cannot be stored keeps the window open with its typed values; a session found
    // lost meanwhile is closed (its message shows them) and the window closes.
    if (ODBC->Connected() && !zarn::Guarded([this] { StorePendingRecord(); }) && ODBC->Connected()) {
        event->ignore();
        return;
    }
    FColChooserWasVisible = Form8 && Form8->isVisible();
    event->accept();
}

void TForm1::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    qApp->removeEventFilter(FAppHook);
    zarn::Guarded([this] { SaveSqlLibrary(); });
    zarn::Guarded([this] { SaveOdbcList(true); });
    try {
        if (ODBC->Connected() && ODBC->InTransaction())
            ODBC->RollbackTrans();
    } catch (...) {
    }
    try {
        Query1->Close();
        Query2->Close();
        Query3->Close();
        ODBC->Close();
    } catch (...) {
    }
    FSqlLibList.clear();
    FWorkList.clear();
    FCellList.clear();
    FOdbcUsers.clear();
    FOdbcPasswords.clear();
    FValuesList.clear();
    zarn::Guarded([this] { SaveSettings(); });
    FColInfList.clear();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Panel2 && event->type() == QEvent::Resize)
        FitBanner();
    if (watched == Panel1 && event->type() == QEvent::Resize)
        FitTopPanel();
    if (watched == BoxOdbc && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        zarn::Guarded([&] { BoxOdbcKeyDown(key->key(), key->modifiers() & ~Qt::KeypadModifier); });
    }
    return QMainWindow::eventFilter(watched, event);
}
