#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "workspace/Unit1.h"

int main(int argc, char *argv[])
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Zarnwick"));
    app.setApplicationDisplayName(QStringLiteral("Zarnwick"));
    zarn::InitFontsAndTranslations(app);

    Form1 = new TForm1;
    zarn::TPrompt::Instance().SetParent(Form1);
    Form1->show();
    int rc = app.exec();
    zarn::TPrompt::Instance().SetParent(nullptr);
    delete Form1;
    Form1 = nullptr;
    return rc;
}
