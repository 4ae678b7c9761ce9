#pragma once
#include <QDialog>

namespace Ui
{
class TForm2;
}

class QCheckBox;
class QLineEdit;

// The SQL library search dialog: modal, on top, centred on its parent (the main window). OK
// ("検 索", Enter) accepts, "キャンセル" and Esc reject; the caller then reads the search text.
class TForm2 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);
    ~TForm2() override;

    // The text to search for; kept between showings.
    QString FindText() const;
    // The letter-case box: when ticked, the library search respects letter case.
    Qt::CaseSensitivity FindCase() const;

    QLineEdit *EditFind() const;
    QCheckBox *ChkFSize() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::TForm2 *ui;
};

extern TForm2 *Form2;
