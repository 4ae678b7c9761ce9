/*
 * Declares a top-level window with no members beyond ui, and a global pointer for its instance.
 */
#pragma once
#include <QWidget>

namespace Ui {
class TForm5;
}

// The table information window.
class TForm5 : public QWidget {
    Q_OBJECT
public:
    explicit TForm5(QWidget *parent = nullptr);
    ~TForm5() override;

private:
    Ui::TForm5 *ui;
};

extern TForm5 *Form5;
