// Feeds random and mutated inputs to the readers of outside text: the CSV line rules and file
// reader, the settings file reader and its comma text, the SQL library and variable file reader,
// the clipboard record text, the tokenizer and the SQL formatter. An input fails when it raises
// anything but the program's own error, when a round trip does not give its value back, or when
// AddressSanitizer stops the run (build with -DZARN_ASAN=ON). Prints the inputs tried and the
// failures per target.
// Usage: bench_fuzz [inputs (1000000)] [seed (1)]
#include "controls/SqlFountain.h"
#include "editing/SqlFormat.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Cp932.h"
#include "platform/text/LineFile.h"
#include "platform/ui/Errors.h"
#include "results/CsvLine.h"
#include "results/RecordOps.h"
#include "workspace/SqlLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

using namespace zarn;

namespace
{

std::mt19937_64 Rng;

int Below(int n)
{
    return int(Rng() % uint64_t(n));
}

// Pieces that matter to the readers: quotes, separators, line ends, brackets, comment marks,
// keywords, Shift-JIS lead bytes and characters whose trail byte is a backslash.
const char *const Pieces[] = {"\"",
                              "\"\"",
                              ",",
                              "\t",
                              "\r",
                              "\n",
                              "\r\n",
                              " ",
                              "[",
                              "]",
                              "=",
                              "'",
                              "--",
                              "/*",
                              "*/",
                              "(",
                              ")",
                              "SELECT ",
                              "FROM ",
                              "WHERE",
                              "ORDER",
                              " BY ",
                              "== SQL",
                              "==",
                              "\x1a",
                              "\x81",
                              "\x95\x5c",
                              "\x83\x5c",
                              "\x82\xa0",
                              "0x",
                              "1e-300",
                              "$",
                              ".",
                              "\\",
                              ";",
                              "[EDITOR]",
                              "KEY_WORD_LIST=",
                              "\x00",
                              "\xff",
                              "\xa0"};

// Characters for texts that must come back whole: all of them CP932 can hold.
const char16_t Chars[] = u"aZ09 \t\r\n\",'=[]\\表ソ能　～－あ(),;\x01\x7f";

QByteArray RandomBytes(int maxLen)
{
    QByteArray b;
    const int n = Below(maxLen + 1);
    for (int i = 0; i < n; ++i) {
        if (Below(3) == 0) {
            b += char(Below(256));
        } else {
            const char *p = Pieces[Below(int(std::size(Pieces)))];
            b += *p ? QByteArray(p) : QByteArray(1, '\0');
        }
    }
    return b;
}

QByteArray Mutate(QByteArray b)
{
    const int steps = 1 + Below(4);
    for (int s = 0; s < steps; ++s) {
        const int at = b.isEmpty() ? 0 : Below(int(b.size()));
        switch (Below(4)) {
        case 0:
            if (!b.isEmpty())
                b[at] = char(b[at] ^ (1 << Below(8)));
            break;
        case 1:
            b.insert(at, RandomBytes(8));
            break;
        case 2:
            b.remove(at, Below(8));
            break;
        default:
            b.insert(at, b.mid(at, Below(16)));
        }
    }
    return b;
}

QString RandomText(int maxLen)
{
    QString s;
    const int n = Below(maxLen + 1);
    for (int i = 0; i < n; ++i)
        s += QChar(Chars[Below(int(std::size(Chars)) - 1)]);
    return s;
}

QStringList RandomList(int maxItems, int maxLen)
{
    QStringList list;
    const int n = Below(maxItems + 1);
    for (int i = 0; i < n; ++i)
        list << RandomText(maxLen);
    return list;
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the input file");
}

struct TTarget {
    const char *Name;
    std::function<bool(const QByteArray &)> Run; // false: the input failed
    std::vector<QByteArray> Corpus;
    long Tried = 0;
    long Failed = 0;
    QByteArray FirstFailure;
};

QString Decoded(const QByteArray &b)
{
    return Cp932Decode(b);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const long inputs = argc > 1 ? std::stol(argv[1]) : 1000000;
    Rng.seed(argc > 2 ? std::stoull(argv[2]) : 1);
    // Input files in memory where there is such a folder: the settings writer syncs each write.
    QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                          ? QStringLiteral("/dev/shm/zarn_fuzz-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/zarn_fuzz-XXXXXX"));
    const QString file = dir.filePath(QStringLiteral("input"));
    TSqlFountain fountain;

    std::vector<TTarget> targets;

    // The CSV line rules: a line splits without error; items written by the writer read back.
    targets.push_back({"csv line", [](const QByteArray &b) {
                           QStringList items;
                           CsvSplitLine(Decoded(b), items);
                           const QStringList texts = RandomList(5, 12);
                           if (texts.isEmpty())
                               return true;
                           CsvSplitLine(CsvMakeLine(texts), items);
                           return items == texts;
                       }});

    // The CSV file reader over the bytes; and records written over several lines read back whole.
    targets.push_back({"csv file", [&](const QByteArray &b) {
                           WriteFile(file, b);
                           TCsvLineReader reader(file);
                           reader.Open();
                           QStringList items;
                           int lines = 0;
                           while (!reader.AtEnd() && lines <= b.size() + 1) {
                               try {
                                   CsvSplitLine(reader.ReadLine(), items);
                               } catch (const EZarnError &) {
                                   // bytes that are not Shift-JIS: the reader says so
                               }
                               ++lines;
                           }
                           if (lines > b.size() + 1)
                               return false; // the reader does not move on
                           QList<QStringList> records;
                           QByteArray out;
                           for (int r = Below(4); r > 0; --r) {
                               QStringList texts = RandomList(4, 10);
                               if (texts.isEmpty())
                                   texts << QString();
                               records << texts;
                               out += Cp932Encode(CsvMakeLine(texts)) + "\r\n";
                           }
                           WriteFile(file, out);
                           TCsvLineReader back(file);
                           back.Open();
                           for (const QStringList &texts : records) {
                               if (back.AtEnd())
                                   return false;
                               CsvSplitLine(back.ReadLine(), items);
                               if (items != texts)
                                   return false;
                           }
                           return back.AtEnd();
                       }});

