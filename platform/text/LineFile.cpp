/*
 * Reads and writes line files. Reading splits the raw bytes at CR, LF or CRLF and decodes each
 * line from CP932, except that SQL files try UTF-8 first and also keep a CP932 reading when the
 * bytes could be either. Writing encodes each line with replacement, ends every line with CRLF,
 * and saves the whole file through TSaveFile. TSaveFile writes a locked temporary beside the
 * target and renames it over the target only after fsync, so readers see the old file or the new
 * one. The temporary is named after the target, SaveTemporaryInfix and six random characters, and
 * RemoveSaveLeftovers removes such files once no save holds them.
 */
#include "platform/text/LineFile.h"

#include "platform/text/Cp932.h"
#include "platform/ui/Errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarn
{
namespace
{

// Calls FN(begin, end) for each line of DATA; CR and LF are never part of a double-byte code, so
// the bytes can be split before decoding.
template <typename Data, typename Fn> void ForEachLine(const Data &data, Fn fn)
{
    // A lone CR, a lone LF and a CRLF each end one line; a final break adds no empty line, and
    // empty DATA gives no calls. Example: "a\r\nb\n\nc" calls FN for "a", "b", "" and "c".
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
    // CRLF is replaced first so it becomes one blank, not two.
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
        // The Unicode line and paragraph separators and the two listed code units are breaks as
        // well; each break, a CRLF included, becomes one blank, so the output is never longer than
        // the input.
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

namespace
{

QByteArray ReadFileBytes(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EZarnError(
            QStringLiteral("ファイル「%1」を読み込めません。(%2)").arg(fileName, file.errorString()));
    QByteArray data = file.readAll();
    // A failure during readAll is also thrown, with Qt's error text, rather than returning partial
    // data.
    if (file.error() != QFileDevice::NoError)
        throw EZarnError(
            QStringLiteral("ファイル「%1」を読み込めません。(%2)").arg(fileName, file.errorString()));
    return data;
}

QStringList Cp932Lines(const QByteArray &data, qsizetype *badLine)
{
    QStringList lines;
    qsizetype firstBad = 0;
    ForEachLine(data, [&](qsizetype b, qsizetype e) {
        qsizetype invalidAt = -1;
        lines.append(Cp932Decode(QByteArrayView(data.constData() + b, e - b), &invalidAt));
        // lines.size() right after the append is the 1-based number of this line, so BADLINE is 0
        // only when every line decoded cleanly.
        if (invalidAt >= 0 && firstBad == 0)
            firstBad = lines.size();
    });
    if (badLine)
        *badLine = firstBad;
    return lines;
}

} // namespace

QStringList ReadLines(const QString &fileName, qsizetype *badLine)
{
    return Cp932Lines(ReadFileBytes(fileName), badLine);
}

TSqlFileText ReadSqlFile(const QString &fileName)
{
    const QByteArray data = ReadFileBytes(fileName);
    TSqlFileText r;
    const QByteArray bom("\xEF\xBB\xBF");
    // Pure ASCII reads the same either way and goes straight to the CP932 path.
    const bool ascii = std::all_of(data.begin(), data.end(), [](char c) { return uchar(c) < 0x80; });
    if (!ascii) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(data);
        // hasError tells whether any byte sequence in the whole file was not UTF-8.
        if (!utf8.hasError()) {
            r.Utf8 = true;
            // A leading U+FEFF from a byte order mark is dropped before splitting.
            r.Lines = SplitLines(QStringView(text).mid(text.startsWith(QChar(0xFEFF)) ? 1 : 0));
            // With a byte order mark the file counts as UTF-8 without doubt.
            if (!data.startsWith(bom)) {
                // Japanese text in UTF-8 is made of three-byte sequences; two-byte ones alone may
                // as well be CP932 (half-width kana, kanji codes).
                const bool japanese = std::any_of(text.begin(), text.end(),
                                                  [](QChar c) { return c.unicode() >= 0x800; });
                qsizetype bad = 0;
                QStringList other = Cp932Lines(data, &bad);
                // Doubtful only when no character needed three or more UTF-8 bytes and the bytes
                // also decode as CP932 without error; the caller can then choose the CP932 lines.
                if (!japanese && bad == 0) {
                    r.Doubtful = true;
                    r.Cp932Lines = std::move(other);
                }
            }
            return r;
        }
    }
    // BadLine is set only on this path; on the UTF-8 path it stays 0.
    r.Lines = Cp932Lines(data, &r.BadLine);
    return r;
}

QStringList ReadSqlFileLines(const QString &fileName, qsizetype *badLine)
{
    TSqlFileText r = ReadSqlFile(fileName);
    if (badLine)
        *badLine = r.BadLine;
    return r.Lines;
}

QStringList ReadLinesStrict(const QString &fileName)
{
    qsizetype bad = 0;
    QStringList lines = ReadLines(fileName, &bad);
    // Throws naming the first line with undefined bytes instead of returning text that holds
    // U+FFFD.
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

QString WriteLines(const QString &fileName, const QStringList &lines, QString *changed)
{
    QByteArray data;
    QString replaced;
    // Every line, the last included, ends with CRLF. The result is the message for the first line
    // that had a character replaced, or empty.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        qsizetype bad = -1;
        qsizetype first = -1;
        data += Cp932EncodeReplacing(lines[i], &bad, &first);
        if (bad >= 0 && replaced.isEmpty())
            replaced = Cp932ReplacedMessage(fileName, lines[i], bad);
        // From each line's first changed character on, CHANGED collects each character that reads
        // back as another, once each.
        for (qsizetype k = first; changed && first >= 0 && k < lines[i].size(); ++k)
            if (!Cp932ReadsBackAs(lines[i][k]).isNull() && !changed->contains(lines[i][k]))
                *changed += lines[i][k];
        data += "\r\n";
    }
    // Checked here because the save replaces the file by renaming, which the file's own
    // permissions do not prevent.
    if (IsReadOnlyFile(fileName))
        throw EZarnError(
            QStringLiteral("ファイル「%1」を保存できません。(読み取り専用のファイルです)").arg(fileName));
    QString why;
    if (!SaveWhole(fileName, data, &why))
        throw EZarnError(QStringLiteral("ファイル「%1」を保存できません。(%2)").arg(fileName, why));
    return replaced;
}

bool IsReadOnlyFile(const QString &fileName)
{
    const QFileInfo fi(fileName);
    const auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // A missing file or a directory is not read-only here; a file is read-only when the process
    // cannot write it or it has no write bit at all.
    return fi.exists() && fi.isFile() && (!fi.isWritable() || !(fi.permissions() & anyWrite));
}

QString WriteFailureCause(int error, const QString &path)
{
    // Less than 1 MiB free counts as a full disk even for other error codes, so the message names
    // the likely cause.
    constexpr qint64 LowSpace = 1024 * 1024;
    const auto lowSpace = [&] {
        // The volume of the file, or of its folder before the file exists.
        QFileInfo fi(path);
        // Climbs to the nearest existing ancestor, stopping at the root or where a path is its own
        // parent, so the loop always ends.
        while (!fi.exists() && !fi.isRoot() && fi.path() != fi.filePath())
            fi = QFileInfo(fi.path());
        const QStorageInfo volume(fi.absoluteFilePath());
        // bytesAvailable is negative when it is unknown, and that does not count as low.
        return volume.isValid() && volume.bytesAvailable() >= 0 && volume.bytesAvailable() < LowSpace;
    };
    if (error == ENOSPC || error == EDQUOT || lowSpace())
        return QStringLiteral("ディスクの空き容量が不足しています");
    if (error == EACCES || error == EPERM || error == EROFS)
        return QStringLiteral("書き込みが許可されていません");
    // Empty when the cause is not recognised; Fail then uses the system's text for the error.
    return QString();
}

TSaveFile::TSaveFile(const QString &fileName) : FFileName(fileName) {}

TSaveFile::~TSaveFile()
{
    // Destroying a save that was never committed removes its temporary.
    Cancel();
}

bool TSaveFile::Fail(int error)
{
    FFailed = true;
    // Always returns false so callers can return it directly. The cause is looked up for the
    // resolved target once Open has set it.
    const QString cause = WriteFailureCause(error, FTarget.isEmpty() ? FFileName : FTarget);
    FError = cause.isEmpty() ? qt_error_string(error) : cause;
    return false;
}

bool TSaveFile::Open()
{
    // Starts afresh: any earlier temporary is removed and the error state is cleared.
    Cancel();
    FFailed = false;
    FError.clear();
    const QFileInfo given(FFileName);
    // A link is followed to the file it names, which is the one replaced.
    FTarget = given.isSymLink() && given.exists() ? given.canonicalFilePath() : given.absoluteFilePath();
    const QByteArray target = QFile::encodeName(FTarget);
    struct stat existing {};
    const bool exists = ::stat(target.constData(), &existing) == 0;
    // An existing target that is not a regular file, such as a directory, is refused before
    // anything is created.
    if (exists && !S_ISREG(existing.st_mode))
        return Fail(EISDIR);
    // Nobody else reads the temporary before it has the file's permissions.
    const mode_t mode = exists ? 0600 : 0666;
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Up to 100 random names are tried. O_EXCL makes a name that is taken fail with EEXIST, which
    // tries another; O_NOFOLLOW refuses a symbolic link; after 100 collisions Open fails with
    // EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = FTarget + QLatin1String(SaveTemporaryInfix);
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))]);
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return Fail(errno);
        }
        // Locked from its first moment: the start-up cleaning leaves a temporary being written.
        ::flock(fd, LOCK_EX | LOCK_NB);
        FFd = fd;
        FTemporary = name;
        // The existing file's permission bits are copied before any data is written; if that
        // fails, the temporary is removed and Open fails.
        if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) {
            const int error = errno;
            Cancel();
            return Fail(error);
        }
        return true;
    }
    return Fail(EEXIST);
}

