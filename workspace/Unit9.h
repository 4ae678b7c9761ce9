/*
 * Declares the settings window, which owns its designer form, and its global pointer.
 */
#pragma once
#include <QWidget>

namespace Ui {
class TForm9;
}

// The settings window.
class TForm9 : public QWidget {
    Q_OBJECT
public:
    explicit TForm9(QWidget *parent = nullptr);
    ~TForm9() override;

private:
    Ui::TForm9 *ui;
};

extern TForm9 *Form9;
