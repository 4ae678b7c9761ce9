/*
 * Declares the data search dialog, which holds its generated form through a pointer.
 */
#pragma once
#include <QDialog>

namespace Ui {
class TForm6;
}

// The data search dialog.
class TForm6 : public QDialog {
    Q_OBJECT
public:
    explicit TForm6(QWidget *parent = nullptr);
    ~TForm6() override;

private:
    Ui::TForm6 *ui;
};

extern TForm6 *Form6;
