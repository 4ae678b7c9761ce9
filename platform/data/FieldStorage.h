#pragma once
// Conversions between a field's stored form and its text and variant (not part of the public
// interface). Stored forms: UTF-8 text as the driver writes it (dates "yyyy-MM-dd", date-times
// "yyyy-MM-dd hh:mm:ss[.f]", times "hh:mm:ss"), raw bytes for binary types.
#include "FieldType.h"
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace zarn::fieldtext {

// The field's text (TField::AsString) from its stored bytes.
QString Format(TFieldType type, const char *data, qsizetype len);
// True when Format gives the stored bytes read as UTF-8, as they stand.
bool FormatKeepsBytes(TFieldType type);
// The field's value (TField::Value) from its stored bytes.
QVariant ToVariant(TFieldType type, const char *data, qsizetype len);
// The value read as a date-time; invalid when it is not one.
QDateTime ToDateTime(TFieldType type, const char *data, qsizetype len);
// Parses TEXT typed by the user into the stored form for a field of TYPE and SIZE (0: unlimited).
// Returns false for NULL (an empty text of a non-character type). Raises EZarnError naming FIELD
// and the text when it does not convert or is too long.
bool Parse(TFieldType type, int size, const QString &field, const QString &text, QByteArray &stored);
// Parses a date-time text in the program's or ISO form ("yyyy/MM/dd hh:mm:ss.zzz", "yyyy-MM-dd",
// "hh:mm" ...); invalid when it does not parse.
QDateTime ParseDateTime(const QString &text, bool *hasDate = nullptr, bool *hasTime = nullptr);
// A date and/or time TEXT (as ParseDateTime reads it) in the program's form for a field of TYPE:
// "yyyy/MM/dd" (ftDate), "hh:mm:ss[.f]" (ftTime), "yyyy/MM/dd hh:mm:ss[.f]" (the others), with
// every digit of a fraction; empty when it is not a valid date or time.
QString ProgramForm(TFieldType type, const QString &text);
// True for the character types (an empty text stays an empty string).
bool IsTextType(TFieldType type);
// True for the stored forms of PostgreSQL's infinite dates and date-times ("infinity",
// "-infinity"): a date or date-time field keeps and shows them as they are.
inline bool IsInfinity(QByteArrayView stored) { return stored == "infinity" || stored == "-infinity"; }

} // namespace zarn::fieldtext
