/*
 * Stores each data source's SQL library and variable list as two text files in a folder under the
 * program folder, and searches the library. Loading parses the numbered entry blocks and keeps
 * well-formed variable lines, sorted. SaveSqlLibraryFiles writes the files as they stand.
 * SaveSqlLibraryMerged takes a lock file, rereads the disk and merges in what was saved since BASE
 * was recorded, then writes and records the new BASE. The caller keeps BASE from one merged save
 * to the next; with an empty BASE every disk entry counts as added elsewhere.
 */
#include "workspace/SqlLibrary.h"

#include "platform/text/Cp932.h"
#include "platform/text/LineFile.h"
#include "platform/ui/Errors.h"
#include "workspace/SqlStatements.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QSet>
#include <algorithm>

namespace zarn
{

namespace
{

const QString SqlFileName = QStringLiteral("SQLS.TXT");
const QString ValuesFileName = QStringLiteral("VALUES.TXT");

// Anything at or below the space code point counts as blank, control characters included; an empty
// line is blank.
bool IsBlankLine(const QString &line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() <= 32; });
}

// Trims by the same rule as IsBlankLine, which covers control characters that QString::trimmed
// keeps.
QString Trimmed(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// Uppercases one code unit at a time and leaves surrogates alone, so the result has the input's
// length and an offset found in it is an offset in the original.
QString FoldCase(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (!c.isSurrogate())
            c = c.toUpper();
    return out;
}

// Steps from CURINDEX in direction STEP (+1 or -1) and stops at the first entry containing TEXT;
// the current entry itself is not searched. Empty TEXT returns CURINDEX with the result's default
// action, and an empty list asks for a refresh with index -1.
TSqlFindResult Search(const TSqlLibList &list, int curIndex, const QString &text, Qt::CaseSensitivity cs,
                      int step)
{
    TSqlFindResult r;
    const int count = int(list.size());
    if (text.isEmpty()) {
        r.Index = curIndex;
        return r;
    }
    if (count == 0) {
        r.Action = TSqlFindResult::Refresh;
        r.Index = -1;
        return r;
    }
    // An out-of-range CURINDEX is pulled into the list: with 5 entries, 9 becomes 4.
    const int cur = std::clamp(curIndex, 0, count - 1);
    const int last = step < 0 ? 0 : count - 1;
    r.Index = cur;
    // Already at the end in the search direction, so there is nothing further to search.
    if (cur == last) {
        r.Action = TSqlFindResult::Refresh;
        return r;
    }
    r.Action = TSqlFindResult::Show;
    const QString needle = cs == Qt::CaseInsensitive ? FoldCase(text) : text;
    // Runs until a match or until the end entry has been tried; with no match, Index is left at
    // that end entry and the action is Show.
    for (int i = cur + step;; i += step) {
        r.Index = i;
        // Each entry is searched as its lines joined and ended with CRLF, so a text containing a
        // line break can match across lines or at the end of the last line.
        QString hay = list[i].join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        if (cs == Qt::CaseInsensitive)
            hay = FoldCase(hay);
        const qsizetype at = hay.indexOf(needle);
        if (at >= 0) {
            // The editor counts a line break as one character.
            const auto breaks = [&](qsizetype from, qsizetype to) {
                return QStringView(hay).mid(from, to - from).count(QStringLiteral("\r\n"));
            };
            // Example: in "ab" CRLF "cd" CRLF, "cd" is found at offset 4; one CRLF precedes it, so
            // MatchStart is 3 and MatchLength 2.
            r.MatchStart = int(at - breaks(0, at));
            r.MatchLength = int(needle.size() - breaks(at, at + needle.size()));
            return r;
        }
        if (i == last)
            return r;
    }
}

} // namespace

// Makes a single folder name: slashes, backslashes and control characters become underscores, and
// a name made only of dots becomes as many underscores, so it never names the current or the
// parent folder.
QString SafeFolderName(const QString &dataSource)
{
    QString name = dataSource;
    for (QChar &c : name)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            c = u'_';
    if (!name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) { return c == u'.'; }))
        name.fill(u'_');
    return name;
}

