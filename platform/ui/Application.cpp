/*
 * Sets up the Qt application object and the process around it. notify catches any exception an
 * event handler throws, shows it through HandleException and returns false, so the event counts as
 * unhandled. The free functions prepare the program folder, the character-type locale, the fonts
 * and Qt's own Japanese texts at start-up.
 */
#include "platform/ui/Application.h"

#include "platform/ui/Errors.h"

#include <QDir>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>
#include <clocale>
#include <cstring>

namespace zarn {

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException();
        return false;
    }
}

QString ProgramFolder()
{
    // A relative ZARNWICK_HOME is made absolute against the current directory; the separators
    // become "/" so callers can append names directly.
    QString dir = qEnvironmentVariable("ZARNWICK_HOME");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    dir = QDir::fromNativeSeparators(QDir(dir).absolutePath());
    if (!dir.endsWith('/'))
        dir += '/';
    return dir;
}

void InitLocale()
{
    // An empty name takes LC_CTYPE from the environment; C.UTF-8 is used when that fails or names
    // no UTF-8 locale (neither "UTF-8" nor "utf8" in it).
    const char *current = setlocale(LC_CTYPE, "");
    if (!current || !(std::strstr(current, "UTF-8") || std::strstr(current, "utf8")))
        setlocale(LC_CTYPE, "C.UTF-8");
}

void InitFontsAndTranslations(QApplication &app)
{
    QFont::insertSubstitution(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("Noto Sans Mono CJK JP"));
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("Noto Sans CJK JP"));
    auto *qt = new QTranslator(&app);
    // Installed only when Qt's qtbase translation for Japanese is found; otherwise Qt's built-in
    // texts stay.
    if (qt->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(qt);
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"), 9);
    app.setFont(font);
}

} // namespace zarn
