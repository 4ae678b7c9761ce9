/*
 * Checks the CP932 conversion functions against fixed byte expectations: both directions of
 * conversion, which code Windows picks when a character has several, a sweep of every single- and
 * double-byte code, and how unencodable characters and invalid bytes are reported. Decoding
 * reports the byte offset of the first invalid code through an out parameter, and -1 when there is
 * none. The encoders report UTF-16 indices. Cp932Encode throws EZarnError, while the try and
 * replacing variants return a flag or write '?'. Cp932Length and TCp932IndexMap tie character
 * indices to byte columns, and the whole test runs without a GUI.
 */
#include "platform/text/Cp932.h"
#include "platform/ui/Errors.h"

#include <QtTest>

using namespace zarn;

class TestCp932 : public QObject
{
    Q_OBJECT
private slots:
    // Each row is one exact text and byte pair, so the same data checks encoding, decoding and
    // length; the rows cover symbols, backslash and tilde kept as ASCII, bytes glibc rejects, the
    // user-defined area and an embedded NUL.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("symbols, kanji, kana")
            << QString("～＼－①ⅰ漢字ｶﾅ")
            << QByteArray("\x81\x60\x81\x5F\x81\x7C\x87\x40\xFA\x40\x8A\xBF\x8E\x9A\xB6\xC5");
        QTest::newRow("backslash and tilde are ASCII") << QString("C:\\a~b") << QByteArray("C:\\a~b");
        QTest::newRow("bytes Windows maps and glibc rejects")
            << QString::fromUtf16(u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3") << QByteArray("\x80\xA0\xFD\xFE\xFF");
        QTest::newRow("user-defined area")
            << QString::fromUtf16(u"\uE000\uE757") << QByteArray("\xF0\x40\xF9\xFC");
        QTest::newRow("NUL") << QString(QChar(0)) << QByteArray(1, '\0');
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Cp932Encode(text), bytes);
        // Preset to 99 so the test proves Cp932Decode writes -1 for clean input instead of leaving
        // the value untouched.
        qsizetype invalid = 99;
        QCOMPARE(Cp932Decode(bytes, &invalid), text);
        QCOMPARE(invalid, -1);
        // The byte length must equal the encoded size: the first row's nine characters are seven
        // double-byte and two single-byte ones, 14 + 2 = 16 bytes.
        QCOMPARE(Cp932Length(text), bytes.size());
    }

    // Characters with several codes encode as Windows encodes them.
    void windowsPreferredCodes_data()
    {
        // Only encoding is checked here; that the other codes decode to the same characters is
        // covered by the duplicate count in everyCodeIsConsistent.
        QTest::addColumn<QString>("ch");
        QTest::addColumn<QByteArray>("code");
        QTest::newRow("small roman one: IBM, not NEC-selected")
            << QString::fromUtf16(u"\u2170") << QByteArray("\xFA\x40");
        QTest::newRow("roman one: NEC row 13, not IBM")
            << QString::fromUtf16(u"\u2160") << QByteArray("\x87\x54");
        QTest::newRow("because: JIS, not NEC or IBM")
            << QString::fromUtf16(u"\u2235") << QByteArray("\x81\xE6");
        QTest::newRow("not sign: JIS") << QString::fromUtf16(u"\uFFE2") << QByteArray("\x81\xCA");
        QTest::newRow("kanji: IBM, not NEC-selected")
            << QString::fromUtf16(u"\u7E8A") << QByteArray("\xFA\x5C");
        QTest::newRow("fullwidth quote: IBM") << QString::fromUtf16(u"\uFF02") << QByteArray("\xFA\x57");
        QTest::newRow("approximately equal: JIS") << QString::fromUtf16(u"\u2252") << QByteArray("\x81\xE0");
    }
    void windowsPreferredCodes()
    {
        QFETCH(QString, ch);
        QFETCH(QByteArray, code);
        QCOMPARE(Cp932Encode(ch), code);
    }

    // Every byte and every double-byte code decodes to one character that encodes back to a code
    // of the same character; codes without a character are flagged.
    void everyCodeIsConsistent()
    {
        // defined counts double-byte codes that decode to a character; duplicates counts those
        // whose character encodes back to a different code.
        int defined = 0, duplicates = 0;
        for (int b = 0; b < 256; ++b) {
            const QByteArray one(1, char(b));
            qsizetype invalid = -1;
            const QString s = Cp932Decode(one, &invalid);
            QCOMPARE(s.size(), 1);
            // A lone byte is invalid exactly when it is a lead byte with nothing after it; every
            // other byte is a character of its own and must encode back to itself.
            QCOMPARE(invalid >= 0, Cp932IsLeadByte(uint8_t(b)));
            if (invalid < 0)
                QCOMPARE(Cp932Encode(s), one);
        }
        // Lead bytes 0x81 to 0xFC that Cp932IsLeadByte accepts are paired with trail bytes 0x40 to
        // 0xFC, skipping 0x7F, which gives 188 trails per lead.
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!Cp932IsLeadByte(uint8_t(lead)))
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F)
                    continue;
                QByteArray code(2, '\0');
                code[0] = char(lead);
                code[1] = char(trail);
                qsizetype invalid = -1;
                const QString s = Cp932Decode(code, &invalid);
                QCOMPARE(s.size(), 1);
                if (invalid >= 0) {
                    // An undefined pair still decodes to a single replacement character, so its
                    // trail byte is not read again as a character of its own.
                    QCOMPARE(s, QString::fromUtf16(u"\uFFFD"));
                    continue;
                }
                ++defined;
                const QByteArray back = Cp932Encode(s);
                if (back != code) {
                    ++duplicates;
                    // A duplicate need not round-trip to the same bytes, but it must decode back
                    // to the same character.
                    QCOMPARE(Cp932Decode(back), s);
                }
            }
        }
        // 7,724 codes of JIS X 0208 with the NEC and IBM extensions, and 1,880 user-defined ones.
        QCOMPARE(defined, 7724 + 1880);
        // 398 of the defined codes belong to characters that Encode writes with some other code.
        QCOMPARE(duplicates, 398);
    }

    // The JIS forms that UTF-8 text and Linux input methods give are written with the codes
    // Windows gives them, and read back as the Windows forms.
    // Printable ASCII is its own CP932 form (writers pass such bytes through unconverted).
    void printableAsciiKeepsItsBytes()
    {
        // Covers 0x21 to 0x7E, which includes backslash and tilde, as the roundTrip row also
        // requires.
        for (char c = 0x21; c < 0x7F; ++c)
            QCOMPARE(Cp932Encode(QString(QLatin1Char(c))), QByteArray(1, c));
    }

    void jisFormsGetWindowsCodes()
    {
        const QString jis = QString::fromUtf16(u"\u301C\u2016\u2212\u00A2\u00A3\u00AC\u2014");
        // The seven JIS forms encode to the same bytes as their Windows counterparts, so reading
        // them back yields the Windows forms; for example, U+301C comes back as U+FF5E.
        QCOMPARE(Cp932Encode(jis), QByteArray("\x81\x60\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA\x81\x5C"));
        QCOMPARE(Cp932Decode(Cp932Encode(jis)),
                 QString::fromUtf16(u"\uFF5E\u2225\uFF0D\uFFE0\uFFE1\uFFE2\u2015"));
        qsizetype bad = 0;
        // EncodeReplacing writes one '?' for each unencodable character, the astral one included,
        // and reports the UTF-16 index of the first, here 1.
        QCOMPARE(Cp932EncodeReplacing(QString::fromUtf16(u"a\U0001F600b\u0E01"), &bad), QByteArray("a?b?"));
        QCOMPARE(bad, 1);
    }

    // Exactly the JIS forms read back as other characters, and the encoders say where the first
    // of them stands; every other encodable character reads back as itself.
    void onlyJisFormsReadBackAsOthers()
    {
        const QString jis = QString::fromUtf16(u"\u301C\u2016\u2212\u00A2\u00A3\u00AC\u2014");
        const QString windows = QString::fromUtf16(u"\uFF5E\u2225\uFF0D\uFFE0\uFFE1\uFFE2\u2015");
        QString changed;
        // Sweeps every BMP code unit except surrogates. Cp932ReadsBackAs gives a null QChar for
        // characters that read back unchanged, and those among them that are encodable must
        // round-trip.
        for (char32_t c = 1; c < 0x10000; ++c) {
            const QChar ch{char16_t(c)};
            if (ch.isSurrogate())
                continue;
            const QChar back = Cp932ReadsBackAs(ch);
            if (back.isNull()) {
                if (Cp932CanEncode(QStringView(&ch, 1)))
                    QCOMPARE(Cp932Decode(Cp932Encode(QStringView(&ch, 1))), QString(ch));
                continue;
            }
            changed += ch;
            // The changed character must map to the Windows form at the same position in the
            // paired strings.
            QCOMPARE(QString(back), QString(windows[jis.indexOf(ch)]));
        }
        QCOMPARE(changed.size(), jis.size());
        // AsWritten shows what a write followed by a read produces: JIS forms become Windows
        // forms, and an unencodable character, a surrogate pair counting as one, becomes '?'.
        QCOMPARE(Cp932AsWritten(QString::fromUtf16(u"a\u301Cb\U0001F600")), QString::fromUtf16(u"a\uFF5Eb?"));
        QByteArray out;
        qsizetype bad = 0, at = 0;
        // This returns true because everything is encodable. at still gives 2, the index of
        // U+2212, the first JIS form; U+FF5E at index 0 is already a Windows form.
        QVERIFY(Cp932TryEncode(QString::fromUtf16(u"\uFF5Ex\u2212"), out, &bad, &at));
        QCOMPARE(at, 2);
        // The call fails on the emoji at UTF-16 index 2, and at still reports the JIS form at 0,
        // so both positions come from one call.
        QVERIFY(!Cp932TryEncode(QString::fromUtf16(u"\u00ACx\U0001F600"), out, &bad, &at));
        QCOMPARE(bad, 2);
        QCOMPARE(at, 0);
        // The emoji takes two UTF-16 units, so U+2014 after it stands at index 2.
        Cp932EncodeReplacing(QString::fromUtf16(u"\U0001F600\u2014"), &bad, &at);
        QCOMPARE(bad, 0);
        QCOMPARE(at, 2);
        // Each distinct change is listed once, in order of first appearance, so the repeated
        // U+301C shows once; the plain x adds nothing.
        QCOMPARE(Cp932ChangesText(QString::fromUtf16(u"\u301C\u301C\U0001F600x")),
                 QString::fromUtf16(u"「\u301C」(U+301C)→「\uFF5E」(U+FF5E)、「\U0001F600」(U+1F600)→「?」"));
        // Text that needs no change, here a fullwidth tilde, spaces, ASCII and kanji, gives an
        // empty string.
        QCOMPARE(Cp932ChangesText(QStringLiteral("～ abc 日本")), QString());
    }

    void unencodableIsReported_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("code");
        // Each row gives the UTF-16 index of the first unencodable character and the code point
        // the error message must name; a lone surrogate is reported by its own value.
        QTest::newRow("thai letter") << QString::fromUtf16(u"ab\u0E01c") << 2 << "U+0E01";
        QTest::newRow("yen sign") << QString::fromUtf16(u"\u00A5100") << 0 << "U+00A5";
        QTest::newRow("astral character") << QString::fromUtf8("x\xF0\x9F\x98\x80") << 1 << "U+1F600";
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << 0 << "U+D800";
    }
    void unencodableIsReported()
    {
        QFETCH(QString, text);
        QFETCH(int, at);
        QFETCH(QString, code);
        QByteArray out;
        qsizetype bad = -1;
        QVERIFY(!Cp932TryEncode(text, out, &bad));
        QCOMPARE(bad, at);
        // On failure, out already holds the encoding of everything before the bad character.
        QCOMPARE(out, Cp932Encode(text.left(at)));
        bad = -1;
        QVERIFY(!Cp932CanEncode(text, &bad));
        QCOMPARE(bad, at);
        // Plain Cp932Encode throws instead of substituting; the message must carry the code point
        // and the phrase saying Shift-JIS can't represent the character.
        try {
            Cp932Encode(text);
            QFAIL("no error");
        } catch (const EZarnError &e) {
            QVERIFY2(e.Message().contains(code) && e.Message().contains("Shift-JISで表せない文字"),
                     qPrintable(e.Message()));
        }
    }

    void invalidBytesAreFlagged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("at");
        // at is a byte offset into the input: in the last row the bad pair starts at byte 2
        // although it is only the second character, because あ takes two bytes.
        QTest::newRow("lead byte at the end") << QByteArray("ab\x81") << QString::fromUtf16(u"ab\uFFFD") << 2;
        // A lead byte followed by a byte that can't complete it is flagged alone, so the newline
        // after it survives.
        QTest::newRow("lead byte before a control byte keeps it")
            << QByteArray("a\x81\n") << QString::fromUtf16(u"a\uFFFD\n") << 1;
        QTest::newRow("undefined double-byte code is one character")
            << QByteArray("\x85\x40z") << QString::fromUtf16(u"\uFFFDz") << 0;
        QTest::newRow("first of several")
            << QByteArray("\x82\xA0\xEF\x40\x81") << QString::fromUtf16(u"あ\uFFFD\uFFFD") << 2;
    }
    void invalidBytesAreFlagged()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(int, at);
        qsizetype invalid = -1;
        QCOMPARE(Cp932Decode(bytes, &invalid), text);
        QCOMPARE(invalid, at);
    }

    void lengthAndIndexMaps()
    {
        // For aあｶ漢b the widths are 1, 2, 1, 2 and 1 bytes, 7 in all. ByteOf maps each character
        // index, and the end index 5, to its first byte. CharOf maps each byte to the character it
        // lies in, so the second byte of あ gives 1, the end byte 7 gives 5, and byte 8, past the
        // end, also gives 5.
        const QString text = QString::fromUtf16(u"aあｶ漢b");
        QCOMPARE(Cp932Length(text), 7);
        TCp932IndexMap map(text);
        QCOMPARE(map.ByteLength(), 7);
        const QList<qsizetype> byteOf{0, 1, 3, 4, 6, 7};
        for (int i = 0; i <= text.size(); ++i)
            QCOMPARE(map.ByteOf(i), byteOf[i]);
        const QList<qsizetype> charOf{0, 1, 1, 2, 3, 3, 4, 5, 5};
        for (int b = 0; b < charOf.size(); ++b)
            QCOMPARE(map.CharOf(b), charOf[b]);
        // Characters without a code count by their width, so byte counts stay columns.
        QCOMPARE(Cp932Length(u"\u301C\u00E9"), 3);
        QCOMPARE(Cp932Length(QString::fromUtf8("\xF0\x9F\x98\x80")), 2);
    }
};

QTEST_GUILESS_MAIN(TestCp932)
#include "tst_Cp932.moc"
