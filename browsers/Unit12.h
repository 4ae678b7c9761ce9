/*
 * Declares a top-level window with no members beyond ui, and a global pointer for its instance.
 */
#pragma once
#include <QWidget>

namespace Ui {
class TForm12;
}

// The execution plan window.
class TForm12 : public QWidget {
    Q_OBJECT
public:
    explicit TForm12(QWidget *parent = nullptr);
    ~TForm12() override;

private:
    Ui::TForm12 *ui;
};

extern TForm12 *Form12;
