/*
 * Exercises TIniFile and the comma-text helpers with Qt Test. Each case writes a small file into a
 * temporary folder owned by the test object, then checks what is read back or the exact bytes left
 * on disk. Data-driven slots pair a _data table with a runner that writes the row's bytes to one
 * fixed name and opens a fresh TIniFile on it, so each row reads only its own content. Expected
 * file contents are built with Sjis and compared byte for byte through Get. Many checks reopen the
 * file with a new object, so they test what a later reader sees rather than what the writer holds
 * in memory.
 */
#include "platform/ini/IniFile.h"
#include "platform/ui/Errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace zarn;

namespace
{

// Walks the UTF-16 units of the UTF-8 input. The five listed code points get the two-byte sequence
// given in their case, and every other unit is appended as its low byte. Input is therefore
// expected to hold only ASCII and these five characters.
QByteArray Sjis(const char *utf8)
{
    // The few Japanese texts of these tests, in CP932.
    const QString s = QString::fromUtf8(utf8);
    QByteArray out;
    for (QChar c : s) {
        switch (c.unicode()) {
        case 0x65E5:
            out += "\x93\xFA";
            break; // 日
        case 0x672C:
            out += "\x96\x7B";
            break; // 本
        case 0x30BC:
            out += "\x83\x5B";
            break; // ゼ
        case 0x30BE:
            out += "\x83\x5D";
            break; // ゾ
        case 0x3042:
            out += "\x82\xA0";
            break; // あ
        default:
            // For ASCII the low byte is the character itself, so '[' (U+005B) stays the byte 0x5B.
            out += char(c.unicode());
        }
    }
    return out;
}

// Truncates PATH and writes exactly BYTES. A failed open is recorded by QVERIFY, which returns
// from this helper, and the calling test goes on.
void Put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray Get(const QString &path)
{
    QFile f(path);
    // Gives a marker instead of empty bytes for a file that cannot be opened, so an absent file
    // never equals an expected empty content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    // Every file lives in the one temporary folder that lasts as long as the test object, so a
    // file from an earlier slot or row stays there unless the slot removes it.
    QString Path(const char *name) const { return FDir.filePath(QString::fromLatin1(name)); }

private slots:
    // Each row gives the raw file bytes, the names to look up and the text ReadString must return.
    void readString_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // Rows expecting d are lookups that must find nothing, so ReadString returns the default
        // that readString passes.
        const QString d = "<def>";
        QTest::newRow("case-insensitive names") << QByteArray("[system]\r\nodbc=abc\r\n") << "SYSTEM"
                                                << "ODBC"
                                                << "abc";
        QTest::newRow("blanks around name and value") << QByteArray("  [ A ]\r\n  K  =  a b  \r\n") << "a"
                                                      << "k"
                                                      << "a b";
        QTest::newRow("double quotes removed") << QByteArray("[A]\nK=\"  x  \"\n") << "A"
                                               << "K"
                                               << "  x  ";
        QTest::newRow("single quotes removed") << QByteArray("[A]\nK= 'y' \n") << "A"
                                               << "K"
                                               << "y";
        // Only the outermost pair goes: ""x"" reads as "x".
        QTest::newRow("only one pair removed") << QByteArray("[A]\nK=\"\"x\"\"\n") << "A"
                                               << "K"
                                               << "\"x\"";
        // Quotes are removed only when the first and last characters are the same quote; a double
        // quote with a single quote is kept as typed.
        QTest::newRow("unmatched quotes kept") << QByteArray("[A]\nK=\"a'\n") << "A"
                                               << "K"
                                               << "\"a'";
        QTest::newRow("lone quote kept") << QByteArray("[A]\nK=\"\n") << "A"
                                         << "K"
                                         << "\"";
        QTest::newRow("empty quotes") << QByteArray("[A]\nK=\"\"\n") << "A"
                                      << "K"
                                      << "";
        // A lone CR also ends a line, and only the first = divides key from value.
        QTest::newRow("value keeps further =") << QByteArray("[A]\rK=a=b\r") << "A"
                                               << "K"
                                               << "a=b";
        QTest::newRow("absent key") << QByteArray("[A]\r\nX=1\r\n") << "A"
                                    << "K" << d;
        QTest::newRow("absent section") << QByteArray("[B]\r\nK=1\r\n") << "A"
                                        << "K" << d;
        QTest::newRow("key of another section") << QByteArray("[A]\r\n[B]\r\nK=1\r\n") << "A"
                                                << "K" << d;
        // Keys before the first header belong to no section and are never found.
        QTest::newRow("key before any section") << QByteArray("K=1\r\n[A]\r\n") << "A"
                                                << "K" << d;
        QTest::newRow("comment line") << QByteArray("[A]\r\n;K=1\r\n") << "A"
                                      << "K" << d;
        QTest::newRow("first key wins") << QByteArray("[A]\r\nK=1\r\nk=2\r\n") << "A"
                                        << "K"
                                        << "1";
        // A second header that differs from [A] only in letter case does not continue section A.
        // The lookup stops in the first [A], which has no K, so K=2 under [a] is not seen.
        QTest::newRow("first section wins") << QByteArray("[A]\r\nX=1\r\n[a]\r\nK=2\r\n") << "A"
                                            << "K" << d;
        QTest::newRow("CP932 value") << Sjis("[A]\r\nK=日本\r\n") << "A"
                                     << "K"
                                     << "日本";
        // Each of these characters has a trail byte equal to a bracket byte in Sjis, so the name
        // must be scanned per character, not per byte, to be found.
        QTest::newRow("bracket byte inside DBCS name") << Sjis("[ゼゾ]\r\nK=1\r\n") << "ゼゾ"
                                                       << "K"
                                                       << "1";
        // Without its "]" the line still starts a section, as Windows reads it.
        QTest::newRow("section without ] ends the one before") << Sjis("[A]\r\n[ゾ\r\nK=1\r\n") << "A"
                                                               << "K" << d;
        // The trailing blank is trimmed from the name, so this section is found as ゾ and its K is
        // read.
        QTest::newRow("section without ] is named by the line") << Sjis("[A]\r\n[ゾ \r\nK=1\r\n") << "ゾ"
                                                                << "K"
                                                                << "1";
        // Values are cut at 2047 bytes: 2047 'a' followed by bc gives back only the 2047 'a'.
        QTest::newRow("2047 bytes") << "[A]\r\nK=" + QByteArray(2047, 'a') + "bc\r\n"
                                    << "A"
                                    << "K" << QString(2047, u'a');
        // 2046 single bytes leave room for one more byte, not the two of あ, so the whole character
        // is dropped rather than half of it.
        QTest::newRow("cut before a double-byte char")
            << "[A]\r\nK=" + QByteArray(2046, 'a') + Sjis("あ") << "A"
            << "K" << QString(2046, u'a');
    }

