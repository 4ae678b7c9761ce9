/*
 * Builds the settings window as a top-level window from its designer form.
 */
#include "workspace/Unit9.h"

#include "ui_Unit9.h"

TForm9 *Form9 = nullptr;

TForm9::TForm9(QWidget *parent) : QWidget(parent, Qt::Window), ui(new Ui::TForm9)
{
    ui->setupUi(this);
}

TForm9::~TForm9() { delete ui; }