QString DataSourceFolder(const QString &exeDir, const QString &dataSource)
{
    const QString name = SafeFolderName(dataSource);
    // An empty name maps to the program folder itself.
    return name.isEmpty() ? exeDir : exeDir + name + u'/';
}

QString SqlLibraryTimeText(const QDateTime &when)
{
    // Hours are not padded; minutes and seconds are always two digits.
    return when.toString(QStringLiteral("yyyy/MM/dd H:mm:ss"));
}

QStringList FormatSqlLibrary(const TSqlLibList &list, int maxSql, const QString &savedAt)
{
    // The file opens with an eight-line heading that carries SAVEDAT; ParseSqlLibrary ignores it
    // because no entry has begun.
    const QString hashes(49, u'#');
    const QString rule(49, u'=');
    QStringList out{hashes,
                    QString(),
                    QStringLiteral("   Zarnwick 登録SQL文データ"),
                    QString(20, u' ') + savedAt,
                    QString(),
                    hashes,
                    QString(),
                    QString()};
    const qsizetype count = list.size();
    // Only the newest MAXSQL entries, at the end of the list, are written and numbered from 1:
    // with 5 entries and MAXSQL 3, entries 3 to 5 become SQL1 to SQL3; a negative MAXSQL writes
    // none.
    const qsizetype skip = maxSql < count ? count - std::max(maxSql, 0) : 0;
    for (qsizetype i = skip; i < count; ++i) {
        out << rule << QStringLiteral("== SQL%1").arg(i - skip + 1) << rule;
        out << list[i];
        // This separator line is the one ParseSqlLibrary strips again.
        out << QString();
    }
    return out;
}

// Each line starting with "== SQL" opens an entry; lines before the first one are dropped, as are
// the rule lines and any other line starting with "==".
TSqlLibList ParseSqlLibrary(const QStringList &fileLines)
{
    TSqlLibList list;
    QStringList entry;
    bool inEntry = false;
    const auto finish = [&] {
        if (!inEntry)
            return;
        // Entries of only blank lines vanish; one trailing empty line, the separator written after
        // each entry, is removed unless it is the entry's only line.
        if (!std::all_of(entry.begin(), entry.end(), IsBlankLine)) {
            if (entry.size() > 1 && entry.back().isEmpty())
                entry.removeLast();
            list.append(entry);
        }
        entry.clear();
    };
    for (const QString &line : fileLines) {
        if (line.startsWith(QStringLiteral("== SQL"))) {
            finish();
            inEntry = true;
        } else if (inEntry && !line.startsWith(QStringLiteral("=="))) {
            entry.append(line);
        }
    }
    // Closes the last entry, which no following header ends.
    finish();
    return list;
}

QStringList CleanValuesList(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines) {
        // A line needs an '=' after at least one character and a name that is not all blank; "=x"
        // and "  =x" are dropped.
        const qsizetype eq = l.indexOf(u'=');
        if (eq > 0 && !Trimmed(l.left(eq)).isEmpty())
            out << l;
    }
    // Compares whole lines without regard to letter case; stable, so lines equal apart from case
    // keep their file order.
    std::stable_sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return out;
}

TSqlLibraryFiles LoadSqlLibraryFiles(const QString &exeDir, const QString &dataSource)
{
    TSqlLibraryFiles r;
    const QString folder = DataSourceFolder(exeDir, dataSource);
    // A missing file reads as empty; only the first file with invalid bytes is recorded, the SQL
    // file before the values file, with the number ReadLines reported.
    const auto read = [&](const QString &path) {
        if (!QFileInfo::exists(path))
            return QStringList();
        qsizetype bad = 0;
        QStringList lines = ReadLines(path, &bad);
        if (bad > 0 && r.BadFile.isEmpty()) {
            r.BadFile = path;
            r.BadLine = bad;
        }
        return lines;
    };
    r.Library = ParseSqlLibrary(read(folder + SqlFileName));
    r.Values = CleanValuesList(read(folder + ValuesFileName));
    return r;
}

