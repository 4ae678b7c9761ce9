/*
 * Tests the line-file helpers: splitting text into lines, reading and writing CP932 line files,
 * telling the encoding of SQL files, and saving whole files through a temporary beside the target
 * named with SaveTemporaryInfix. The same executable also serves as a child process. When ChildEnv
 * is set, main runs RunChild instead of the tests, so a test can break a save half-way with a
 * file-size limit and then inspect what is left on disk. Lock checks use flock on a new
 * descriptor, and the full-disk test mounts a small file system, skipping when that is not
 * permitted.
 */
#include "platform/text/LineFile.h"
#include "platform/ui/Errors.h"

#include <QtTest>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <csignal>
#include <sys/resource.h>

using namespace zarn;

namespace
{

// Carry the child's mode and target path from a test to the re-run executable.
const char ChildEnv[] = "ZARN_LINEFILE_CHILD";
const char TargetEnv[] = "ZARN_LINEFILE_TARGET";

QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteBytes(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Whether another open file description holds a lock on PATH (tried from a new one).
bool LockedElsewhere(const QString &path)
{
    // A new open makes a new open file description, and flock locks belong to descriptions.
    // EWOULDBLOCK therefore means some other description, in this process or another, holds a
    // lock.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Any other failure of flock, like a failed open above, counts as not locked.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

// A save stopped in the middle of its write: tells the parent ("P" on standard output) and waits
// to be killed.
void StopInWrite(int)
{
    const char c = 'P';
    // Only the byte matters to the parent, so the result is ignored.
    [[maybe_unused]] const ssize_t n = ::write(1, &c, 1);
    for (;;)
        ::pause();
}

// The program's temporaries of NAME in FOLDER.
QStringList Temporaries(const QString &folder, const QString &name)
{
    // QDir::Hidden also lists names that begin with a dot.
    return QDir(folder).entryList({name + SaveTemporaryInfix + "*"}, QDir::Files | QDir::Hidden);
}

// Child process: writes 1 MB of lines with a 64 KB limit on file size, so the write breaks off
// half-way. "fail" ignores the signal (the write reports an error), "kill" dies of it, "stop"
// stops there until it is killed.
int RunChild(const QByteArray &mode)
{
    // No core file is left when the kill mode dies of the signal.
    rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
    // Each line is 20 bytes of CP932 text, 36 ASCII bytes and CR LF, 58 bytes in all. 16384 lines
    // make 950272 bytes, far past the 65536-byte limit set here.
    rlimit size{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &size);
    // With the signal ignored, the write that crosses the limit fails with an error instead of
    // ending the process.
    if (mode == "fail")
        signal(SIGXFSZ, SIG_IGN);
    if (mode == "stop")
        signal(SIGXFSZ, StopInWrite);
    QStringList lines(16 * 1024, QStringLiteral("新しい内容の行です。ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
    try {
        WriteLines(qEnvironmentVariable(TargetEnv), lines);
    } catch (const EZarnError &e) {
        fprintf(stderr, "%s\n", e.what());
        // Exit code 3 tells the parent that the save reported its failure as an EZarnError.
        return 3;
    }
    return 0;
}

} // namespace

class TestLineFile : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;

    QString Path(const QString &name) const { return FDir.filePath(name); }

private slots:
    // A CR LF pair is one break, and a lone CR or LF is one break too. A break at the very end
    // adds no line, so LF followed by CR counts as two breaks.
    void splitLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("no final break") << "a" << QStringList{"a"};
        QTest::newRow("final break adds no line") << "a\r\n" << QStringList{"a"};
        QTest::newRow("empty last line") << "a\r\n\r\n" << QStringList{"a", ""};
        QTest::newRow("one empty line") << "\r\n" << QStringList{""};
        QTest::newRow("mixed breaks") << "a\rb\nc\r\nd" << QStringList{"a", "b", "c", "d"};
        QTest::newRow("CR then CR LF") << "a\r\r\n" << QStringList{"a", ""};
        QTest::newRow("LF LF") << "a\n\n" << QStringList{"a", ""};
        QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList{"a", "", "b"};
    }
    void splitLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(SplitLines(text), lines);
        const QString file = Path("split.txt");
        // The texts are ASCII, so ReadLines on these bytes must split the same way SplitLines does
        // on the string.
        WriteBytes(file, text.toLatin1());
        QCOMPARE(ReadLines(file), lines);
    }

    void writeAndReadBack()
    {
        const QString file = Path("round.txt");
        // The last string holds U+0080 and four private-use points, which the expected bytes below
        // map to single bytes.
        const QStringList lines{QStringLiteral("～＼－①ⅰ漢字ｶﾅ"), QString(), QStringLiteral("C:\\dir"),
                                QString::fromUtf16(u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3")};
        WriteLines(file, lines);
        QCOMPARE(ReadBytes(file),
                 QByteArray("\x81\x60\x81\x5F\x81\x7C\x87\x40\xFA\x40\x8A\xBF\x8E\x9A\xB6\xC5\r\n"
                            "\r\n"
                            "C:\\dir\r\n"
                            "\x80\xA0\xFD\xFE\xFF\r\n"));
        // Starting at -1 shows that ReadLines does set the value.
        qsizetype bad = -1;
        QCOMPARE(ReadLines(file, &bad), lines);
        QCOMPARE(bad, 0);
        // An empty list writes an empty file, not a lone line break.
        WriteLines(file, {});
        QCOMPARE(ReadBytes(file), QByteArray());
    }

    void invalidBytesAreFlagged()
    {
        const QString file = Path("bad.txt");
        WriteBytes(file, "ok\r\n\x82\xA0\x81\r\nok\x85\x40\r\n");
        qsizetype bad = 0;
        const QStringList lines = ReadLines(file, &bad);
        QCOMPARE(bad, 2);
        QCOMPARE(lines,
                 QStringList({"ok", QString::fromUtf16(u"あ\uFFFD"), QString::fromUtf16(u"ok\uFFFD")}));
        try {
            // The strict reader throws instead, naming that same line.
            ReadLinesStrict(file);
            QFAIL("no error");
        } catch (const EZarnError &e) {
            QVERIFY2(e.Message().contains("2行目にShift-JISとして読めない文字があります"),
                     qPrintable(e.Message()));
        }
        // Unlike TIniFile, a missing file is an error here.
        QVERIFY_THROWS_EXCEPTION(EZarnError, ReadLines(Path("missing.txt")));
    }

    // A SQL file is Shift-JIS unless it starts with the UTF-8 byte order mark or is valid UTF-8 only.
    void sqlFileEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("bad");
        QTest::newRow("Shift-JIS") << QByteArray("a\x93\xfa\x96\x7b\r\nb") << QStringList{"a日本", "b"}
                                   << false;
        QTest::newRow("UTF-8") << QByteArray("a\xe3\x80\x9c\n\xe6\x97\xa5") << QStringList{"a〜", "日"}
                               << false;
        QTest::newRow("UTF-8 with BOM")
            << QByteArray("\xef\xbb\xbf\xe6\x97\xa5\xe6\x9c\xac\r\n") << QStringList{"日本"} << false;
        QTest::newRow("ASCII with BOM")
            << QByteArray("\xef\xbb\xbfselect 1") << QStringList{"select 1"} << false;
        QTest::newRow("neither") << QByteArray("ok\r\nbad \x82\r\n") << QStringList{"ok", "bad \uFFFD"}
                                 << true;
    }
    void sqlFileEncodings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QFETCH(bool, bad);
        WriteBytes(Path("enc.sql"), bytes);
        qsizetype badLine = -1;
        QCOMPARE(ReadSqlFileLines(Path("enc.sql"), &badLine), lines);
        QCOMPARE(badLine, bad ? 2 : 0);
    }

    // Valid UTF-8 that is not plain ASCII reads as UTF-8, also where the bytes are CP932 too (as
    // Japanese UTF-8 text mostly is); where the UTF-8 reading holds no Japanese character and the
    // bytes are CP932 too, which one was meant cannot be told.
    void sqlFileTellsItsEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("utf8");
        // The lines these bytes give as CP932. Rows whose file must not be flagged as doubtful
        // leave this empty.
        QTest::addColumn<QStringList>("doubtfulCp932");
        QTest::newRow("UTF-8, also CP932") << QStringLiteral("SELECT * FROM 部署\nWHERE 所在地 = '東京'\n").toUtf8()
                                           << QStringList{"SELECT * FROM 部署", "WHERE 所在地 = '東京'"} << true
                                           << QStringList();
        QTest::newRow("UTF-8 JIS forms") << QString::fromUtf16(u"'10\u301C20' \u2212 \u2014 \u2016 \u00A2\u00A3\u00AC").toUtf8()
                                         << QStringList{QString::fromUtf16(u"'10\u301C20' \u2212 \u2014 \u2016 \u00A2\u00A3\u00AC")}
                                         << true << QStringList();
        // é is two bytes that are also valid CP932, read there as two half-width kana. The UTF-8
        // reading holds no Japanese, so Doubtful is set and Cp932Lines carries the other reading.
        QTest::newRow("UTF-8, Latin only") << QByteArray("select 'caf\xc3\xa9'") << QStringList{"select 'café'"}
                                           << true << QStringList{"select 'caf\uFF83\uFF69'"};
        QTest::newRow("CP932 kana that is UTF-8") << QByteArray("-- \xc3\xbd\r\nselect 1")
                                                  << QStringList{"-- \u00FD", "select 1"} << true
                                                  << QStringList{"-- \uFF83\uFF7D", "select 1"};
        // The mark settles the encoding, so no doubt is reported even for Latin-only text.
        QTest::newRow("UTF-8 with BOM, Latin only") << QByteArray("\xef\xbb\xbf" "caf\xc3\xa9") << QStringList{"café"}
                                                    << true << QStringList();
        // These bytes are not valid UTF-8, so they are read as CP932 with no doubt.
        QTest::newRow("CP932") << QByteArray("select '\x93\x8c\x8b\x9e'") << QStringList{"select '東京'"} << false
                               << QStringList();
        // Plain ASCII is reported as not UTF-8.
        QTest::newRow("ASCII") << QByteArray("select 1\n") << QStringList{"select 1"} << false << QStringList();
    }
    void sqlFileTellsItsEncoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QFETCH(bool, utf8);
        QFETCH(QStringList, doubtfulCp932);
        WriteBytes(Path("tell.sql"), bytes);
        const TSqlFileText read = ReadSqlFile(Path("tell.sql"));
        QCOMPARE(read.Lines, lines);
        QCOMPARE(read.Utf8, utf8);
        QCOMPARE(read.BadLine, 0);
        QCOMPARE(read.Doubtful, !doubtfulCp932.isEmpty());
        QCOMPARE(read.Cp932Lines, doubtfulCp932);
    }

    void oneLineText()
    {
        // CR LF, CR, LF, U+2028, U+2029, U+FDD0 and U+FDD1 each become one blank, while tab and
        // vertical tab are kept.
        QCOMPARE(OneLineText(u"a\r\nb\rc\nd\u2028e\u2029f\uFDD0g\uFDD1h\tv\x0b"),
                 QString("a b c d e f g h\tv\x0b"));
    }

    // The JIS forms get the Windows codes; any other character CP932 cannot hold becomes "?" and
    // the result names it, while every other line is written.
    void unencodableCharacterBecomesQuestionMark()
    {
        const QString file = Path("keep.txt");
        WriteBytes(file, "old\r\n");
        // An empty return means nothing was replaced. U+301C and U+2212 get codes that read back
        // as U+FF5E and U+FF0D, not as the characters written.
        QCOMPARE(WriteLines(file, {"first", QString::fromUtf16(u"波\u301Cダッシュ\u2212")}), QString());
        QCOMPARE(ReadLines(file), (QStringList{"first", QString::fromUtf16(u"波\uFF5Eダッシュ\uFF0D")}));
        const QString message =
            WriteLines(file, {"first", QString::fromUtf16(u"a\U0001F600b\u0E01"), "last"});
        QVERIFY2(message.contains("U+1F600") && message.contains("keep.txt"), qPrintable(message));
        QCOMPARE(ReadBytes(file), QByteArray("first\r\na?b?\r\nlast\r\n"));
        // A save leaves only the file itself, with no temporary carrying its name as prefix.
        QCOMPARE(QDir(FDir.path()).entryList({"keep.txt*"}, QDir::Files), QStringList{"keep.txt"});
    }

    void writeIntoMissingFolderFails()
    {
        QVERIFY_THROWS_EXCEPTION(EZarnError, WriteLines(Path("no/such/folder.txt"), {"a"}));
    }

    // A file the user made read-only is kept, also when the program runs as root.
    void readOnlyFileIsKept()
    {
        const QString file = Path("readonly.txt");
        WriteBytes(file, "old\r\n");
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ReadOther));
        QVERIFY(IsReadOnlyFile(file));
        try {
            WriteLines(file, {"new"});
            QFAIL("a read-only file was replaced");
        } catch (const EZarnError &e) {
            QCOMPARE(e.Message(), QStringLiteral("ファイル「%1」を保存できません。(読み取り専用のファイルです)").arg(file));
        }
        QCOMPARE(ReadBytes(file), QByteArray("old\r\n"));
        // A failed save leaves the permissions as they were, with no owner write bit added.
        QCOMPARE(QFileInfo(file).permissions() & QFileDevice::WriteOwner, QFileDevice::Permissions());
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(!IsReadOnlyFile(file));
        // A file that does not exist is not read-only.
        QVERIFY(!IsReadOnlyFile(Path("missing.txt")));
    }

    // Only the temporaries of the named files go, and not one a save running now holds.
    void saveLeftovers_data()
    {
        QTest::addColumn<QString>("name");
        // old marks a file dated an hour back, removed says whether cleaning must delete it, and
        // locked means a separate process holds an flock lock on it. The rows require, for
        // removal, a listed name in the same letter case, then the infix exactly as written, then
        // exactly six letters or digits. Age does not decide removal, as the "left just now" row
        // shows, and a lock always keeps the file.
        QTest::addColumn<bool>("old");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<bool>("locked");
        QTest::newRow("temporary") << "VALUES.TXT.zarnwick-save-AbCd3f" << true << true << false;
        QTest::newRow("other named file") << "SQLS.TXT.zarnwick-save-qWeRty" << true << true << false;
        QTest::newRow("left just now") << "VALUES.TXT.zarnwick-save-XyZ4bc" << false << true << false;
        QTest::newRow("being written now") << "VALUES.TXT.zarnwick-save-XyZ4bc" << false << false << true;
        QTest::newRow("being written for long") << "VALUES.TXT.zarnwick-save-XyZ4bc" << true << false << true;
        QTest::newRow("five after the infix") << "VALUES.TXT.zarnwick-save-AbCd1" << true << false << false;
        QTest::newRow("seven after the infix") << "VALUES.TXT.zarnwick-save-AbCd123" << true << false << false;
        QTest::newRow("not a letter after the infix") << "VALUES.TXT.zarnwick-save-AbC-12" << true << false << false;
        QTest::newRow("infix in other letter case") << "VALUES.TXT.Zarnwick-Save-AbCdEf" << true << false << false;
        QTest::newRow("infix alone") << "VALUES.TXT.zarnwick-save-" << true << false << false;
        // Copies a user made, in any letter case, and names older saves would have had: a name
        // that could be the user's is not ours to remove.
        QTest::newRow("digits") << "VALUES.TXT.AbCd12" << true << false << false;
        QTest::newRow("five letters") << "VALUES.TXT.AbCde" << true << false << false;
        QTest::newRow("seven letters") << "VALUES.TXT.AbCdefg" << true << false << false;
        QTest::newRow("a word") << "VALUES.TXT.backup" << true << false << false;
        QTest::newRow("a word in capitals") << "VALUES.TXT.BACKUP" << true << false << false;
        QTest::newRow("a capitalised word") << "VALUES.TXT.Backup" << true << false << false;
        QTest::newRow("mixed case copy") << "SQLS.TXT.backUp" << true << false << false;
        QTest::newRow("mixed case copy 2") << "SQLS.TXT.PreFix" << true << false << false;
        QTest::newRow("mixed case copy 3") << "VALUES.TXT.JanDec" << true << false << false;
        QTest::newRow("random-looking copy") << "VALUES.TXT.AbCdEf" << true << false << false;
        QTest::newRow("another file's") << "NOTES.TXT.zarnwick-save-AbCdEf" << true << false << false;
        QTest::newRow("other letter case") << "values.txt.zarnwick-save-AbCdEf" << true << false << false;
        QTest::newRow("the file itself") << "VALUES.TXT" << true << false << false;
    }
    void saveLeftovers()
    {
        QFETCH(QString, name);
        QFETCH(bool, old);
        QFETCH(bool, removed);
        QFETCH(bool, locked);
        // Each row gets its own folder, so only this row's file can be removed or reported.
        QTemporaryDir dir;
        const QString file = dir.filePath(name);
        WriteBytes(file, "x");
        if (old) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        // A save running in another process holds its temporary as TSaveFile does.
        QProcess holder;
        if (locked) {
            // flock(1) opens the file and holds an exclusive lock while sleep runs, the kind of
            // lock LockedElsewhere probes.
            holder.start("flock", {"--exclusive", file, "sleep", "30"});
            QVERIFY2(holder.waitForStarted(), "flock(1) is needed for this test");
            // Polls because start returns before flock has taken the lock.
            QTRY_VERIFY(LockedElsewhere(file));
        }
        // The result lists the full paths that were removed.
        const QStringList gone = RemoveSaveLeftovers(dir.path(), {"VALUES.TXT", "SQLS.TXT"});
        QCOMPARE(QFileInfo::exists(file), !removed);
        QCOMPARE(gone, removed ? QStringList{file} : QStringList());
        // The holder is killed and reaped so it does not outlive the row.
        holder.kill();
        holder.waitForFinished();
    }

    // A real save holds its temporary locked while it writes: stopped in the middle of its write,
    // the cleaning leaves the temporary; once the save's process is gone, the cleaning removes it.
    void saveHoldsItsTemporary()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("VALUES.TXT");
        WriteBytes(file, "old\r\n");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child stops inside its write and holds its temporary there.
        env.insert(ChildEnv, "stop");
        env.insert(TargetEnv, file);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        // The child is killed and reaped on every exit from this slot, including a failed check
        // that returns early.
        const auto end = qScopeGuard([&] {
            child.kill();
            child.waitForFinished();
        });
        QByteArray said;
        // Output is gathered across polls until P arrives, which means the child is stopped in its
        // write; the wait is up to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains('P'), 30000);
        const QStringList temporaries = Temporaries(dir.path(), "VALUES.TXT");
        QCOMPARE(temporaries.size(), 1);
        const QString temporary = dir.filePath(temporaries[0]);
        // The temporary already holds part of the new content.
        QVERIFY(QFileInfo(temporary).size() > 0);
        QVERIFY2(LockedElsewhere(temporary), "the save does not hold its temporary");
        QCOMPARE(RemoveSaveLeftovers(dir.path(), {"VALUES.TXT"}, 0), QStringList());
        QVERIFY(QFile::exists(temporary));
        child.kill();
        QVERIFY(child.waitForFinished());
        // Once the process is dead its descriptors close and the lock goes with them, so the same
        // cleaning now removes the temporary.
        QCOMPARE(RemoveSaveLeftovers(dir.path(), {"VALUES.TXT"}), QStringList{temporary});
        // The stopped save never reached the target, which still holds its old content.
        QCOMPARE(ReadBytes(file), QByteArray("old\r\n"));
    }

    // A save keeps the file's permissions and writes through a link to the file it names; a
    // failed save leaves no temporary.
    void saveReplacesTheFileItself()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("Zarnwick.INI");
        WriteBytes(file, "old");
        // Gives the file a mode a save must keep: owner read and write, group read.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        QVERIFY(QFile::link(file, dir.filePath("link.INI")));
        QString error;
        // Saving through link.INI must leave the link in place and put the new bytes into the file
        // it points to, with the mode bits that file had.
        QVERIFY2(SaveWhole(dir.filePath("link.INI"), "new", &error), qPrintable(error));
        QVERIFY(QFileInfo(dir.filePath("link.INI")).isSymLink());
        QCOMPARE(ReadBytes(file), QByteArray("new"));
        const auto modeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                              QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFileInfo(file).permissions() & modeBits,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
        // SaveWhole reports failure by returning false and filling error instead of throwing.
        QVERIFY(!SaveWhole(dir.filePath("no/such/folder.txt"), "x", &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QDir(dir.path()).mkdir("folder.txt"));
        QVERIFY(!SaveWhole(dir.filePath("folder.txt"), "x", &error));
        // Only the two original names are listed, so neither failed save left a temporary beside
        // them.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{"Zarnwick.INI", "link.INI"}));
    }

    // A full disk is named as such, also where the error number was lost on the way; the file
    // stays as it was, and no temporary is left. The disk is a small file system of its own.
    void fullDiskIsNamed()
    {
        QTemporaryDir mount;
        QProcess mounter;
        // A 256 KB tmpfs gives a disk that can be filled quickly.
        mounter.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=256k,mode=0755", "tmpfs", mount.path()});
        if (!mounter.waitForFinished(30000) || mounter.exitStatus() != QProcess::NormalExit || mounter.exitCode() != 0)
            QSKIP("a small file system cannot be mounted here (mount needs root)");
        const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {mount.path()}); });
        const QString file = mount.filePath("SQLS.TXT");
        WriteBytes(file, "old\r\n");
        {
            QFile filler(mount.filePath("filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'x');
            // Unbuffered 4096-byte writes go on until one comes back short, leaving the volume
            // full.
            while (filler.write(block) == block.size()) {
            }
        }
        const QString full = QStringLiteral("ディスクの空き容量が不足しています");
        try {
            // 4096 lines of 20 bytes each (14 ASCII bytes, 4 bytes for the two kanji, CR LF) make
            // 81920 bytes, more than any space left.
            WriteLines(file, QStringList(4096, QStringLiteral("SELECT * FROM 社員")));
            QFAIL("a full disk took the file");
        } catch (const EZarnError &e) {
            QCOMPARE(e.Message(), QStringLiteral("ファイル「%1」を保存できません。(%2)").arg(file, full));
        }
        QCOMPARE(ReadBytes(file), QByteArray("old\r\n"));
        QCOMPARE(Temporaries(mount.path(), "SQLS.TXT"), QStringList());
        // The error number lost (0) or another one in its place: the volume's free space tells.
        for (const int error : {0, EIO, EBADF})
            QCOMPARE(WriteFailureCause(error, file), full);
        QCOMPARE(WriteFailureCause(0, mount.filePath("new/file.txt")), full);
        // ENOSPC alone is enough, even on a volume with space.
        QCOMPARE(WriteFailureCause(ENOSPC, FDir.filePath("x")), full);
        QCOMPARE(WriteFailureCause(EACCES, FDir.filePath("x")), QStringLiteral("書き込みが許可されていません"));
        // With no telling number and free space on the volume, the cause is empty text.
        QCOMPARE(WriteFailureCause(0, FDir.filePath("x")), QString());
        QCOMPARE(WriteFailureCause(EIO, FDir.filePath("x")), QString());
    }

    // A folder or a link named like a temporary is not ours to remove.
    void saveLeftoversSkipFoldersAndLinks()
    {
        QTemporaryDir dir;
        const QString target = Path("kept-target.txt");
        WriteBytes(target, "keep");
        // The link points outside the cleaned folder, so removing it wrongly would still leave the
        // target; the check below makes sure the link itself stays.
        QVERIFY(QFile::link(target, dir.filePath("VALUES.TXT.zarnwick-save-Linked")));
        QVERIFY(QDir(dir.path()).mkdir("VALUES.TXT.zarnwick-save-Folder"));
        // With the same arguments as in saveHoldsItsTemporary, a name that matches the pattern is
        // still skipped when it is a link or a folder.
        QCOMPARE(RemoveSaveLeftovers(dir.path(), {"VALUES.TXT"}, 0), QStringList());
        QVERIFY(QFileInfo(dir.filePath("VALUES.TXT.zarnwick-save-Linked")).isSymLink());
        QVERIFY(QFileInfo(dir.filePath("VALUES.TXT.zarnwick-save-Folder")).isDir());
        QCOMPARE(ReadBytes(target), QByteArray("keep"));
    }

    // A write that breaks off half-way, by an error or by the process being killed, leaves the
    // previous content.
    void brokenWriteKeepsOldFile_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::newRow("write error") << QByteArray("fail");
        QTest::newRow("process killed") << QByteArray("kill");
    }
    void brokenWriteKeepsOldFile()
    {
        QFETCH(QByteArray, mode);
        // A name per mode, so rows do not see each other's temporaries in the shared folder.
        const QString file = Path("target-" + mode + ".txt");
        WriteBytes(file, "古い内容\r\n");
        const QByteArray before = ReadBytes(file);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(ChildEnv, mode);
        env.insert(TargetEnv, file);
        child.setProcessEnvironment(env);
        // The child is this test executable itself; main sees the mode in the environment.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        if (mode == "kill") {
            // SIGXFSZ's default action ends the child, which QProcess reports as a crash.
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        } else {
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            // Exit code 3 comes from RunChild's catch, and the message it prints must carry the
            // save error.
            QCOMPARE(child.exitCode(), 3);
            QVERIFY(QString::fromUtf8(child.readAllStandardError()).contains("を保存できません"));
        }
        QCOMPARE(ReadBytes(file), before);
        // A write error takes its temporary away; a killed save leaves it to the next start.
        const QStringList left = Temporaries(FDir.path(), "target-" + mode + ".txt");
        if (mode == "kill") {
            // A killed save leaves exactly one temporary, and since its process is gone, the
            // cleaning removes it.
            QCOMPARE(left.size(), 1);
            QCOMPARE(RemoveSaveLeftovers(FDir.path(), {"target-" + mode + ".txt"}),
                     QStringList{FDir.filePath(left[0])});
        } else {
            QCOMPARE(left, QStringList());
        }
    }
};

int main(int argc, char *argv[])
{
    // A child run skips Qt Test and runs RunChild before any QCoreApplication is made.
    const QByteArray mode = qgetenv(ChildEnv);
    if (!mode.isEmpty())
        return RunChild(mode);
    QCoreApplication app(argc, argv);
    TestLineFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_LineFile.moc"
