/*
 * Creates the window as a separate top-level window and fills it through setupUi; the destructor
 * deletes ui.
 */
#include "browsers/Unit5.h"

#include "ui_Unit5.h"

TForm5 *Form5 = nullptr;

TForm5::TForm5(QWidget *parent) : QWidget(parent, Qt::Window), ui(new Ui::TForm5)
{
    ui->setupUi(this);
}

TForm5::~TForm5() { delete ui; }
