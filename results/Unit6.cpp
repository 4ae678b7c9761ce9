/*
 * The constructor builds the generated form onto the dialog, and the destructor deletes it.
 */
#include "results/Unit6.h"

#include "ui_Unit6.h"

TForm6 *Form6 = nullptr;

TForm6::TForm6(QWidget *parent) : QDialog(parent), ui(new Ui::TForm6)
{
    ui->setupUi(this);
}

TForm6::~TForm6() { delete ui; }
