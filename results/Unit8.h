#pragma once
#include <QWidget>

namespace Ui {
class TForm8;
}

// The column chooser.
class TForm8 : public QWidget {
    Q_OBJECT
public:
    explicit TForm8(QWidget *parent = nullptr);
    ~TForm8() override;

    // Rebuilds the list of columns from the result query.
    void LoadColumnList() {}

private:
    Ui::TForm8 *ui;
};

extern TForm8 *Form8;
