#pragma once
#include <QApplication>

namespace zarn {

// The application object: an exception escaping any event handler ends in the error box and the
// program keeps running.
class TApplication : public QApplication {
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The program folder: ZARNWICK_HOME when set, else the executable's folder; always ends with "/".
QString ProgramFolder();
// Sets LC_CTYPE to UTF-8 (C.UTF-8 when the environment names none), the font substitutions and
// the Japanese Qt translation. Call once, after the application object exists.
void InitLocale();
void InitFontsAndTranslations(QApplication &app);

} // namespace zarn
