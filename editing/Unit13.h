/*
 * Declares a window class owning its designer form, plus a global instance pointer.
 */
#pragma once
#include <QWidget>

namespace Ui {
class TForm13;
}

// The variables window.
class TForm13 : public QWidget {
    Q_OBJECT
public:
    explicit TForm13(QWidget *parent = nullptr);
    ~TForm13() override;

private:
    Ui::TForm13 *ui;
};

extern TForm13 *Form13;