namespace
{

// The data source's folder, made (one level) when missing; null when it cannot be made.
QString ReadyFolder(const QString &exeDir, const QString &dataSource)
{
    const QString name = SafeFolderName(dataSource);
    const QString folder = DataSourceFolder(exeDir, dataSource);
    // Makes only the last folder level; the second check also returns null for an empty name whose
    // program folder is not a directory.
    if (!name.isEmpty() && !QFileInfo(folder).isDir() && !QDir(exeDir).mkdir(name))
        return QString();
    if (!QFileInfo(folder).isDir())
        return QString();
    return folder;
}

// A variable is one line of the file, whatever its value holds.
QStringList ValueFileLines(const QStringList &values)
{
    QStringList lines = values;
    for (QString &line : lines)
        line = OneFileLine(line);
    return lines;
}

void WriteLibraryFiles(const QString &folder, const QStringList &sqlLines, const QStringList &valueLines,
                       QStringList *replaced)
{
    // Both files are attempted, the SQL file first; any non-empty text WriteLines returns goes to
    // REPLACED when it is given.
    for (const QString &message :
         {WriteLines(folder + SqlFileName, sqlLines), WriteLines(folder + ValuesFileName, valueLines)})
        if (replaced && !message.isEmpty())
            replaced->append(message);
}

// LINES as they read back from the file: characters CP932 cannot hold become "?".
QStringList AsWritten(QStringList lines)
{
    for (QString &line : lines)
        line = Cp932Decode(Cp932EncodeReplacing(line, nullptr));
    return lines;
}

// The name of a variable line as substitution compares it.
QString VariableKey(const QString &line)
{
    // Without an '=' the whole line is the key; case folding makes names that differ only in
    // letter case one variable.
    return line.left(line.indexOf(u'=')).toCaseFolded();
}

} // namespace

bool SaveSqlLibraryFiles(const QString &exeDir, const QString &dataSource, const TSqlLibList &list,
                         int maxSql, const QStringList &values, const QDateTime &now, QStringList *replaced)
{
    // Writes LIST and VALUES as they stand, without the lock or merge of SaveSqlLibraryMerged;
    // false only when the folder cannot be readied.
    const QString folder = ReadyFolder(exeDir, dataSource);
    if (folder.isNull())
        return false;
    WriteLibraryFiles(folder, FormatSqlLibrary(list, maxSql, SqlLibraryTimeText(now)), ValueFileLines(values),
                      replaced);
    return true;
}

