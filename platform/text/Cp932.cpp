/*
 * Converts between text and CP932 bytes through three lookup tables built on first use: byte to
 * character, double-byte code to character, and character to code. Decoding walks the bytes and
 * uses the lead-byte test to choose a one-byte or a two-byte lookup. Encoding looks up each UTF-16
 * unit in the encode table, where 0 means no code except for NUL itself. Comparing the encode
 * table with the double-byte table shows when a character is written with a code that decodes to
 * another character, which the replacing encoder, the change report and the messages use.
 * Per-character byte widths feed the index map between character indexes and byte offsets.
 */
#include "platform/text/Cp932.h"

#include "platform/ui/Errors.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <iconv.h>
#include <memory>
#include <utility>

namespace zarn
{
namespace
{

// Written once for each byte sequence that decodes to nothing, so bad input still yields one
// character per bad sequence.
constexpr char16_t Replacement = 0xFFFD;

// The code tables, built once from glibc's CP932 converter, which agrees with Windows on every
// double-byte code; the single bytes it rejects are filled in as Windows maps them.
struct TTables {
    std::array<char16_t, 256> Single{};     // 0 for a lead byte
    std::array<char16_t, 0x10000> Double{}; // by lead << 8 | trail; 0 where undefined
    // Indexed by a single UTF-16 unit, so surrogate halves never get a code; a value below 0x100
    // is a single byte, any other is lead << 8 | trail.
    std::array<uint16_t, 0x10000> Encode{}; // by character; 0 where CP932 has no code

    TTables()
    {
        for (int b = 0; b < 0x80; ++b)
            Single[b] = char16_t(b);
        Single[0x80] = 0x0080;
        Single[0xA0] = 0xF8F0;
        for (int b = 0xA1; b <= 0xDF; ++b)
            Single[b] = char16_t(0xFF61 + b - 0xA1);
        for (int b = 0xFD; b <= 0xFF; ++b)
            Single[b] = char16_t(0xF8F1 + b - 0xFD);
        // NUL is taken from byte 0 too, which is why code 0 means "no code" only for characters
        // other than NUL.
        for (int b = 0; b < 256; ++b)
            if (Single[b] || b == 0)
                Encode[Single[b]] = uint16_t(b);
        // Must follow the single-byte entries: BuildDouble never replaces an Encode value below
        // 0x100, so a character with a single-byte code keeps it.
        BuildDouble();
        // The JIS forms of these characters, as UTF-8 text and Linux input methods give them, are
        // written with the codes Windows gives them (they read back as the Windows forms).
        static const std::pair<char16_t, uint16_t> JisForms[] = {
            {0x301C, 0x8160}, {0x2016, 0x8161}, {0x2212, 0x817C}, {0x00A2, 0x8191},
            {0x00A3, 0x8192}, {0x00AC, 0x81CA}, {0x2014, 0x815C}};
        // Only characters still without a code get one here; Double for that code still decodes to
        // another character, so these characters read back changed.
        for (const auto &[ch, code] : JisForms)
            if (Encode[ch] == 0)
                Encode[ch] = code;
    }

    // Windows encodes a character with several codes as the lowest one, except that the
    // NEC-selected IBM extensions (lead bytes 0xED, 0xEE) lose to the IBM extensions (0xFA-0xFC).
    static uint32_t Rank(uint16_t code)
    {
        // For example 0xED40 ranks as 0x1ED40, above 0xFA40, so when both decode to one character
        // the 0xFA code is kept; otherwise the lower code wins.
        const int lead = code >> 8;
        return (lead == 0xED || lead == 0xEE) ? code + 0x10000u : code;
    }

    void BuildDouble()
    {
        // If this throws, Tables' static is left unconstructed and the next call tries to build it
        // again.
        iconv_t cd = iconv_open("UTF-16LE", "CP932");
        if (cd == iconv_t(-1))
            throw EZarnError(QStringLiteral("Shift-JISの変換表を用意できません。"));
        // Closes the converter on every way out, including the exception-free return and any
        // exception thrown inside the loops.
        std::unique_ptr<void, int (*)(iconv_t)> closer(cd, iconv_close);
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!Cp932IsLeadByte(uint8_t(lead)))
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!Cp932IsTrailByte(uint8_t(trail)))
                    continue;
                char in[2] = {char(lead), char(trail)};
                char16_t out[4] = {};
                char *inp = in, *outp = reinterpret_cast<char *>(out);
                size_t inLeft = 2, outLeft = sizeof out;
                const size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
                // Resets the converter's state so that a failed pair cannot affect the next one.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                // Kept only when both bytes were consumed and exactly one UTF-16 unit (two bytes)
                // came out; anything else leaves the code undefined (0), and it then decodes as
                // U+FFFD.
                if (rc == size_t(-1) || inLeft != 0 || outLeft != sizeof out - 2)
                    continue;
                const char16_t ch = out[0];
                // Codes that decode to ASCII or to a surrogate unit also stay undefined, so Encode
                // never maps ASCII to two bytes.
                if (ch < 0x80 || (ch >= 0xD800 && ch <= 0xDFFF))
                    continue;
                const uint16_t code = uint16_t(lead << 8 | trail);
                Double[code] = ch;
                if (Encode[ch] == 0 || (Encode[ch] >= 0x100 && Rank(code) < Rank(Encode[ch])))
                    Encode[ch] = code;
            }
        }
    }
};

