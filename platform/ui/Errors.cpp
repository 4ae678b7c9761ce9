/*
 * Turns the exception being handled into an error-box text and shows it.
 */
#include "platform/ui/Errors.h"

#include "platform/ui/Prompt.h"

#include <QCoreApplication>

#include <new>

namespace zarn {

// The UTF-8 copy lives as long as the exception, so the pointer that what() returns stays valid.
EZarnError::EZarnError(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toStdString()) {}

QString CurrentExceptionMessage()
{
    try {
        // Rethrowing lets the catch clauses pick the exception's type; called outside a catch
        // block, std::terminate runs.
        throw;
    } catch (const EZarnError &e) {
        return e.Message();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("メモリが足りません。");
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("不明なエラーが発生しました。");
    }
}

void HandleException()
{
    const QString message = CurrentExceptionMessage();
    TPrompt::Instance().Error(QCoreApplication::applicationName(), message);
}

} // namespace zarn
