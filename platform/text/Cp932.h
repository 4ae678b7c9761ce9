#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

// The Japanese Windows code page (CP932, "Shift-JIS" as Windows writes it). 0x5C is the
// backslash and 0x7E the tilde; 0x80, 0xA0 and 0xFD-0xFF map to U+0080, U+F8F0 and U+F8F1-U+F8F3
// as Windows maps them, so any such byte survives a round trip. Where several codes decode to
// one character, encoding picks the code Windows picks.
namespace zarn
{

constexpr bool Cp932IsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
constexpr bool Cp932IsTrailByte(unsigned char c)
{
    return c >= 0x40 && c <= 0xFC && c != 0x7F;
}

// Decodes BYTES. A byte sequence that is not CP932 becomes U+FFFD; INVALIDAT, when given, receives
// the byte offset of the first such sequence, or -1 when every byte was valid.
QString Cp932Decode(QByteArrayView bytes, qsizetype *invalidAt = nullptr);

// Encodes TEXT into OUT. Stops at the first character CP932 cannot represent and returns false,
// with that character's index in TEXT in BADAT (when given); OUT then holds the text before it.
// CHANGEDAT, when given, receives the index of the first character encoded that reads back as
// another one (Cp932ReadsBackAs), or -1.
bool Cp932TryEncode(QStringView text, QByteArray &out, qsizetype *badAt = nullptr,
                    qsizetype *changedAt = nullptr);
// Encodes TEXT, or raises EZarnError naming the first character CP932 cannot represent.
QByteArray Cp932Encode(QStringView text);
// Encodes TEXT, writing "?" for each character CP932 cannot represent (as Windows' conversion
// does); FIRSTBAD, when given, receives the index of the first such character or -1, FIRSTCHANGED
// that of the first character that reads back as another one, or -1.
QByteArray Cp932EncodeReplacing(QStringView text, qsizetype *firstBad = nullptr,
                                qsizetype *firstChanged = nullptr);
// What a writer tells the user after Cp932EncodeReplacing replaced characters: the file and the
// first character replaced (at AT of TEXT).
QString Cp932ReplacedMessage(const QString &fileName, QStringView text, qsizetype at);
// True when every character of TEXT can be encoded; otherwise BADAT receives the first one's index.
bool Cp932CanEncode(QStringView text, qsizetype *badAt = nullptr);
// "「〜」(U+301C)はShift-JISで表せない文字です。" for the character at AT of TEXT.
QString Cp932UnencodableMessage(QStringView text, qsizetype at);

// The character C reads back as from its CP932 code where that is another character: the JIS
// forms U+301C, U+2016, U+2212, U+00A2, U+00A3, U+00AC and U+2014 share their codes with the
// Windows forms U+FF5E, U+2225, U+FF0D, U+FFE0, U+FFE1, U+FFE2 and U+2015. Null for a character
// that reads back as itself and for one CP932 cannot represent.
QChar Cp932ReadsBackAs(QChar c);
// TEXT as it reads back from its CP932 form: a character CP932 cannot represent is "?" (one for a
// surrogate pair), a JIS form its Windows form.
QString Cp932AsWritten(QStringView text);
// What writing TEXT in CP932 changes, each character once, in order: "「〜」(U+301C)→「～」(U+FF5E)、
// 「😀」(U+1F600)→「?」". Empty when TEXT reads back as it is.
QString Cp932ChangesText(QStringView text);
// What a writer tells the user after writing characters that read back as others: the file and
// Cp932ChangesText of those characters (CHARS).
QString Cp932ChangedMessage(const QString &fileName, QStringView chars);

// Bytes the character at AT of TEXT takes: 1 or 2 for an encodable character; a character CP932
// cannot represent counts by its usual width (2 from U+1100 on, 1 below; each half of a
// surrogate pair 1), so that byte counts stay the text's width in columns.
int Cp932CharBytes(QStringView text, qsizetype at);
// The byte length of TEXT in CP932, counted as Cp932CharBytes does.
qsizetype Cp932Length(QStringView text);

// Maps between character indexes of a text (UTF-16 code units) and byte offsets of its CP932 form.
class TCp932IndexMap
{
public:
    explicit TCp932IndexMap(QStringView text);
    // The byte offset at which the character at INDEX starts; INDEX may be the text's length.
    qsizetype ByteOf(qsizetype index) const;
    // The index of the character that holds byte OFFSET (the second byte of a double-byte
    // character maps to that character); offsets at or past the end give the text's length.
    qsizetype CharOf(qsizetype offset) const;
    qsizetype ByteLength() const { return FOffsets.last(); }

private:
    QList<qsizetype> FOffsets; // byte offset of each index, plus the total at the end
};

} // namespace zarn
