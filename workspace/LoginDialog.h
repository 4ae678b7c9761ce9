#pragma once
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui
{
class TForm11;
}

// The login dialog: user ID, password and reference mode. The connect sequence fills it, shows it
// and reads it back.
class TForm11 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm11(QWidget *parent = nullptr);
    ~TForm11() override;

    // Shows the dialog modally; QDialog::Accepted for OK.
    int ShowModal() { return exec(); }

    QLabel *Label1;
    QLineEdit *EditUser;
    QLabel *Label2;
    QLineEdit *EditPass;
    QCheckBox *chkReadOnly;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;

private:
    Ui::TForm11 *ui;
};

extern TForm11 *Form11;
