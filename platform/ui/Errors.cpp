#include "platform/ui/Errors.h"

#include "platform/ui/Prompt.h"

#include <QCoreApplication>

namespace zarn {

EZarnError::EZarnError(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toStdString()) {}

QString CurrentExceptionMessage()
{
    try {
        throw;
    } catch (const EZarnError &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("不明なエラーが発生しました。");
    }
}

namespace {
std::function<QString(const QString &)> &ErrorFilter()
{
    static std::function<QString(const QString &)> filter;
    return filter;
}
} // namespace

void SetErrorFilter(std::function<QString(const QString &message)> filter) { ErrorFilter() = std::move(filter); }

void HandleException()
{
    QString message = CurrentExceptionMessage();
    if (ErrorFilter())
        message = ErrorFilter()(message);
    TPrompt::Instance().Error(QCoreApplication::applicationName(), message);
}

} // namespace zarn