    // The settings file reader over the bytes; and a keyword list written and read back.
    targets.push_back(
        {"profile", [&](const QByteArray &b) {
             WriteFile(file, b);
             TIniFile ini(file);
             for (const char *section : {"EDITOR", "FORM2", "SYSTEM"})
                 for (const char *key : {"KEY_WORD_LIST", "VISIBLE", "MAX_SQL"}) {
                     FromCommaText(ini.ReadText(section, key, QString()));
                     ini.ReadInteger(section, key, 0);
                     ini.ReadString(section, key, QString());
                 }
             const QStringList words = RandomList(6, 8);
             QStringList plain = words;
             for (QString &w : plain) // a value is one line of the file
                 w.replace(u'\r', u' ').replace(u'\n', u' ');
             if (FromCommaText(ToCommaText(plain)) != plain)
                 return false;
             if (Below(64) == 0) {
                 ini.WriteString(QStringLiteral("EDITOR"), QStringLiteral("KEY_WORD_LIST"),
                                 ToCommaText(plain));
                 const TIniFile again(file);
                 if (FromCommaText(again.ReadText(QStringLiteral("EDITOR"), QStringLiteral("KEY_WORD_LIST"),
                                                  QString())) != plain)
                     return false;
             }
             return true;
         }});

    // The SQL library and variable files.
    targets.push_back({"library", [&](const QByteArray &b) {
                           WriteFile(file, b);
                           const QStringList lines = ReadLines(file);
                           ParseSqlLibrary(lines);
                           CleanValuesList(lines);
                           return true;
                       }});

    // The clipboard record text: any text splits; cells written by the copy read back.
    targets.push_back({"clipboard", [](const QByteArray &b) {
                           SplitClipboardRecords(Decoded(b));
                           QList<QStringList> rows;
                           QString text;
                           for (int r = Below(4); r > 0; --r) {
                               QStringList cells = RandomList(4, 10);
                               if (cells.isEmpty())
                                   cells << QString();
                               rows << cells;
                               QStringList written;
                               for (const QString &c : cells)
                                   written << ClipboardCell(c);
                               text += written.join(u'\t') + QStringLiteral("\r\n");
                           }
                           return SplitClipboardRecords(text) == rows;
                       }});

    // The tokenizer over raw bytes, from random row states and with word wrap.
    targets.push_back({"tokenizer", [&](const QByteArray &b) {
                           auto parser = fountain.CreateParser();
                           const std::string row(b.constData(), size_t(b.size()));
                           TRowState state;
                           state.OpenBracket = Below(4) - 1;
                           parser->StartRow(row, state);
                           size_t tokens = 0;
                           while (parser->NextToken() != tkNone) {
                               if (++tokens > row.size() + 1)
                                   return false; // no progress
                               const int at = parser->TokenPosition(), len = parser->TokenLength();
                               if (at < 0 || len < 0 || size_t(at) + size_t(len) > row.size())
                                   return false;
                           }
                           parser->WrapLine(row, 1 + Below(80));
                           return true;
                       }});

    // The formatter and the one-line joins.
    targets.push_back({"formatter", [&](const QByteArray &b) {
                           const QStringList lines = SplitLines(Decoded(b));
                           try {
                               FormatSql(fountain, lines);
                           } catch (const EZarnError &) {
                               // refused with the program's own message
                           }
                           try {
                               JoinSqlLines(fountain, lines, true);
                               JoinSqlLines(fountain, lines, false);
                           } catch (const EZarnError &) {
                           }
                           return true;
                       }});

    for (TTarget &t : targets)
        for (int i = 0; i < 16; ++i)
            t.Corpus.push_back(RandomBytes(64));

    QElapsedTimer timer;
    timer.start();
    for (long n = 0; n < inputs; ++n) {
        TTarget &t = targets[size_t(n) % targets.size()];
        const QByteArray input =
            Below(2) ? RandomBytes(96) : Mutate(t.Corpus[size_t(Below(int(t.Corpus.size())))]);
        bool ok = false;
        try {
            ok = t.Run(input);
        } catch (const EZarnError &) {
            ok = std::string(t.Name) == "csv file"; // an unreadable file is reported, not a fault
        } catch (...) {
            ok = false;
        }
        ++t.Tried;
        if (!ok) {
            if (t.Failed++ == 0)
                t.FirstFailure = input;
        } else if (Below(64) == 0 && t.Corpus.size() < 256) {
            t.Corpus.push_back(input);
        }
    }

    long failed = 0;
    std::printf("%-10s %10s %9s\n", "target", "inputs", "failures");
    for (const TTarget &t : targets) {
        std::printf("%-10s %10ld %9ld", t.Name, t.Tried, t.Failed);
        if (t.Failed)
            std::printf("  first: %s", t.FirstFailure.toHex().constData());
        std::printf("\n");
        failed += t.Failed;
    }
    std::printf("%-10s %10ld %9ld  (%.1f s)\n", "all", inputs, failed, timer.elapsed() / 1000.0);
    return failed ? 1 : 0;
}
