#include "platform/text/LineFile.h"

#include "platform/text/Cp932.h"
#include "platform/ui/Errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

QString OneFileLine(QStringView text)
{
    QString s = text.toString();
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    return s;
}

QString OneLineText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1) {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += u' ';
        } else {
            out += text[i];
        }
    }
    return out;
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

QStringList ReadSqlFileLines(const QString &fileName, qsizetype *badLine)
{
    qsizetype bad = 0;
    QStringList lines = ReadLines(fileName, &bad);
    QFile file(fileName);
    const bool bom = file.open(QIODevice::ReadOnly) && file.peek(3) == QByteArrayLiteral("\xEF\xBB\xBF");
    if (bad > 0 || bom) {
        const QByteArray data = file.readAll();
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(data);
        if (!utf8.hasError() && file.error() == QFileDevice::NoError) {
            lines = SplitLines(QStringView(text).mid(text.startsWith(QChar(0xFEFF)) ? 1 : 0));
            bad = 0;
        }
    }
    if (badLine)
        *badLine = bad;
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
    if (IsReadOnlyFile(fileName))
        throw EZarnError(
            QStringLiteral("ファイル「%1」を保存できません。(読み取り専用のファイルです)").arg(fileName));
    QString why;
    if (!SaveWhole(fileName, data, &why))
        throw EZarnError(QStringLiteral("ファイル「%1」を保存できません。(%2)").arg(fileName, why));
    return replaced;
}

bool SaveWhole(const QString &fileName, const QByteArray &data, QString *error)
{
    QSaveFile file(fileName);
    const bool opened = file.open(QIODevice::WriteOnly);
    if (opened)
        HoldSaveLock(file);
    if (opened && file.write(data) == data.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

bool IsReadOnlyFile(const QString &fileName)
{
    const QFileInfo fi(fileName);
    const auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return fi.exists() && fi.isFile() && (!fi.isWritable() || !(fi.permissions() & anyWrite));
}

void HoldSaveLock(QSaveFile &file)
{
    // Released with the descriptor: at commit, on cancel, or when the process ends.
    const int fd = file.handle();
    if (fd >= 0)
        ::flock(fd, LOCK_EX | LOCK_NB);
}

namespace
{

enum class TSaveState { Ended, Running, Unknown };

// Whether a save still holds the temporary PATH (see HoldSaveLock). Ended comes with the lock
// taken on FD, which the caller closes after removing the file.
TSaveState SaveState(const QString &path, int &fd)
{
    fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return TSaveState::Unknown;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return TSaveState::Ended;
    const int error = errno;
    ::close(fd);
    fd = -1;
    return error == EWOULDBLOCK ? TSaveState::Running : TSaveState::Unknown;
}

} // namespace

QStringList RemoveSaveLeftovers(const QString &folder, const QStringList &fileNames, int minAgeSecs)
{
    QStringList removed;
    const QDir dir(folder);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-minAgeSecs);
    for (const QString &name : fileNames) {
        // A word a user might have named a copy with (all lower case, all capitals, capitalised)
        // is not taken for a random name.
        const QRegularExpression pattern(
            QStringLiteral("^%1\\.(?![a-z]{6}$|[A-Z]{6}$|[A-Z][a-z]{5}$)[A-Za-z]{6}$").arg(QRegularExpression::escape(name)));
        for (const QFileInfo &fi : dir.entryInfoList({name + QStringLiteral(".??????")},
                                                     QDir::Files | QDir::Hidden | QDir::System)) {
            if (fi.isSymLink() || !fi.isFile() || !pattern.match(fi.fileName()).hasMatch())
                continue;
            int fd = -1;
            const TSaveState state = SaveState(fi.filePath(), fd);
            const bool left = state == TSaveState::Ended ||
                              (state == TSaveState::Unknown && fi.lastModified().toUTC() <= before);
            if (left && QFile::remove(fi.filePath()))
                removed << fi.filePath();
            if (fd >= 0)
                ::close(fd);
        }
    }
    return removed;
}

} // namespace zarn