const TTables &Tables()
{
    // Built once on the first call; concurrent first calls wait for that single construction.
    static const TTables tables;
    return tables;
}

QString HexCode(char32_t cp)
{
    // At least four upper-case hex digits: 0x301C gives U+301C, 0x1F600 gives U+1F600.
    return QStringLiteral("U+%1").arg(uint(cp), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// Reads BYTES once and produces one character per single byte or per lead-and-trail pair, so the
// result is never longer than BYTES.
QString Cp932Decode(QByteArrayView bytes, qsizetype *invalidAt)
{
    const TTables &t = Tables();
    QString out;
    out.reserve(bytes.size());
    qsizetype firstBad = -1;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const uint8_t b = uint8_t(bytes[i]);
        if (!Cp932IsLeadByte(b)) {
            out += QChar(t.Single[b]);
            ++i;
            continue;
        }
        // Example: for bytes 0x41 0x82, 0x41 is one character; 0x82 is a lead byte with nothing
        // after it, so it gives U+FFFD and INVALIDAT 1.
        if (i + 1 < n && Cp932IsTrailByte(uint8_t(bytes[i + 1]))) {
            const char16_t ch = t.Double[b << 8 | uint8_t(bytes[i + 1])];
            // A well-formed pair that has no character is reported just like a lone lead byte;
            // only the first bad offset is kept.
            if (!ch && firstBad < 0)
                firstBad = i;
            out += QChar(ch ? ch : Replacement);
            i += 2;
        } else {
            // A lead byte without a trail byte; the next byte starts afresh.
            if (firstBad < 0)
                firstBad = i;
            out += QChar(Replacement);
            ++i;
        }
    }
    if (invalidAt)
        *invalidAt = firstBad;
    return out;
}

bool Cp932TryEncode(QStringView text, QByteArray &out, qsizetype *badAt, qsizetype *changedAt)
{
    const TTables &t = Tables();
    // Two bytes per UTF-16 unit is the most any unit needs; the buffer is shrunk to what was
    // written on both return paths.
    out.resize(text.size() * 2);
    char *const begin = out.data();
    char *o = begin;
    qsizetype changed = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        const uint16_t code = t.Encode[ch];
        // NUL's code really is 0 and it is written as one zero byte, so only a non-NUL character
        // with code 0 fails.
        if (code == 0 && ch != 0) {
            out.resize(o - begin); // the encoded part before it
            if (badAt)
                *badAt = i;
            if (changedAt)
                *changedAt = changed;
            return false;
        }
        if (code >= 0x100) {
            // Only double-byte codes are shared by two characters.
            if (changedAt && changed < 0 && t.Double[code] != ch)
                changed = i;
            *o++ = char(code >> 8);
        }
        *o++ = char(code & 0xFF);
    }
    out.resize(o - begin);
    if (badAt)
        *badAt = -1;
    if (changedAt)
        *changedAt = changed;
    return true;
}

QByteArray Cp932Encode(QStringView text)
{
    QByteArray out;
    qsizetype bad = -1;
    // The partial output Cp932TryEncode leaves behind is dropped; only the message for the first
    // bad character is kept.
    if (!Cp932TryEncode(text, out, &bad))
        throw EZarnError(Cp932UnencodableMessage(text, bad));
    return out;
}

// Never stops: each unencodable character is written as "?" and the rest is still encoded, so the
// result is always a whole text. Example: "a😀b" gives the bytes a ? b with FIRSTBAD 1.
QByteArray Cp932EncodeReplacing(QStringView text, qsizetype *firstBad, qsizetype *firstChanged)
{
    const TTables &t = Tables();
    QByteArray out;
    out.reserve(text.size() * 2);
    qsizetype bad = -1;
    qsizetype changed = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        const uint16_t code = t.Encode[ch];
        if (code == 0 && ch != 0) {
            if (bad < 0)
                bad = i;
            // A surrogate pair is one character: one "?".
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            out += '?';
            continue;
        }
        if (code >= 0x100) {
            if (changed < 0 && t.Double[code] != ch)
                changed = i;
            out += char(code >> 8);
        }
        out += char(code & 0xFF);
    }
    if (firstBad)
        *firstBad = bad;
    if (firstChanged)
        *firstChanged = changed;
    return out;
}

QString Cp932ReplacedMessage(const QString &fileName, QStringView text, qsizetype at)
{
    return QStringLiteral("ファイル「%1」: %2「?」に置き換えて保存しました。")
        .arg(fileName, Cp932UnencodableMessage(text, at));
}

// Makes the same code-0 test as the encoders, without building any output.
bool Cp932CanEncode(QStringView text, qsizetype *badAt)
{
    const TTables &t = Tables();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (t.Encode[ch] == 0 && ch != 0) {
            if (badAt)
                *badAt = i;
            return false;
        }
    }
    if (badAt)
        *badAt = -1;
    return true;
}

