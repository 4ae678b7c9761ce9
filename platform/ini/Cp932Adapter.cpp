/*
 * Converts between CP932 bytes and Qt strings through iconv, splits byte text into lines, and
 * reads or replaces whole files, raising EZarnError when a file cannot be read or written. Convert
 * is the one conversion loop. It drains iconv through a fixed stack buffer, appends the
 * replacement for each unit iconv rejects and steps past it, so bad input never ends a conversion
 * early.
 */
#include "platform/ini/Cp932Adapter.h"

#include "platform/ui/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace zarn::filedetail {

namespace {

// BADSTEP is how many input bytes a rejected unit takes; 0 means one UTF-8 sequence, measured from
// its lead byte. When iconv cannot open the pair, the input comes back unchanged.
QByteArray Convert(const char *to, const char *from, const QByteArray &in, const QByteArray &bad, int badStep)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return in;
    QByteArray out;
    out.reserve(in.size() * 2 + 16);
    char buf[4096];
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    while (srcLeft > 0) {
        char *dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, int(dst - buf));
        // E2BIG only means the buffer filled; its bytes are already appended, so the loop just
        // calls iconv again.
        if (r == size_t(-1) && errno != E2BIG) {
            // Unmappable or truncated input: put the replacement and skip the offending unit.
            out.append(bad);
            size_t step = size_t(badStep);
            if (badStep == 0) { // one UTF-8 sequence
                unsigned char c = static_cast<unsigned char>(*src);
                // A lead byte 0xE3 skips 3 bytes and a stray continuation byte skips 1; the clamp
                // below keeps a truncated sequence at the end from running past the input.
                step = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            }
            step = std::min(step, srcLeft);
            src += step;
            srcLeft -= step;
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

QString DecodeCp932(const QByteArray &bytes)
{
    return QString::fromUtf8(Convert("UTF-8", "CP932", bytes, QByteArray("\xEF\xBF\xBD"), 1));
}

QByteArray EncodeCp932(const QString &text)
{
    return Convert("CP932", "UTF-8", text.toUtf8(), QByteArray("?"), 0);
}

QList<QByteArray> SplitLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.append(bytes.mid(start, i - start));
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(bytes.mid(start));
    return lines;
}

bool ReadWholeFile(const QString &path, QByteArray &bytes)
{
    QFileInfo fi(path);
    if (!fi.exists())
        return false;
    QFile f(path);
    if (fi.isDir() || !f.open(QIODevice::ReadOnly))
        throw EZarnError(QStringLiteral("%1 を読み込めません").arg(path));
    bytes = f.readAll();
    return true;
}

void WriteWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile f(path);
    bool ok = f.open(QIODevice::WriteOnly);
    ok = ok && f.write(bytes) == bytes.size();
    ok = ok && f.commit();
    if (!ok) {
        // QSaveFile replaces the file only at commit, so cancelling leaves the existing file as it
        // was.
        f.cancelWriting();
        throw EZarnError(QStringLiteral("%1 に書き込めません").arg(path));
    }
}

} // namespace zarn::filedetail