bool TSaveFile::Write(QByteArrayView data)
{
    // Does nothing after a failure, so a caller can write several pieces and check once at Commit.
    if (FFd < 0 || FFailed)
        return false;
    const char *p = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        // Chunks of at most 1 GiB; an interrupted write is retried, and a short write continues
        // from where it stopped.
        const ssize_t n = ::write(FFd, p, size_t(std::min<qsizetype>(left, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        if (n == 0)
            return Fail(EIO);
        p += n;
        left -= n;
    }
    return true;
}

bool TSaveFile::Commit()
{
    if (FFd < 0)
        return false;
    // A failure during Write is reported here: the temporary is removed and the first error is
    // kept.
    if (FFailed) {
        const QString why = FError;
        Cancel();
        FError = why;
        FFailed = true;
        return false;
    }
    // What a full disk or a failing device holds back shows here at the latest.
    if (::fsync(FFd) != 0 && errno != EINVAL && errno != EROFS) {
        const int error = errno;
        Cancel();
        return Fail(error);
    }
    // rename replaces the target in one step; on failure the temporary is removed and the target
    // is left as it was.
    if (::rename(QFile::encodeName(FTemporary).constData(), QFile::encodeName(FTarget).constData()) != 0) {
        const int error = errno;
        Cancel();
        return Fail(error);
    }
    FTemporary.clear();
    ::close(FFd); // the lock goes with it
    FFd = -1;
    return true;
}

void TSaveFile::Cancel()
{
    if (FFd < 0)
        return;
    // After Commit FTemporary is empty and FFd is -1, so cancelling then does nothing.
    if (!FTemporary.isEmpty())
        ::unlink(QFile::encodeName(FTemporary).constData());
    FTemporary.clear();
    ::close(FFd);
    FFd = -1;
}

bool SaveWhole(const QString &fileName, const QByteArray &data, QString *error)
{
    TSaveFile file(fileName);
    if (file.Open() && file.Write(data) && file.Commit())
        return true;
    // ERROR receives the text of whichever step failed; the destructor removes the temporary of a
    // save that did not commit.
    if (error)
        *error = file.ErrorString();
    return false;
}

namespace
{

enum class TSaveState { Ended, Running, Unknown };

// Whether a save still holds the temporary PATH (TSaveFile locks it). Ended comes with the lock
// taken on FD, which the caller closes after removing the file.
TSaveState SaveState(const QString &path, int &fd)
{
    // O_NONBLOCK keeps the open from waiting on a special file; a file that cannot be opened is
    // Unknown.
    fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return TSaveState::Unknown;
    // A lock that can be taken means no TSaveFile still has the file open; while a writer's
    // descriptor is open, flock fails with EWOULDBLOCK.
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
        // Only the program's own temporaries: the name, the infix, six letters or digits.
        const QRegularExpression pattern(QStringLiteral("^%1%2[A-Za-z0-9]{6}$")
                                             .arg(QRegularExpression::escape(name),
                                                  QRegularExpression::escape(QLatin1String(SaveTemporaryInfix))));
        const QString glob = name + QLatin1String(SaveTemporaryInfix) + QStringLiteral("??????");
        for (const QFileInfo &fi : dir.entryInfoList({glob}, QDir::Files | QDir::Hidden | QDir::System)) {
            if (fi.isSymLink() || !fi.isFile() || !pattern.match(fi.fileName()).hasMatch())
                continue;
            int fd = -1;
            const TSaveState state = SaveState(fi.filePath(), fd);
            struct stat st {};
            // A file of another user is not one this process's saves made.
            const bool ours = fd >= 0 ? ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && S_ISREG(st.st_mode)
                                      : fi.ownerId() == ::geteuid();
            // A temporary still locked by a save is never removed; one whose state is unknown is
            // removed only when last modified at least MINAGESECS ago.
            const bool left = ours && (state == TSaveState::Ended ||
                                       (state == TSaveState::Unknown && fi.lastModified().toUTC() <= before));
            // Removed while the lock taken by SaveState is still held, and the descriptor is
            // closed afterwards.
            if (left && QFile::remove(fi.filePath()))
                removed << fi.filePath();
            if (fd >= 0)
                ::close(fd);
        }
    }
    return removed;
}

} // namespace zarn
