/*
 * Declares a top-level window with no members beyond ui, and a global pointer for its instance.
 */
#pragma once
#include <QWidget>

namespace Ui {
class TForm10;
}

// The stored programs window.
class TForm10 : public QWidget {
    Q_OBJECT
public:
    explicit TForm10(QWidget *parent = nullptr);
    ~TForm10() override;

private:
    Ui::TForm10 *ui;
};

extern TForm10 *Form10;
