#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The per-data-source SQL library ("SQLS.TXT") and variable list ("VALUES.TXT"): file formats,
// folder, position text and the history search. The main window keeps the state (its FSqlLibList,
// FCurSqlIndex, FValuesList) and calls these.
namespace zarn
{

// Library entries, oldest first; an entry is the lines of one editor text.
using TSqlLibList = QList<QStringList>;

// The folder name used for a data source: the name itself, except that "/", "\", NUL and control
// characters become "_", and a name made only of dots has each dot replaced by "_" ("." and ".."
// must not leave the program folder). Empty stays empty.
QString SafeFolderName(const QString &dataSource);
// EXEDIR (ending with "/") + the folder name + "/"; EXEDIR itself for an empty name.
QString DataSourceFolder(const QString &exeDir, const QString &dataSource);

// The text of "SQLS.TXT": the header block with SAVEDAT in line 4, then the newest min(count, MAXSQL)
// entries, oldest first, numbered from 1.
QStringList FormatSqlLibrary(const TSqlLibList &list, int maxSql, const QString &savedAt);
// The date and time of header line 4.
QString SqlLibraryTimeText(const QDateTime &when);
// Reads the entries back from the file's lines: header skipped, "== SQL" starts an entry, other
// lines beginning with "==" skipped, blank-only entries dropped, each entry's one trailing empty
// separator line removed.
TSqlLibList ParseSqlLibrary(const QStringList &fileLines);
// The variable list as loaded: lines whose name (text before the first "=", trimmed) is empty are
// dropped, the rest sorted without regard to letter case.
QStringList CleanValuesList(const QStringList &lines);

struct TSqlLibraryFiles {
    TSqlLibList Library;
    QStringList Values;
    // A file holding bytes that are not Shift-JIS (read as U+FFFD): its path and first such line.
    QString BadFile;
    qsizetype BadLine = 0;
};
// Reads both files of DATASOURCE's folder; a missing file gives an empty list. Raises EZarnError when
// a file exists but cannot be read.
TSqlLibraryFiles LoadSqlLibraryFiles(const QString &exeDir, const QString &dataSource);
// Writes "SQLS.TXT" and then "VALUES.TXT" into DATASOURCE's folder, creating the folder (one level)
// when needed. Returns false, writing nothing, when the folder cannot be made. Each file is replaced
// in one step; a failed write raises EZarnError and keeps the old file. Characters CP932 cannot hold
// are written as "?"; REPLACED, when given, receives WriteLines' message for each file where that
// happened.
bool SaveSqlLibraryFiles(const QString &exeDir, const QString &dataSource, const TSqlLibList &list,
                         int maxSql, const QStringList &values,
                         const QDateTime &now = QDateTime::currentDateTime(),
                         QStringList *replaced = nullptr);

// Removes the temporaries that saves of the library files left behind when the program was killed
// during them, in EXEDIR and in its data source folders (RemoveSaveLeftovers). Returns their paths.
QStringList RemoveLibraryLeftovers(const QString &exeDir);

// What a window read from the files at its last load or save: what was on disk then.
struct TSqlLibraryBase {
    TSqlLibList Library;
    QStringList Values;
};
// The library to save: MINE, with the entries that are on DISK now but were not in BASE (added by
// another window since) placed after MINE's leading entries that were in BASE, that is before the
// entries this window added or moved since. INSERTEDAT, when given, receives that place.
TSqlLibList MergeSqlLibrary(const TSqlLibList &base, const TSqlLibList &mine, const TSqlLibList &disk,
                            qsizetype *insertedAt = nullptr);
// The variables to save: MINE, followed by DISK's variables whose name (compared as substitution
// does, ignoring letter case) is neither in BASE nor in MINE. A value both changed stays MINE's.
QStringList MergeValues(const QStringList &base, const QStringList &mine, const QStringList &disk);
// Asked when the library's lock cannot be had within the wait (another window holds it), with the
// lock file's path: true waits again, false gives the save up.
using TLibraryLockedAsk = std::function<bool(const QString &lockFile)>;
// As SaveSqlLibraryFiles, merging with what other windows saved since BASE was read: the files are
// read again under a lock of the folder, LIST and VALUES merged into them, and the result written.
// The files are never written without that lock: when it cannot be had within 10 s, LOCKED decides
// (without it the save is given up); a save given up raises EZarnError and writes nothing.
// LIST and VALUES become what was merged and BASE what the files now hold; CURINDEX, when given,
// keeps pointing at the same entry. Raises EZarnError when the files cannot be read cleanly (they
// are then left as they are) or written. REPLACED, when given, receives NotAsTypedMessage's text
// when an entry or a variable is not written as it stands.
bool SaveSqlLibraryMerged(const QString &exeDir, const QString &dataSource, TSqlLibList &list, int maxSql,
                          QStringList &values, TSqlLibraryBase &base, int *curIndex = nullptr,
                          const QDateTime &now = QDateTime::currentDateTime(),
                          QStringList *replaced = nullptr, const TLibraryLockedAsk &locked = {},
                          int lockWaitMs = 10000);

// What the user is told when entries of LIST or VALUES are written otherwise than they stand (a
// character Shift-JIS cannot hold becomes "?", a JIS form the Windows form), so that they read back
// changed: each such entry with its position in LIST (as the library panel shows it) and the line
// holding the change, each such variable by its name, and what changes. Entries and variables whose
// written form BASE already holds (loaded so, or told at an earlier save) are not named again; only
// the newest MAXSQL entries are written. Empty when nothing changes.
QString NotAsTypedMessage(const QString &folder, const TSqlLibList &list, int maxSql, const QStringList &values,
                          const TSqlLibraryBase &base);

// The history search (status panel 7 is LibraryPositionText(Index + 1, count), SqlStatements.h;
// with an empty library Index is -1, so the panel reads "000/000"). Action Nothing: no search text, leave
// everything. Refresh: only the position text (INDEX is the index to keep). Show: put entry INDEX into the
// editor, select the match when MATCHSTART >= 0 (a position in the entry's lines joined by "\n", as a plain
// text editor counts), clear the changed flag and refresh the position text.
struct TSqlFindResult {
    enum TAction { Nothing, Refresh, Show };
    TAction Action = Nothing;
    int Index = -1;
    int MatchStart = -1;
    int MatchLength = 0;
};
// Toward older entries, starting with the one before CURINDEX; without a match the walk ends on the
// oldest entry. Letter case is ignored unless CS says otherwise.
TSqlFindResult FindSqlBackward(const TSqlLibList &list, int curIndex, const QString &text,
                               Qt::CaseSensitivity cs = Qt::CaseInsensitive);
// Toward newer entries; without a match the walk ends on the newest entry.
TSqlFindResult FindSqlForward(const TSqlLibList &list, int curIndex, const QString &text,
                              Qt::CaseSensitivity cs = Qt::CaseInsensitive);

} // namespace zarn
