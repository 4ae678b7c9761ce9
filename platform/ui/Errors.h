#pragma once
#include <QString>
#include <exception>
#include <string>

namespace zarn {

// The program's own failures: a message for the error box, in Japanese, or the driver's text.
class EZarnError : public std::exception {
public:
    explicit EZarnError(QString message);
    const QString &Message() const { return FMessage; }
    const char *what() const noexcept override { return FUtf8.c_str(); }

private:
    QString FMessage;
    std::string FUtf8;
};

// The text to show for the exception being handled; call inside a catch block.
QString CurrentExceptionMessage();
// Shows the exception being handled in the application's error box; call inside a catch block.
void HandleException();

// Runs FN and shows any exception it raises in the error box, so that no exception crosses
// Qt's event loop. Returns false when FN raised.
template <typename Fn> bool Guarded(Fn &&fn)
{
    try {
        fn();
        return true;
    } catch (...) {
        HandleException();
        return false;
    }
}

} // namespace zarn