QString Cp932UnencodableMessage(QStringView text, qsizetype at)
{
    QString shown;
    // AT must be a valid index of TEXT; a whole surrogate pair is shown with its full code point,
    // while a lone surrogate half is named by its code only.
    char32_t cp = text[at].unicode();
    if (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        cp = QChar::surrogateToUcs4(text[at], text[at + 1]);
        shown = text.mid(at, 2).toString();
    } else if (!text[at].isSurrogate()) {
        shown = text[at];
    }
    if (shown.isEmpty())
        return QStringLiteral("%1はShift-JISで表せない文字です。").arg(HexCode(cp));
    return QStringLiteral("「%1」(%2)はShift-JISで表せない文字です。").arg(shown, HexCode(cp));
}

QChar Cp932ReadsBackAs(QChar c)
{
    const TTables &t = Tables();
    const uint16_t code = t.Encode[c.unicode()];
    // Codes below 0x100, including 0 for unencodable characters, give the null QChar, as do codes
    // that decode back to C.
    if (code < 0x100 || t.Double[code] == c.unicode())
        return QChar();
    return QChar(t.Double[code]);
}

QString Cp932AsWritten(QStringView text)
{
    // Replacing-encode then decode, so the result is exactly what a reader of the written bytes
    // gets.
    return Cp932Decode(Cp932EncodeReplacing(text));
}

QString Cp932ChangesText(QStringView text)
{
    const TTables &t = Tables();
    QStringList parts;
    QList<char32_t> seen;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        const uint16_t code = t.Encode[ch];
        // What remains is either unencodable (code 0) or written with a code that decodes to
        // another character.
        if (ch == 0 || (code != 0 && (code < 0x100 || t.Double[code] == ch)))
            continue; // reads back as itself
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t cp = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : char32_t(ch);
        const qsizetype at = i;
        if (pair)
            ++i;
        // Each code point is reported once, at its first place; a surrogate pair is stepped over
        // as one character.
        if (seen.contains(cp))
            continue;
        seen.append(cp);
        const QString shown = text[at].isSurrogate() && !pair ? QString() : text.mid(at, pair ? 2 : 1).toString();
        const QString from = shown.isEmpty() ? HexCode(cp) : QStringLiteral("「%1」(%2)").arg(shown, HexCode(cp));
        // An unencodable character maps to "?", and a shared code to the character that code
        // decodes to.
        const QString to = code == 0 ? QStringLiteral("「?」")
                                     : QStringLiteral("「%1」(%2)").arg(QChar(t.Double[code])).arg(HexCode(t.Double[code]));
        parts << from + QStringLiteral("→") + to;
    }
    return parts.join(QStringLiteral("、"));
}

QString Cp932ChangedMessage(const QString &fileName, QStringView chars)
{
    return QStringLiteral("ファイル「%1」: Shift-JISでは区別できない文字を、同じ文字コードの文字として書き込みました。"
                          "読み込むとこの文字になります: %2")
        .arg(fileName, Cp932ChangesText(chars));
}

// Examples: "A" gives 1, a double-byte code gives 2, NUL gives 1, an unencodable character from
// U+1100 on gives 2, and each half of an unencodable pair such as U+1F600 gives 1.
int Cp932CharBytes(QStringView text, qsizetype at)
{
    const char16_t ch = text[at].unicode();
    const uint16_t code = Tables().Encode[ch];
    if (code != 0 || ch == 0)
        return code >= 0x100 ? 2 : 1;
    if (QChar::isSurrogate(ch))
        return 1;
    return ch >= 0x1100 ? 2 : 1;
}

// Equals the size of the encoded bytes only when every character is encodable; otherwise it is a
// width in columns.
qsizetype Cp932Length(QStringView text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        n += Cp932CharBytes(text, i);
    return n;
}

TCp932IndexMap::TCp932IndexMap(QStringView text)
{
    // One offset per UTF-16 unit plus the total, so FOffsets is never empty and ByteLength works
    // even for empty text.
    FOffsets.reserve(text.size() + 1);
    qsizetype offset = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        FOffsets.append(offset);
        offset += Cp932CharBytes(text, i);
    }
    FOffsets.append(offset);
}

qsizetype TCp932IndexMap::ByteOf(qsizetype index) const
{
    if (index <= 0)
        return 0;
    // An index past the end is clamped to the total length.
    return FOffsets[qMin(index, FOffsets.size() - 1)];
}

qsizetype TCp932IndexMap::CharOf(qsizetype offset) const
{
    if (offset <= 0)
        return 0;
    // The last index whose offset is at or before OFFSET.
    auto it = std::upper_bound(FOffsets.cbegin(), FOffsets.cend(), offset);
    // Widths are 1 or 2, so the offsets rise strictly. Example: for "a" followed by a double-byte
    // character the offsets are 0, 1 and 3; offset 2 finds 3 at position 2 and gives 1, and offset
    // 5 gives 2, the length.
    return (it - FOffsets.cbegin()) - 1;
}

} // namespace zarn
