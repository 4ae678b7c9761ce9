#include "platform/text/LineFile.h"

#include "platform/text/Cp932.h"
#include "platform/ui/Errors.h"

#include <QFile>
#include <QSaveFile>

namespace zarn
{
namespace
{

// Calls FN(begin, end) for each line of DATA; CR and LF are never part of a double-byte code, so
// the bytes can be split before decoding.
template <typename Data, typename Fn> void ForEachLine(const Data &data, Fn fn)
{
    const qsizetype n = data.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = data[i];
        if (c != '\r' && c != '\n')
            continue;
        fn(start, i);
        if (c == '\r' && i + 1 < n && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        fn(start, n);
}

} // namespace

QStringList SplitLines(QStringView text)
{
    QStringList lines;
    ForEachLine(text, [&](qsizetype b, qsizetype e) { lines.append(text.mid(b, e - b).toString()); });
    return lines;
}

QStringList ReadLines(const QString &fileName, qsizetype *badLine)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EZarnError(
            QStringLiteral("ファイル「%1」を読み込めません。(%2)").arg(fileName, file.errorString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EZarnError(
            QStringLiteral("ファイル「%1」を読み込めません。(%2)").arg(fileName, file.errorString()));
    QStringList lines;
    qsizetype firstBad = 0;
    ForEachLine(data, [&](qsizetype b, qsizetype e) {
        qsizetype invalidAt = -1;
        lines.append(Cp932Decode(QByteArrayView(data.constData() + b, e - b), &invalidAt));
        if (invalidAt >= 0 && firstBad == 0)
            firstBad = lines.size();
    });
    if (badLine)
        *badLine = firstBad;
    return lines;
}

QStringList ReadLinesStrict(const QString &fileName)
{
    qsizetype bad = 0;
    QStringList lines = ReadLines(fileName, &bad);
    if (bad)
        throw EZarnError(InvalidBytesMessage(fileName, bad));
    return lines;
}

QString InvalidBytesMessage(const QString &fileName, qsizetype line)
{
    return QStringLiteral("ファイル「%1」の%2行目にShift-JISとして読めない文字があります。")
        .arg(fileName)
        .arg(line);
}

QString WriteLines(const QString &fileName, const QStringList &lines)
{
    QByteArray data;
    QString replaced;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        qsizetype bad = -1;
        data += Cp932EncodeReplacing(lines[i], &bad);
        if (bad >= 0 && replaced.isEmpty())
            replaced = Cp932ReplacedMessage(fileName, lines[i], bad);
        data += "\r\n";
    }
    // QSaveFile writes a temporary file beside the target and renames it over the target only
    // once everything is written; it never falls back to writing the target in place.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw EZarnError(
            QStringLiteral("ファイル「%1」を保存できません。(%2)").arg(fileName, file.errorString()));
    return replaced;
}

} // namespace zarn
