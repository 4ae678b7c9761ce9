#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// Stop-gap CP932 and file helpers for the settings and library files.
namespace zarn::filedetail {

QString DecodeCp932(const QByteArray &bytes);
QByteArray EncodeCp932(const QString &text);
// Splits at CR LF, LF or a lone CR; a line end at the very end adds no empty line.
QList<QByteArray> SplitLines(const QByteArray &bytes);
// Reads the whole file; false when it does not exist. Raises EZarnError when it exists but cannot be read.
bool ReadWholeFile(const QString &path, QByteArray &bytes);
// Replaces the file atomically; raises EZarnError "<path> に書き込めません" on failure (the old file stays).
void WriteWholeFile(const QString &path, const QByteArray &bytes);

} // namespace zarn::filedetail
