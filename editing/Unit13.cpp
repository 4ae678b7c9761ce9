/*
 * Builds a top-level window (Qt::Window, even with a parent) from its designer form, deleting it
 * on destruction.
 */
#include "editing/Unit13.h"

#include "ui_Unit13.h"

TForm13 *Form13 = nullptr;

TForm13::TForm13(QWidget *parent) : QWidget(parent, Qt::Window), ui(new Ui::TForm13)
{
    ui->setupUi(this);
}

TForm13::~TForm13() { delete ui; }