QStringList RemoveLibraryLeftovers(const QString &exeDir)
{
    const QStringList names{SqlFileName, ValuesFileName};
    QStringList removed = RemoveSaveLeftovers(exeDir, names);
    // Also cleans each direct subfolder, hidden ones included, skipping symbolic links; deeper
    // folders are not visited.
    for (const QFileInfo &fi : QDir(exeDir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (!fi.isSymLink())
            removed += RemoveSaveLeftovers(fi.filePath(), names);
    return removed;
}

TSqlLibList MergeSqlLibrary(const TSqlLibList &base, const TSqlLibList &mine, const TSqlLibList &disk,
                            qsizetype *insertedAt)
{
    // Lists are compared as multisets of entries. Disk entries not matched one-for-one by BASE
    // were added elsewhere since BASE; they go into MINE after its longest leading run that BASE
    // covers. Example: BASE [A,B], MINE [A,B,C], disk [A,B,D] gives [A,B,D,C] with insertion point
    // 2. An entry MINE removed stays removed, and one the disk lost stays in MINE.
    QHash<QStringList, int> loaded;
    for (const QStringList &e : base)
        ++loaded[e];
    TSqlLibList others;
    {
        QHash<QStringList, int> left = loaded;
        for (const QStringList &e : disk) {
            const auto it = left.find(e);
            if (it != left.end() && *it > 0)
                --*it;
            else
                others.append(e);
        }
    }
    qsizetype at = 0;
    // Stops at the first entry of MINE that BASE cannot account for; a duplicate counts only as
    // often as BASE holds it.
    while (at < mine.size()) {
        const auto it = loaded.find(mine[at]);
        if (it == loaded.end() || *it == 0)
            break;
        --*it;
        ++at;
    }
    if (insertedAt)
        *insertedAt = at;
    if (others.isEmpty())
        return mine;
    TSqlLibList merged = mine.mid(0, at);
    merged += others;
    merged += mine.mid(at);
    return merged;
}

QStringList MergeValues(const QStringList &base, const QStringList &mine, const QStringList &disk)
{
    // Keeps MINE unchanged and appends each disk line whose name is in neither BASE nor MINE, so a
    // variable removed here stays removed and a value changed here wins; among new disk lines with
    // the same name, only the first is taken.
    QSet<QString> known;
    for (const QStringList *list : {&base, &mine})
        for (const QString &line : *list)
            known.insert(VariableKey(line));
    QStringList merged = mine;
    for (const QString &line : disk)
        if (!known.contains(VariableKey(line))) {
            known.insert(VariableKey(line));
            merged.append(line);
        }
    return merged;
}

QString NotAsTypedMessage(const QString &folder, const TSqlLibList &list, int maxSql, const QStringList &values,
                          const TSqlLibraryBase &base)
{
    // Lists the entries and values whose written form will read back differently, leaving out
    // those whose written form BASE already shows on disk, so a change reported on one save is not
    // reported again on the next.
    constexpr int MaxNamed = 20;
    // Written forms already on disk, each as often as it is there.
    QHash<QStringList, int> entriesOnDisk;
    for (const QStringList &e : base.Library)
        ++entriesOnDisk[e];
    QHash<QString, int> valuesOnDisk;
    for (const QString &v : base.Values)
        ++valuesOnDisk[v];

    const qsizetype count = list.size();
    const qsizetype skip = maxSql < count ? count - std::max(maxSql, 0) : 0;
    // Entries written as they stand take their place on disk first.
    QList<qsizetype> changed;
    // Unchanged entries claim their disk copies first, so a changed entry whose written form
    // equals an unchanged entry's is still reported.
    for (qsizetype i = skip; i < count; ++i) {
        const QStringList written = AsWritten(list[i]);
        if (written != list[i])
            changed.append(i);
        else if (entriesOnDisk.value(written) > 0)
            --entriesOnDisk[written];
    }
    QStringList entryLines;
    for (const qsizetype i : std::as_const(changed)) {
        const QStringList written = AsWritten(list[i]);
        if (entriesOnDisk.value(written) > 0) {
            --entriesOnDisk[written];
            continue;
        }
        qsizetype line = 0;
        // Finds the first changed line; AsWritten keeps the line count, and the entry is known to
        // differ, so the loop stops inside both lists.
        while (line < list[i].size() && list[i][line] == written[line])
            ++line;
        QString shown = list[i][line].trimmed();
        // Longer than 40 characters: the first 40 and an ellipsis.
        if (shown.size() > 40)
            shown = shown.left(40) + QStringLiteral("…");
        entryLines << QStringLiteral("  %1 %2行目「%3」: %4")
                          .arg(LibraryPositionText(int(i) + 1, int(count)))
                          .arg(line + 1)
                          .arg(shown, Cp932ChangesText(list[i].join(u'\n')));
    }
    QStringList valueLines;
    for (const QString &v : values) {
        const QString line = OneFileLine(v);
        const QString written = Cp932AsWritten(line);
        if (written == line)
            continue;
        if (valuesOnDisk.value(written) > 0) {
            --valuesOnDisk[written];
            continue;
        }
        valueLines << QStringLiteral("  %1: %2").arg(line.left(line.indexOf(u'=')), Cp932ChangesText(line));
    }
    // More than 20 lines become the first 20 and one line counting the rest: 25 give 20 plus a
    // count of 5.
    const auto capped = [](QStringList lines) {
        if (lines.size() > MaxNamed) {
            const qsizetype more = lines.size() - MaxNamed;
            lines.resize(MaxNamed);
            lines << QStringLiteral("  ほか%1件").arg(more);
        }
        return lines;
    };
    QStringList text;
    if (!entryLines.isEmpty())
        text << QStringLiteral("SQL文ライブラリ「%1」のつぎのSQL文は、入力したとおりには保存できません。"
                               "次に読み込むと、右の文字に変わっています。")
                    .arg(folder + SqlFileName)
             << capped(entryLines);
    if (!valueLines.isEmpty())
        text << QStringLiteral("変数ファイル「%1」のつぎの変数の値は、入力したとおりには保存できません。"
                               "次に読み込むと、右の文字に変わっています。")
                    .arg(folder + ValuesFileName)
             << capped(valueLines);
    if (!text.isEmpty())
        text << QStringLiteral("(Shift-JISで表せない文字は「?」に、Shift-JISで区別できない文字は同じ文字コードの文字になります)");
    return text.join(u'\n');
}

bool SaveSqlLibraryMerged(const QString &exeDir, const QString &dataSource, TSqlLibList &list, int maxSql,
                          QStringList &values, TSqlLibraryBase &base, int *curIndex, const QDateTime &now,
                          QStringList *replaced, const TLibraryLockedAsk &locked, int lockWaitMs)
{
    const QString folder = ReadyFolder(exeDir, dataSource);
    if (folder.isNull())
        return false;
    // Windows saving at the same moment take turns; a lock left by a process that died is taken
    // over. Without the lock nothing is written: another window's entries would be lost.
    const QString lockFile = folder + SqlFileName + QStringLiteral(".lock");
    QLockFile lock(lockFile);
    // Locks older than 60 seconds count as stale; QLockFile's destructor releases the lock on
    // every return or throw below.
    lock.setStaleLockTime(60000);
    while (!lock.tryLock(lockWaitMs)) {
        if (lock.error() != QLockFile::LockFailedError)
            throw EZarnError(QStringLiteral("SQL文ライブラリと変数を保存できません。(ロックファイル「%1」を作成できません)")
                                 .arg(lockFile));
        // The LOCKED callback decides whether to wait again; without one, or when it returns
        // false, the save ends with an error.
        if (!locked || !locked(lockFile))
            throw EZarnError(
                QStringLiteral("SQL文ライブラリと変数を保存しませんでした。(ファイル「%1」はほかのウィンドウが保存中です)")
                    .arg(folder + SqlFileName));
    }
    const auto read = [&](const QString &path) {
        if (!QFileInfo::exists(path))
            return QStringList();
        qsizetype bad = 0;
        QStringList lines = ReadLines(path, &bad);
        // Unlike loading, any invalid bytes end the save, so a damaged file is neither merged nor
        // rewritten.
        if (bad > 0)
            throw EZarnError(InvalidBytesMessage(path, bad) +
                             QStringLiteral("\nこのデータソースのSQL文ライブラリと変数はファイルに保存しません。"));
        return lines;
    };
    const TSqlLibList diskLibrary = ParseSqlLibrary(read(folder + SqlFileName));
    const QStringList diskValues = CleanValuesList(read(folder + ValuesFileName));
    qsizetype at = 0;
    TSqlLibList mergedLibrary = MergeSqlLibrary(base.Library, list, diskLibrary, &at);
    QStringList mergedValues = MergeValues(base.Values, values, diskValues);
    const QStringList sqlLines = FormatSqlLibrary(mergedLibrary, maxSql, SqlLibraryTimeText(now));
    const QStringList valueLines = ValueFileLines(mergedValues);
    // Built before writing, against BASE as it was before this save.
    const QString notAsTyped = NotAsTypedMessage(folder, mergedLibrary, maxSql, mergedValues, base);
    WriteLibraryFiles(folder, sqlLines, valueLines, nullptr);
    if (replaced && !notAsTyped.isEmpty())
        replaced->append(notAsTyped);
    // Entries inserted at or before the current entry shift it: with insertion point 2 and one
    // entry inserted, index 2 becomes 3.
    if (curIndex && *curIndex >= at)
        *curIndex += int(mergedLibrary.size() - list.size());
    list = std::move(mergedLibrary);
    values = std::move(mergedValues);
    // BASE becomes what the next read will find: the written lines passed through CP932 and parsed
    // again, holding only the newest MAXSQL entries.
    base.Library = ParseSqlLibrary(AsWritten(sqlLines));
    base.Values = CleanValuesList(AsWritten(valueLines));
    return true;
}

TSqlFindResult FindSqlBackward(const TSqlLibList &list, int curIndex, const QString &text,
                               Qt::CaseSensitivity cs)
{
    return Search(list, curIndex, text, cs, -1);
}

TSqlFindResult FindSqlForward(const TSqlLibList &list, int curIndex, const QString &text,
                              Qt::CaseSensitivity cs)
{
    return Search(list, curIndex, text, cs, +1);
}

} // namespace zarn
