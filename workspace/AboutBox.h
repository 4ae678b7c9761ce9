#pragma once
#include <QDialog>

namespace Ui
{
class TAboutBox;
}

class QLabel;
class QPushButton;

// The about box: modeless, on top, centred on the main window, without title-bar buttons. OK and
// Esc (with no Shift, Ctrl or Alt) hide it.
class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

    void BitBtn1Click();
    // Key-down handler of the box and of its OK button.
    void OKButtonKeyDown(int &key, Qt::KeyboardModifiers shift);

    QLabel *ProgramIcon() const;
    QLabel *ProductName() const;
    QLabel *Version() const;
    QPushButton *BitBtn1() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    Ui::TAboutBox *ui;
};

extern TAboutBox *AboutBox;
