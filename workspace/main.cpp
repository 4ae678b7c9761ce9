#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "workspace/AppWindows.h"
#include "workspace/MainWindow.h"

#include <QTimer>

int main(int argc, char *argv[])
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Zarnwick"));
    app.setProperty("HelpFile", QStringLiteral("Zarnwick.html"));
    zarn::InitFontsAndTranslations(app);

    zarn::CreateApplicationWindows();
    zarn::TPrompt::Instance().SetParent(Form1);
    Form1->show();
    // Test hook: ZARNWICK_QUIT_AFTER_MS closes the main window after that many milliseconds, as
    // the user would, so a test can watch the program start and end.
    bool quitSet = false;
    const int quitAfter = qEnvironmentVariableIntValue("ZARNWICK_QUIT_AFTER_MS", &quitSet);
    if (quitSet)
        QTimer::singleShot(quitAfter, Form1, &QWidget::close);
    int rc = app.exec();
    zarn::TPrompt::Instance().SetParent(nullptr);
    zarn::DestroyApplicationWindows();
    return rc;
}
