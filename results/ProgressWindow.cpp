#include "results/ProgressWindow.h"

#include "platform/ui/Clock.h"
#include "platform/ui/Errors.h"
#include "ui_ProgressWindow.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QStyle>

TForm7 *Form7 = nullptr;

namespace
{

const QString TimeFormat = QStringLiteral("HH:mm:ss");
const QString NoEstimate = QStringLiteral("\?\?/\?\?/\?\?");

// The painting period of a running window: one frame of a 60 Hz screen.
constexpr uint32_t FramePeriod = 16;

constexpr int DesignWidth = 215;
constexpr int DesignHeight = 130;

// The width a title bar needs for CAPTION: the text in a bold title font, which window managers
// draw up to a quarter larger than the program's font, beside the frame's buttons and margins.
int TitleBarWidth(const QString &caption)
{
    QFont font = QApplication::font();
    font.setBold(true);
    const int text = QFontMetrics(font).horizontalAdvance(caption);
    return text * 5 / 4 + 120;
}

// True when tick NOW is strictly later than DEADLINE, across a wrap of the tick count.
bool Later(uint32_t now, uint32_t deadline)
{
    return int32_t(now - deadline) > 0;
}

} // namespace

TForm7::TForm7(QWidget *parent) : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), ui(new Ui::TForm7)
{
    ui->setupUi(this);
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(16);
    for (QLabel *label : {ui->Label1, ui->Label2, ui->Label3, ui->LblCnt, ui->LblStart, ui->LblEnd})
        label->setFont(font);
    ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    ui->LblEnd->setText(NoEstimate);
    // A count label of fixed size changes no layout when its text changes.
    ui->LblCnt->setFixedSize(ui->LblCnt->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")),
                             ui->LblCnt->sizeHint().height());
    setFixedSize(DesignWidth, DesignHeight);
    // Events run only at a refresh, with the window shown: while it shows, the other windows take
    // no input, so nothing moves the result set under a loop or starts a second operation.
    setWindowModality(Qt::ApplicationModal);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TForm7::BitBtn1Click);
}

TForm7::~TForm7()
{
    delete ui;
}

void TForm7::StartProgress(const QString &caption, int total)
{
    FRunning = true;
    FFramed = false;
    ui->LblCnt->setUpdatesEnabled(true);
    FStartTick = zarn::GetTickCount();
    FNextTick = FStartTick + 2000;
    ui->LblCnt->setText(QStringLiteral("0"));
    FCount = 0;
    FTotal = total;
    hide();
    setWindowTitle(caption);
    // Wide enough that the window system's title bar shows the caption whole.
    setFixedSize(qMax(DesignWidth, TitleBarWidth(caption)), DesignHeight);
    FStartTime = QTime::currentTime();
    ui->LblStart->setText(FStartTime.toString(TimeFormat));
    ui->LblEnd->setText(NoEstimate);
}

void TForm7::StepProgress(int count)
{
    if (!FRunning)
        throw zarn::EZarnError(QString::number(count) + QStringLiteral("件目で処理を中断しました"));
    FCount = count;
    if (FTotal >= 1 && count >= FTotal) {
        EndProgress();
        return;
    }
    const uint32_t now = zarn::GetTickCount();
    if (!Later(now, FNextTick))
        return;
    // Every refresh sets the labels and runs the events posted inside the program (a STOP press
    // among them); painting and reading the window system's input happen once a frame, which is
    // all a screen can show, so that a refresh at every step costs well under a microsecond.
    const bool frame = !isVisible() || !FFramed || zarn::TickDiff(now, FFrameTick) >= FramePeriod;
    ui->LblCnt->setUpdatesEnabled(frame);
    ShowProgress();
    if (frame) {
        FFramed = true;
        FFrameTick = now;
        QCoreApplication::processEvents();
    } else {
        QCoreApplication::sendPostedEvents();
    }
}

void TForm7::WaitProgress(int count)
{
    if (!FRunning)
        throw zarn::EZarnError(QString::number(count) + QStringLiteral("件目で処理を中断しました"));
    const uint32_t now = zarn::GetTickCount();
    if (!Later(now, FNextTick)) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    ui->LblCnt->setUpdatesEnabled(true);
    ShowProgress();
    FFramed = true;
    FFrameTick = now;
    QCoreApplication::processEvents();
    // A wait is no item in hand: STOP pressed now ends it at once.
    if (!FRunning)
        throw zarn::EZarnError(QString::number(count) + QStringLiteral("件目で処理を中断しました"));
}

void TForm7::ShowProgress()
{
    if (!isVisible()) {
        if (QWidget *over = parentWidget() ? parentWidget()->window() : nullptr) {
            QRect r = rect();
            r.moveCenter(over->frameGeometry().center());
            move(r.topLeft());
        }
        show();
    }
    ui->LblCnt->setText(QString::number(FCount));
    if (FTotal >= 1) {
        // The elapsed time comes from the tick count, so the estimate stays right across
        // midnight; the time of day wraps past 24:00 as a clock does.
        const uint32_t now = zarn::GetTickCount();
        if (FCount >= 1) {
            const double elapsed = zarn::TickDiff(now, FStartTick);
            const QTime end = FStartTime.addMSecs(qint64(elapsed * FTotal / FCount));
            ui->LblEnd->setText(end.toString(TimeFormat));
        }
        FNextTick = now + 200;
    }
}

void TForm7::EndProgress()
{
    ui->LblCnt->setUpdatesEnabled(true);
    hide();
}

void TForm7::BitBtn1Click()
{
    FRunning = false;
    EndProgress();
}

void TForm7::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        ui->BitBtn1->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

TForm7::TRun::TRun(TForm7 &form, const QString &caption, int total) : FForm(form)
{
    if (form.FBusy)
        throw zarn::EZarnError(QStringLiteral("他の処理を実行中です。終わるまでお待ちください。"));
    form.FBusy = true;
    form.StartProgress(caption, total);
}

TForm7::TRun::~TRun()
{
    FForm.EndProgress();
    FForm.FBusy = false;
}

bool TForm7::RefuseWhileBusy()
{
    if (!FBusy)
        return false;
    QApplication::beep();
    if (isVisible()) {
        raise();
        activateWindow();
    }
    return true;
}
