/*
 * Sets up the login dialog from its designer form, copies its controls into the public fields the
 * connect sequence reads, and binds the two buttons to accept and reject.
 */
#include "workspace/LoginDialog.h"

#include "ui_LoginDialog.h"

#include <QProxyStyle>

namespace
{

// The password box's style: every character shows as "*".
class TStarPasswordStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

TForm11 *Form11 = nullptr;

TForm11::TForm11(QWidget *parent) : QDialog(parent), ui(new Ui::TForm11)
{
    ui->setupUi(this);
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) &
                   ~Qt::WindowContextHelpButtonHint);
    // Locks the dialog at the size the form gives it.
    setFixedSize(size());
    Label1 = ui->Label1;
    EditUser = ui->EditUser;
    Label2 = ui->Label2;
    EditPass = ui->EditPass;
    // The proxy is built on the edit's current style by name, so only the password character
    // changes; parenting it to the edit frees it with the edit.
    auto *starStyle = new TStarPasswordStyle(EditPass->style()->name());
    starStyle->setParent(EditPass);
    EditPass->setStyle(starStyle);
    chkReadOnly = ui->chkReadOnly;
    BitBtn1 = ui->BitBtn1;
    BitBtn2 = ui->BitBtn2;
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TForm11::~TForm11()
{
    delete ui;
}