    void readString()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        Put(Path("read.ini"), file);
        TIniFile ini(Path("read.ini"));
        // The default here is the same text as d in the table.
        QCOMPARE(ini.ReadString(section, key, "<def>"), expected);
    }

    void readIntegerAndBool_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("expected"); // with default 77
        // These two columns hold ReadBool's results for a default of true and a default of false.
        // They differ only in rows where ReadInteger returns its default 77, so ReadBool falls
        // back to its default in exactly those cases, and otherwise returns whether the integer is
        // nonzero.
        QTest::addColumn<bool>("boolDefTrue");
        QTest::addColumn<bool>("boolDefFalse");
        QTest::newRow("decimal") << "12" << 12 << true << true;
        QTest::newRow("negative") << "-5" << -5 << true << true;
        QTest::newRow("plus sign") << "+7" << 7 << true << true;
        QTest::newRow("zero") << "0" << 0 << false << false;
        QTest::newRow("blanks") << "  42 " << 42 << true << true;
        QTest::newRow("hex") << "0x1F" << 31 << true << true;
        QTest::newRow("hex upper X") << "0XfF" << 255 << true << true;
        QTest::newRow("hex zero") << "0x0" << 0 << false << false;
        // Hex is taken as 32 bits and wraps, 0xFFFFFFFF giving -1. A decimal beyond int range, as
        // in the row below the hex rows, falls back to the default.
        QTest::newRow("hex wraps") << "0xFFFFFFFF" << -1 << true << true;
        QTest::newRow("0x alone") << "0x" << 77 << true << false;
        QTest::newRow("bad hex") << "0x1G" << 77 << true << false;
        QTest::newRow("fraction") << "1.5" << 77 << true << false;
        QTest::newRow("text") << "abc" << 77 << true << false;
        QTest::newRow("empty") << "" << 77 << true << false;
        QTest::newRow("too large") << "99999999999" << 77 << true << false;
        // Quotes are stripped before the number is parsed, as for strings.
        QTest::newRow("quoted") << "\"5\"" << 5 << true << true;
    }

    void readIntegerAndBool()
    {
        QFETCH(QString, value);
        QFETCH(int, expected);
        QFETCH(bool, boolDefTrue);
        QFETCH(bool, boolDefFalse);
        // Every value in the table is ASCII, so toLatin1 gives the same bytes the line needs.
        Put(Path("int.ini"), "[A]\r\nK=" + value.toLatin1() + "\r\n");
        TIniFile ini(Path("int.ini"));
        QCOMPARE(ini.ReadInteger("A", "K", 77), expected);
        QCOMPARE(ini.ReadBool("A", "K", true), boolDefTrue);
        QCOMPARE(ini.ReadBool("A", "K", false), boolDefFalse);
        QCOMPARE(ini.ReadInteger("A", "MISSING", -3), -3);
    }

    // A path that does not exist is not an error: every read gives its default and no section
    // exists.
    void missingFileReadsDefaults()
    {
        TIniFile ini(Path("none.ini"));
        QCOMPARE(ini.ReadString("A", "K", "d"), QString("d"));
        QCOMPARE(ini.ReadInteger("A", "K", 300), 300);
        QVERIFY(!ini.SectionExists("A"));
    }

    // Shows where each kind of write lands. A changed key is rewritten in place, keeping the
    // file's spelling of section and key but dropping the blanks around =. A new key goes after
    // the last non-blank line of its section, and a new section goes at the end after one blank
    // line. Comments and unknown keys stay, and every line break, including the LF-only ones of
    // [EDITOR], comes back as CR LF.
    void writeKeepsLayout()
    {
        const QString p = Path("write.ini");
        Put(p, "; settings\r\n"
               "[System]\r\n"
               "Odbc = old\r\n"
               "UNKNOWN=keep me\r\n"
               "\r\n"
               "[EDITOR]\n"
               "; a comment\n"
               "TAB_INDENT=3\n");
        TIniFile ini(p);
        ini.WriteString("SYSTEM", "ODBC", "new");       // in place, the file's spelling kept
        ini.WriteInteger("SYSTEM", "DB_TIMEOUT", -1);   // after the last non-blank line
        ini.WriteBool("editor", "ROW_NUM", true);       // at the end of the last section
        // The value is written in CP932, as the expected Sjis bytes below show.
        ini.WriteString("EXCEL", "SHEET_NAME", "日本"); // new section at the end
        ini.WriteInteger("EXCEL", "SHEET_MODE", 2);
        QCOMPARE(Get(p), Sjis("; settings\r\n"
                              "[System]\r\n"
                              "Odbc=new\r\n"
                              "UNKNOWN=keep me\r\n"
                              "DB_TIMEOUT=-1\r\n"
                              "\r\n"
                              "[EDITOR]\r\n"
                              "; a comment\r\n"
                              "TAB_INDENT=3\r\n"
                              "ROW_NUM=1\r\n"
                              "\r\n"
                              "[EXCEL]\r\n"
                              "SHEET_NAME=日本\r\n"
                              "SHEET_MODE=2\r\n"));
        // A fresh object finds the new section and key through differently cased names.
        TIniFile again(p);
        QCOMPARE(again.ReadString("excel", "sheet_name", ""), QString("日本"));
        QCOMPARE(again.ReadInteger("SYSTEM", "DB_TIMEOUT", 0), -1);
    }

    // Two objects are opened on a file that does not yet exist, and the blank line between the
    // sections comes from the section-at-end rule.
    void writersOnOneFile()
    {
        const QString p = Path("two.ini");
        TIniFile first(p), second(p);
        first.WriteInteger("FORM2", "WIDTH", 228);
        second.WriteInteger("SYSTEM", "VERSION", 93); // does not drop what FIRST wrote
        QCOMPARE(Get(p), QByteArray("[FORM2]\r\nWIDTH=228\r\n\r\n[SYSTEM]\r\nVERSION=93\r\n"));
    }

    // Each CR LF, lone LF or lone CR in a value becomes one blank on write. The value therefore
    // stays on its own line, and the text after a break stays part of K instead of becoming a key.
    // An empty value is written as "L=" and read back as empty, not as the default.
    void newFileAndLineBreaksInValues()
    {
        const QString p = Path("new.ini");
        TIniFile ini(p);
        ini.WriteString("A", "K", "x\r\ny\nz\rINJECTED=1");
        ini.WriteString("A", "L", "");
        QCOMPARE(Get(p), QByteArray("[A]\r\nK=x y z INJECTED=1\r\nL=\r\n"));
        TIniFile again(p);
        QVERIFY(!again.ValueExists("A", "INJECTED"));
        QCOMPARE(again.ReadString("A", "K", ""), QString("x y z INJECTED=1"));
        QCOMPARE(again.ReadString("A", "L", "d"), QString(""));
        // A character Shift-JIS cannot hold is written as "?" and named; the JIS forms get the
        // Windows codes.
        QVERIFY(again.ReplacedMessage().isEmpty());
        // U+1F600 is a surrogate pair and becomes a single ?. U+301C gets a two-byte code, and
        // U+0E01 also becomes ?.
        again.WriteString("A", "K", QString::fromUtf8("x\U0001F600\u301C"));
        again.WriteString("A", "L", QString::fromUtf8("\u0E01"));
        QCOMPARE(Get(p), QByteArray("[A]\r\nK=x?\x81\x60\r\nL=?\r\n"));
        // The message is printed when the check fails.
        QVERIFY2(again.ReplacedMessage().contains("U+1F600"), qPrintable(again.ReplacedMessage()));
    }

    // A value written is read back as it was, however it starts and ends and however long it is.
    void valuesRoundTrip_data()
    {
        // Each value starts or ends with something that trimming or quote removal would change,
        // and one is far longer than the 2047-byte cut.
        QTest::addColumn<QString>("value");
        QTest::newRow("quoted at both ends") << "\"ORDER BY\"";
        QTest::newRow("quoted items") << "\"A B\",X,\"Y Z\"";
        QTest::newRow("single quotes") << "'x'";
        QTest::newRow("blanks at the ends") << "  a b ";
        QTest::newRow("tab at the start") << "\tx";
        QTest::newRow("one quote") << "\"";
        QTest::newRow("long") << QString(5000, u'あ');
    }
    void valuesRoundTrip()
    {
        QFETCH(QString, value);
        const QString p = Path("round.ini");
        // Starts every row from a new file, since the shared folder still holds the previous row's
        // file.
        QFile::remove(p);
        TIniFile(p).WriteString("A", "K", value);
        // ReadText must return any written value unchanged. ReadString is compared only for short
        // values, because 5000 あ are 10000 bytes in CP932, well past ReadString's 2047-byte cut.
        QCOMPARE(TIniFile(p).ReadText("A", "K", "<def>"), value);
        if (value.size() < 100)
            QCOMPARE(TIniFile(p).ReadString("A", "K", "<def>"), value);
    }

    // A list's comma text written as a value gives the list back.
    void keywordListsRoundTrip()
    {
        // 300 items of about ten characters each make a comma text of more than 3000 bytes, so
        // only ReadText can bring it back whole.
        QStringList many;
        for (int i = 0; i < 300; ++i)
            many << QStringLiteral("KEYWORD_%1").arg(i);
        // The lists cover empty items, a single empty item, quotes and blanks at item ends, all of
        // which the comma text must preserve.
        const QList<QStringList> lists{{"ORDER BY"}, {"A B", "X", "Y Z"}, {"a", ""}, {"", "b"}, {""},
                                       {"'q'"},      {" lead", "trail "}, many};
        const QString p = Path("words.ini");
        for (const QStringList &list : lists) {
            // Every list overwrites the same key, and a fresh object reads it back, so nothing
            // carries over from the writer's memory.
            TIniFile(p).WriteString("EDITOR", "KEY_WORD_LIST", ToCommaText(list));
            QCOMPARE(FromCommaText(TIniFile(p).ReadText("EDITOR", "KEY_WORD_LIST", QString())), list);
        }
    }

    // Three ways a write cannot reach its path. Each must throw EZarnError naming the path.
    void writeErrorKeepsFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("read-only file") << "readonly";
        QTest::newRow("path is a folder") << "folder";
        QTest::newRow("missing folder") << "nofolder";
    }

    void writeErrorKeepsFile()
    {
        QFETCH(QString, kind);
        QString p = Path("ro.ini");
        // Starts each row without the file, whatever an earlier row left there.
        QFile::remove(p);
        const QByteArray before = "[A]\r\nK=1\r\n";
        if (kind == "readonly") {
            Put(p, before);
            QFile::setPermissions(p,
                                  QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        } else if (kind == "folder") {
            p = Path("dir.ini");
            // A folder sits at the path the object tries to write as a file.
            QDir().mkpath(p);
        } else {
            // Two folders on this path do not exist.
            p = Path("no/such/x.ini");
        }
        TIniFile ini(p);
        try {
            ini.WriteInteger("A", "K", 2);
            QFAIL("no error raised");
        } catch (const EZarnError &e) {
            QCOMPARE(e.Message(), p + " に書き込めません");
        }
        // Only the read-only case had content to keep. The file's bytes must be unchanged, and the
        // object must not hold the rejected value.
        if (kind == "readonly") {
            QCOMPARE(Get(p), before);
            QCOMPARE(ini.ReadInteger("A", "K", 0), 1); // the object still matches the file
            QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }

    // A file that starts with the UTF-8 byte order mark: its first section is read, its text is
    // UTF-8, and writes keep the mark and the one section.
    void byteOrderMarkKept()
    {
        const QString p = Path("bom.ini");
        // The Japanese text of this literal is in the source's UTF-8, so after the mark the file
        // is UTF-8 throughout.
        Put(p, "\xEF\xBB\xBF[SYSTEM]\r\nODBC=開発DB\r\nVERSION=93\r\n\r\n[EXCEL]\r\nSHEET_NAME=売上\r\n");
        TIniFile ini(p);
        QCOMPARE(ini.ReadString("SYSTEM", "ODBC", "-"), QStringLiteral("開発DB"));
        QCOMPARE(ini.ReadInteger("SYSTEM", "VERSION", 0), 93);
        QCOMPARE(ini.ReadString("EXCEL", "SHEET_NAME", "-"), QStringLiteral("売上"));
        ini.WriteString("SYSTEM", "ODBC", "本番DB");
        ini.WriteInteger("SYSTEM", "DB_TIMEOUT", 60);
        // Nothing is replaced because UTF-8 can hold this character, so ReplacedMessage stays
        // empty.
        ini.WriteString("MENU", "NOTE", "～");
        QCOMPARE(Get(p), QByteArray("\xEF\xBB\xBF[SYSTEM]\r\nODBC=本番DB\r\nVERSION=93\r\nDB_TIMEOUT=60\r\n\r\n"
                                    "[EXCEL]\r\nSHEET_NAME=売上\r\n\r\n[MENU]\r\nNOTE=～\r\n"));
        QCOMPARE(ini.ReplacedMessage(), QString());
        // A value cut at 2047 bytes is never cut inside a character.
        ini.WriteString("EXCEL", "LONG", QString(1000, QChar(0x3042)));
        const QString cut = TIniFile(p).ReadString("EXCEL", "LONG", QString());
        QCOMPARE(cut, QString(682, QChar(0x3042)));
        // Without the mark the file stays CP932.
        const QString q = Path("nobom.ini");
        Put(q, Sjis("[A]\r\nK=日本\r\n"));
        TIniFile plain(q);
        // あ is written in CP932 like the rest of this file.
        plain.WriteString("A", "L", "あ");
        QCOMPARE(Get(q), Sjis("[A]\r\nK=日本\r\nL=あ\r\n"));
    }

    // Writes between BeginUpdate and EndUpdate reach the file together, in one rewrite; a failed
    // rewrite leaves the file and the object as they were.
    void batchedWritesGoOnce()
    {
        const QString p = Path("batch.ini");
        const QByteArray before = "[A]\r\nK=1\r\n";
        Put(p, before);
        TIniFile ini(p);
        // Updates nest: only the outer EndUpdate writes the file, and reads in between already see
        // the pending values.
        ini.BeginUpdate();
        ini.WriteInteger("A", "K", 2);
        ini.WriteInteger("B", "X", 3);
        ini.BeginUpdate();
        ini.WriteInteger("A", "M", 4);
        ini.EndUpdate();
        QCOMPARE(Get(p), before); // nothing yet
        QCOMPARE(ini.ReadInteger("A", "K", 0), 2);
        ini.EndUpdate();
        QCOMPARE(Get(p), QByteArray("[A]\r\nK=2\r\nM=4\r\n\r\n[B]\r\nX=3\r\n"));

        // From here the file is read-only, so the single rewrite at the outer EndUpdate fails.
        QVERIFY(QFile::setPermissions(p, QFileDevice::ReadOwner));
        ini.BeginUpdate();
        ini.WriteInteger("A", "K", 5);
        ini.WriteInteger("C", "Y", 6);
        try {
            ini.EndUpdate();
            QFAIL("no error raised");
        } catch (const EZarnError &e) {
            QCOMPARE(e.Message(), p + " に書き込めません");
        }
        // The failed batch is also undone in memory: K is back to 2, and section C, made only in
        // that batch, is gone.
        QCOMPARE(ini.ReadInteger("A", "K", 0), 2);
        QVERIFY(!ini.SectionExists("C"));
        // Write access is given back only so Get can show the bytes are the ones of the last
        // successful rewrite.
        QVERIFY(QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(Get(p), QByteArray("[A]\r\nK=2\r\nM=4\r\n\r\n[B]\r\nX=3\r\n"));
    }

    // Pairs that must convert both ways. An item is quoted when it is empty or holds a blank,
    // quote, comma or tab, and quotes inside it are doubled. An empty list gives empty text, while
    // a list of one empty item gives a pair of quotes.
    void commaText_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty list") << QStringList() << "";
        QTest::newRow("one empty item") << QStringList{""} << "\"\"";
        QTest::newRow("plain") << QStringList{"SELECT", "FROM"} << "SELECT,FROM";
        QTest::newRow("blank quoted") << QStringList{"ORDER BY", "X"} << "\"ORDER BY\",X";
        QTest::newRow("quote doubled") << QStringList{"say \"hi\""} << "\"say \"\"hi\"\"\"";
        QTest::newRow("comma quoted") << QStringList{"a,b", "c"} << "\"a,b\",c";
        QTest::newRow("tab quoted") << QStringList{"a\tb"} << "\"a\tb\"";
        QTest::newRow("empty middle item") << QStringList{"a", "", "b"} << "a,\"\",b";
        QTest::newRow("empty last item") << QStringList{"a", ""} << "a,\"\"";
        QTest::newRow("Japanese unquoted") << QStringList{"日本", "表"} << "日本,表";
    }

    void commaText()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, text);
        QCOMPARE(ToCommaText(items), text);
        QCOMPARE(FromCommaText(text), items);
    }

    // Text FromCommaText must accept beyond the round-trip forms. Outside quotes, blanks and
    // control characters also separate items, and text right after a closing quote starts a new
    // item. A trailing comma adds no empty item, and an unterminated quote runs to the end.
    void commaTextReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("blanks separate") << "a b  c" << QStringList{"a", "b", "c"};
        QTest::newRow("blanks around commas") << "  a , b " << QStringList{"a", "b"};
        QTest::newRow("control chars separate") << "\ta\r\nb" << QStringList{"a", "b"};
        QTest::newRow("text after closing quote") << "\"x\"y" << QStringList{"x", "y"};
        QTest::newRow("trailing comma") << "a," << QStringList{"a"};
        QTest::newRow("unterminated quote") << "\"abc" << QStringList{"abc"};
    }

    void commaTextReading()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(FromCommaText(text), items);
    }
};

int main(int argc, char **argv)
{
    // The application object exists before qExec runs the slots.
    QCoreApplication app(argc, argv);
    TestIniFile t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_IniFile.moc"
