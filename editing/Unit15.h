/*
 * Declares a window class owning its designer form, plus a global instance pointer.
 */
#pragma once
#include <QWidget>

namespace Ui {
class TForm15;
}

// The SQL viewer.
class TForm15 : public QWidget {
    Q_OBJECT
public:
    explicit TForm15(QWidget *parent = nullptr);
    ~TForm15() override;

private:
    Ui::TForm15 *ui;
};

extern TForm15 *Form15;
