/*
 * Declares the about box dialog, which owns its designer form, and its global pointer.
 */
#pragma once
#include <QDialog>

namespace Ui {
class TAboutBox;
}

// The about box.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

private:
    Ui::TAboutBox *ui;
};

extern TAboutBox *AboutBox;
