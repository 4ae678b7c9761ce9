/*
 * Implements the about dialog. The constructor builds the designer form, fixes the size at
 * 286x213, colours the title panel and sets the icon and OK button, and the accessors hand out the
 * form's widgets. OK, a bare Esc and the dialog's reject all only hide the box, so it is never
 * destroyed by closing. Each show moves it to the centre of its owner's window.
 */
#include "workspace/AboutBox.h"

#include "ui_AboutBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyle>

// Set and cleared by CreateApplicationWindows and DestroyApplicationWindows, which create the box
// owned by the main window.
TAboutBox *AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent), ui(new Ui::TAboutBox)
{
    ui->setupUi(this);
    // The flags keep only a title bar, with no title-bar buttons, and keep the box above other
    // windows; the fixed size stops the layout from growing it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(286, 213);
    setModal(false);

    // A raised panel in the title-bar colour with the product name and version in yellow.
    QPalette panel = ui->Panel1->palette();
    panel.setColor(QPalette::Window, palette().color(QPalette::Active, QPalette::Highlight));
    panel.setColor(QPalette::WindowText, Qt::yellow);
    ui->Panel1->setPalette(panel);
    ui->Version->setText(QStringLiteral("Version 1.0"));
    // Falls back to the style's computer icon when the application has no window icon, so the
    // label never shows an empty pixmap.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    ui->ProgramIcon->setPixmap(icon.pixmap(64, 64));

    ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TAboutBox::BitBtn1Click);
}

TAboutBox::~TAboutBox()
{
    delete ui;
}

QLabel *TAboutBox::ProgramIcon() const
{
    return ui->ProgramIcon;
}

QLabel *TAboutBox::ProductName() const
{
    return ui->ProductName;
}

QLabel *TAboutBox::Version() const
{
    return ui->Version;
}

QPushButton *TAboutBox::BitBtn1() const
{
    return ui->BitBtn1;
}

void TAboutBox::BitBtn1Click()
{
    hide();
}

void TAboutBox::OKButtonKeyDown(int &key, Qt::KeyboardModifiers shift)
{
    // Only Esc with none of Shift, Ctrl or Alt hides the box; the key is taken by reference but
    // left unchanged.
    if (key == Qt::Key_Escape && (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0)
        hide();
}

// Every Esc is accepted here, with or without modifiers, so QDialog never sees it; other keys go
// on to QDialog as usual.
void TAboutBox::keyPressEvent(QKeyEvent *event)
{
    int key = event->key();
    OKButtonKeyDown(key, event->modifiers());
    // Esc closes only through the handler above, never through the dialog's own cancel.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAboutBox::showEvent(QShowEvent *event)
{
    if (parentWidget()) {
        const QRect owner = parentWidget()->window()->frameGeometry();
        // Centres on the owner's frame, title bar included; e.g. an owner frame centred at
        // (700,400) and a 286x213 box, whose rect centre is (142,106), puts the box at (558,294).
        move(owner.center() - rect().center());
    }
    QDialog::showEvent(event);
}

void TAboutBox::reject()
{
    // Closing through reject only hides, so the box and its state live on for the next show.
    hide();
}
