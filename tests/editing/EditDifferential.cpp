/*
 * Checks that the editing tools leave what SQL does unchanged by running each text before and
 * after a tool against live PostgreSQL and SQLite connections. PgCorpus reads the installed
 * scripts, fills in their placeholders and cuts them into statements with ScriptStatements.
 * RunScript replays one script inside a transaction per string reading and takes the savepoint zd
 * before every statement, so Compare can run the statement, each tool's output and TEditMutator's
 * mutants, and roll back between them. RunText executes a text statement by statement and then
 * appends the catalog rows the run wrote, so changed definitions count as well as changed rows.
 * TEditDifferentialResult sums the per-tool counts across calls.
 */
#include "EditDifferential.h"

#include "controls/SqlFountain.h"
#include "editing/SqlFormat.h"
#include "platform/data/Connection.h"
#include "platform/data/Odbc.h"
#include "platform/data/Query.h"
#include "platform/sql/SqlText.h"
#include "platform/ui/Errors.h"
#include "support/DbFixture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace zarn;

namespace ZarnTest
{

namespace
{

// The trailing "/" is needed because file and directory names are appended to it directly.
const QString ShareDir = QStringLiteral("/usr/share/postgresql/15/");
// The schema each script run creates and puts first on search_path; it also replaces @extschema@
// and limits what the fingerprint reads.
const QString Schema = QStringLiteral("zdiff_ed");

// The module an extension's C functions come from, as its control file names it.
QString ModulePath(const QString &extension)
{
    // For an extension "foo" this opens ShareDir + "extension/foo.control".
    QFile control(ShareDir + "extension/" + extension + ".control");
    if (control.open(QIODevice::ReadOnly)) {
        // MultilineOption lets "^" match at each line's start; the capture is the quoted value
        // without its quotes, so a value holding a "'" does not match.
        static const QRegularExpression line(QStringLiteral("^\\s*module_pathname\\s*=\\s*'([^']*)'"),
                                             QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(control.readAll()));
        if (m.hasMatch())
            return m.captured(1);
    }
    // The same fallback serves both a missing control file and a control file without a
    // module_pathname line.
    return "$libdir/" + extension;
}

// Settings a statement may change that the comparison depends on: such statements are left out.
bool ChangesTheSession(const QString &statement)
{
    // The word match runs over the whole text, including literals and comments, so a statement
    // that only mentions one of these words inside a string is dropped too.
    static const QRegularExpression words(
        QStringLiteral("\\b(search_path|standard_conforming_strings|session_authorization|set\\s+role|reset|"
                       "discard)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return words.match(statement).hasMatch();
}

// The statements of a psql script: cut at each ";" outside literals and comments that ends a
// statement (a routine body's ";" does not), lines of psql's own commands left out.
QStringList ScriptStatements(const QString &script)
{
    // Only lines whose first character is a backslash are dropped; an indented meta-command stays
    // in the text.
    QStringList lines;
    for (const QString &line : script.split(u'\n'))
        if (!line.startsWith(u'\\'))
            lines << line;
    const QString text = lines.join(u'\n');
    const TSqlSyntax pg(TSqlDialect::PostgreSQL);
    QStringList out;
    qsizetype from = 0;
    // Only ";" symbols are candidate cuts; a ";" inside a literal or comment never appears as a
    // Symbol token.
    for (const TSqlToken &t : SqlTokens(text, pg)) {
        if (t.Kind != TSqlTokenKind::Symbol || text[t.Pos] != u';')
            continue;
        const QString piece = text.mid(from, t.End() - from);
        // Adding a line "x" tests whether the ";" ended the statement: if it did, the text reads
        // as the piece plus a second statement, and if it lies inside a routine body it is still
        // one. In that case "from" stays put and the piece grows until the next ";".
        if (!HoldsSeveralStatements(piece + QStringLiteral("\nx"), pg))
            continue; // inside a routine body
        // What lies between this ";" and the next statement (blank lines and comments) becomes the
        // start of the next piece, which is how comments stay with the statement after them.
        from = t.End();
        // From its first line that holds something.
        QStringList rows = piece.split(u'\n');
        // Only fully blank leading lines are removed; comment lines before the statement stay.
        while (!rows.isEmpty() && rows.first().trimmed().isEmpty())
            rows.removeFirst();
        const QString statement = rows.join(u'\n');
        // "code" becomes true once any token is neither IsBlank nor the ";" itself, so a piece
        // made only of such tokens, such as a stray ";", is not returned.
        bool code = false;
        for (const TSqlToken &s : SqlTokens(statement, pg))
            code = code || (!s.IsBlank() && !(s.Kind == TSqlTokenKind::Symbol && statement[s.Pos] == u';'));
        if (code && !ChangesTheSession(statement))
            out << statement;
    }
    // Text after the last cutting ";" is never returned.
    return out;
}

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80;
}

// Where the join without a blank would make one token of two (a word at a line's end and one at
// the next line's start, "<" and "=", a prefix and a quote), as it is meant to: such texts are not
// compared for that join.
bool JoinGlues(const QStringList &lines)
{
    // removeAll(QString()) also removes empty, non-null lines, because QString compares them as
    // equal; a join is then checked between the neighbouring non-empty lines.
    QStringList rows = lines;
    rows.removeAll(QString());
    for (qsizetype i = 0; i + 1 < rows.size(); ++i) {
        // Both rows are non-empty after removeAll, so back() and front() are valid.
        const QChar a = rows[i].back(), b = rows[i + 1].front();
        // A blank or control character on either side already separates the two tokens. A line of
        // only spaces therefore never glues.
        if (a.unicode() <= 32 || b.unicode() <= 32)
            continue;
        static const QString single = QStringLiteral(",();");
        // These characters stand as tokens of their own, so no merge happens: "a," then "b"
        // passes, while "a" then "b" returns true.
        if (single.contains(a) || single.contains(b))
            continue;
        // Any other pair counts as gluing, even one that would not actually merge, such as "x"
        // followed by "+1"; the check errs towards skipping the join.
        return true;
    }
    return false;
}

// The differential's own statements (savepoints), sent past the program's checks, which read the
// session's settings: they must run in a transaction an error has aborted.
void Control(TConnection &c, const char *sql)
{
    // A fresh raw ODBC statement handle sends the text directly rather than through TQuery, and
    // Check reports a failed call.
    odbc::THandle h = c.NewStatement();
    h.Check(SQLExecDirect(h, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql)), SQL_NTS), "SQLExecDirect");
}

QStringList EditorLines(const QString &text)
{
    // CRLF becomes LF before splitting, so each entry is one editor line; a trailing newline gives
    // a final empty line.
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
}

} // namespace

QList<TCorpusScript> PgCorpus()
{
    // Server scripts come first and extension scripts after them, each group sorted by file name.
    QStringList files;
    for (const QString &name : QDir(ShareDir).entryList({"*.sql"}, QDir::Files, QDir::Name))
        files << ShareDir + name;
    for (const QString &name : QDir(ShareDir + "extension").entryList({"*.sql"}, QDir::Files, QDir::Name))
        files << ShareDir + "extension/" + name;
    QList<TCorpusScript> out;
    for (const QString &file : files) {
        QFile f(file);
        // A file that cannot be opened is skipped without a message.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QString script = QString::fromUtf8(f.readAll());
        const QString name = QFileInfo(file).fileName();
        // The extension is the file name up to its first "--" and then up to its first "."; for
        // example "foo--1.0--1.1.sql" and "foo.sql" both give "foo".
        const QString extension = name.section(QStringLiteral("--"), 0, 0).section(u'.', 0, 0);
        // MODULE_PATHNAME is filled in from the extension's control file, so C functions point to
        // the module the server has installed.
        script.replace(QStringLiteral("MODULE_PATHNAME"), ModulePath(extension));
        script.replace(QStringLiteral("@extschema@"), Schema);
        script.replace(QStringLiteral("@extowner@"), PgUser());
        out << TCorpusScript{name, ScriptStatements(script)};
    }
    return out;
}

// The mutant is compared later against its own run, not the original's, so changing a literal's
// content is allowed; only the tools' output has to match it.
QString TEditMutator::Mutate(const QString &statement, const TSqlSyntax &syntax)
{
    QString text = statement;
    // Now and then the statement becomes a literal that holds it: a script inside a string or a
    // dollar body, with its comments and, below, its "/" lines.
    if (Chance(15)) {
        // A trailing ";" is cut off because the wrapper supplies its own ";" after " AS script".
        QString body = statement;
        if (body.endsWith(u';'))
            body.chop(1);
        // The dollar form is used only for PostgreSQL and only when the body does not already
        // contain the tag $zq$, which would end the literal early; otherwise each "'" is doubled,
        // so "it's" becomes 'it''s'.
        if (syntax.Dialect == TSqlDialect::PostgreSQL && Chance(50) && !body.contains(QLatin1String("$zq$")))
            text = QStringLiteral("SELECT $zq$") + body + QStringLiteral("\n/\n$zq$ AS script;");
        else
            text = QStringLiteral("SELECT '") + body.replace(u'\'', QLatin1String("''")) +
                   QStringLiteral("\n/\n' AS script;");
    }
    // One to three edits are made; the text is tokenised again before each edit because an insert
    // shifts every position after it.
    for (int steps = 1 + Below(3); steps > 0; --steps) {
        const QList<TSqlToken> tokens = SqlTokens(text, syntax);
        QList<TSqlToken> literals, comments, gaps;
        for (const TSqlToken &t : tokens) {
            // Unterminated tokens are skipped because their closing quote, which the insert
            // positions rely on, does not exist.
            if (t.Unterminated)
                continue;
            if (t.Kind == TSqlTokenKind::String || t.Kind == TSqlTokenKind::QuotedName)
                literals << t;
            else if (t.Kind == TSqlTokenKind::BlockComment)
                comments << t;
            else if (t.Kind == TSqlTokenKind::Space)
                gaps << t;
        }
        // A place inside a literal (after its opening quote or tag, before its closing one).
        auto inside = [&](const TSqlToken &t, bool &dollar) {
            // Works out the insert range [open, close]. For a dollar body, open follows the
            // opening tag and close is where the identical closing tag starts. Otherwise open
            // follows the first occurrence of the closing quote character, so 'ab' gives 1 and
            // E'ab' gives 2, and close is the closing quote. For 'ab' the result is Pos plus 1, 2
            // or 3.
            const QStringView s = TokenText(text, t);
            dollar = s.startsWith(u'$');
            qsizetype open = dollar ? s.indexOf(u'$', 1) + 1 : s.indexOf(s.back()) + 1;
            if (t.Kind == TSqlTokenKind::QuotedName)
                open = s.startsWith(QLatin1String("U&"), Qt::CaseInsensitive) ? 3 : 1;
            const qsizetype close = dollar ? s.size() - open : s.size() - 1;
            return t.Pos + open + (close > open ? Below(int(close - open + 1)) : 0);
        };
        // op ranges from 0 to 10. Values 0 to 3 edit a literal, 4 a block comment, 5 and 6 a blank
        // run, 7 the indentation, 8 and 9 add a line break in a literal, and 10 replaces a blank
        // run. When the list a branch needs is empty, control falls through to a later branch; for
        // example op 2 with no literals edits a blank run.
        const int op = Below(11);
        if (op <= 3 && !literals.isEmpty()) {
            const TSqlToken &t = literals[Below(int(literals.size()))];
            bool dollar = false;
            const qsizetype at = inside(t, dollar);
            if (t.Kind == TSqlTokenKind::QuotedName) {
                // A quoted name only ever gets blanks inserted, whatever op is.
                text.insert(at, Pick({"  ", " \t "}));
            } else if (op == 0) { // a "/" line
                // Inside a dollar body the "/" line is wrapped in a block comment, so the body's
                // own parse is unaffected.
                text.insert(at, dollar ? Pick({"\n/*\n/\n*/\n", "/* a\n  /  \nb */"})
                                       : Pick({"\n/\n", "\n  /  \n", "\n/"}));
            } else if (op == 1) { // a "--" line
                text.insert(at, Pick({"\n-- second\n", "\n--\n", "\n  -- a;b\n"}));
            } else if (op == 2) { // blanks
                text.insert(at, Pick({"   ", "\t\t", "  \n  ", " \n\n "}));
            } else if (!dollar && TokenText(text, t).startsWith(u'\'')) {
                // A backslash, read as an escape with the setting off; or the constant continued
                // on a later line.
                text.insert(at, Chance(50) ? Pick({"\\\\", "\\'", "\\n  ", "\\"}) : QStringLiteral("'\n'"));
            } else {
                // This is reached for op 3 on a dollar body or on a string with a prefix such as
                // E'…', which does not start with "'".
                text.insert(at, QStringLiteral("  /  "));
            }
        } else if (op == 4 && !comments.isEmpty()) {
            const TSqlToken &t = comments[Below(int(comments.size()))];
            text.insert(t.Pos + 2 + Below(int(t.Len - 3)), Pick({"\n/\n", "\n -- x\n", "  \t  "}));
        } else if (op <= 6 && !gaps.isEmpty()) {
            const TSqlToken &t = gaps[Below(int(gaps.size()))];
            // The insert goes at the start of a blank run, so the added comment or break sits
            // between two tokens.
            text.insert(t.Pos, Pick({" /* a /* b; */ c */ ", " -- c;'\n", "\n", "\n\n\t", " /* x\n/\ny */ ",
                                     "\n-- /\n"}));
        } else if (op == 7) { // indentation
            // Every line, including lines inside literals, has a 30% chance of getting a leading
            // TAB or blanks.
            QStringList rows = text.split(u'\n');
            for (QString &row : rows)
                if (Chance(30))
                    row.prepend(Pick({"\t", "  ", " \t"}));
            text = rows.join(u'\n');
        } else if (op <= 9 && !literals.isEmpty()) {
            // A literal's line breaks doubled, or one put in.
            const TSqlToken &t = literals[Below(int(literals.size()))];
            bool dollar = false;
            // The line break goes at a random place inside a literal that the lambda picks, like
            // the inserts of ops 0 to 3.
            text.insert(inside(t, dollar), QStringLiteral("\n"));
        } else if (!gaps.isEmpty()) {
            const TSqlToken &t = gaps[Below(int(gaps.size()))];
            // The whole blank run is replaced, which can turn a line break into blanks or blanks
            // into a line break.
            text.replace(t.Pos, t.Len, Pick({"\n", "  ", "\n  ", "\t"}));
        }
    }
    return text;
}

QString TEditMutator::SqliteText()
{
    // Every item reads from table ze, whose columns "a  b", "c d" and v are created in the
    // constructor. The line-comment item ends with "\n" so that the next separator and item are
    // not commented out.
    auto item = [&]() -> QString {
        switch (Below(9)) {
        case 0:
            return QStringLiteral("[a  b]");
        case 1:
            return QStringLiteral("`a  b`");
        case 2:
            return QStringLiteral("\"c d\"");
        case 3:
            return QStringLiteral("[c d] || '  x  '");
        case 4:
            return QStringLiteral("'p\n/\nq  r'");
        case 5:
            return QStringLiteral("'s\n-- t\n  u'");
        case 6:
            return QStringLiteral("length(v) /* a\n/\nb */");
        case 7:
            return QStringLiteral("x'41'");
        default:
            return QStringLiteral("v -- note\n");
        }
    };
    // The query has one to four items, joined by commas placed before or after a line break.
    QString s = QStringLiteral("SELECT ") + item();
    for (int n = Below(4); n > 0; --n)
        s += Pick({", ", " ,", ",\n", "\n, "}) + item();
    s += Pick({" FROM ze", "\nFROM ze", " FROM ze WHERE [a  b] <> 'z  /  z'", "\nFROM ze\nORDER BY 1"});
    // A ";" is added only 30% of the time, so texts both with and without a final ";" are tried.
    if (Chance(30))
        s += QStringLiteral(";");
    return s;
}

int TEditDifferentialResult::Changed() const
{
    // The total is summed over every "tool, reading" entry; Broken below does the same for broken
    // texts.
    int n = 0;
    for (const TEditCount &c : Counts)
        n += c.Changed;
    return n;
}

int TEditDifferentialResult::Broken() const
{
    int n = 0;
    for (const TEditCount &c : Counts)
        n += c.Broken;
    return n;
}

void TEditDifferentialResult::Add(const TEditDifferentialResult &other)
{
    Texts += other.Texts;
    Accepted += other.Accepted;
    for (auto it = other.Counts.begin(); it != other.Counts.end(); ++it) {
        // operator[] creates a zeroed entry for a key this result lacks. An existing sample is
        // kept and only an empty one takes the other result's sample.
        TEditCount &c = Counts[it.key()];
        if (c.ChangedSample.isEmpty())
            c.ChangedSample = it->ChangedSample;
        if (c.BrokenSample.isEmpty())
            c.BrokenSample = it->BrokenSample;
        c.Texts += it->Texts;
        c.Touched += it->Touched;
        c.Refused += it->Refused;
        c.Changed += it->Changed;
        c.Broken += it->Broken;
    }
}

QString TEditDifferentialResult::Report() const
{
    // Accepted counts each text once per reading it ran under, so one statement can count twice.
    QString s = QStringLiteral("%1 texts run, %2 accepted (counted per reading)\n").arg(Texts).arg(Accepted);
    for (auto it = Counts.begin(); it != Counts.end(); ++it) {
        s += QStringLiteral("  %1: %2 texts, %3 touched, %4 refused, %5 changed, %6 broken\n")
                 .arg(it.key())
                 .arg(it->Texts)
                 .arg(it->Touched)
                 .arg(it->Refused)
                 .arg(it->Changed)
                 .arg(it->Broken);
        for (const QString &sample : {it->ChangedSample, it->BrokenSample})
            if (!sample.isEmpty())
                s += "    e.g. " + QString(sample).replace(u'\n', QStringLiteral("⏎")).left(600) + u'\n';
    }
    return s;
}

struct TEditDifferential::TImpl {
    // The scheme that FormatSql and JoinSqlLines take; the constructor fills it in.
    TSqlFountain Scheme;
    // Pg is the PostgreSQL connection; Lite is the SQLite connection that holds table ze.
    std::unique_ptr<TConnection> Pg, Lite;

    // What a text gave, run as the program runs it; "error: ..." when it was not accepted.
    struct TRun {
        bool Accepted = false;
        QStringList Values;
    };

    // Cuts LINES into statements as the program does, then runs each one. A query adds one
    // "|"-joined row per result row, with NULL shown as "(null)"; a command adds "changed N". Each
    // statement is followed by "/", so where the statements break is part of the compared values.
    // Any EZarnError, including the two rejections thrown here, makes the run not accepted and
    // leaves only the error text; other exception types propagate.
    static TRun RunText(TConnection &c, const QStringList &lines, const TSqlSyntax &syntax,
                        const QString &fingerprint)
    {
        TRun out;
        try {
            auto read = [&](const QStringList &sql) {
                TQuery q(&c);
                q.SetSQL(sql);
                q.Open();
                for (; !q.Eof(); q.Next()) {
                    QStringList row;
                    for (int i = 0; i < q.FieldCount(); ++i)
                        row << (q.Fields(i)->IsNull() ? QStringLiteral("(null)") : q.Fields(i)->AsString());
                    out.Values << row.join(u'|');
                }
            };
            for (const QStringList &statement : CutSqlStatements(lines, syntax)) {
                // Each statement's lines are sent joined with CRLF.
                const QString text = statement.join(QStringLiteral("\r\n"));
                if (HoldsSeveralStatements(text, syntax))
                    throw EZarnError(QStringLiteral("several statements"));
                if (EndsTransaction(text, syntax))
                    throw EZarnError(QStringLiteral("ends the transaction"));
                uint8_t kind = SqlKindOf(statement, true, nullptr, syntax);
                // A query whose WITH part writes and returns no result is run with ExecSQL rather
                // than opened.
                if (kind == skQuery && WritingWith(text, syntax) == TWithWrite::NoResult)
                    kind = skCommand;
                if (kind == skQuery) {
                    read(statement);
                } else {
                    TQuery q(&c);
                    q.SetSQL(statement);
                    out.Values << QStringLiteral("changed %1").arg(q.ExecSQL());
                }
                out.Values << QStringLiteral("/");
            }
            // A non-empty fingerprint adds the catalog rows after the statements' values; the
            // SQLite runs pass an empty string.
            if (!fingerprint.isEmpty())
                read({fingerprint});
            out.Accepted = true;
        } catch (const EZarnError &e) {
            out.Values = {QStringLiteral("error: ") + e.Message()};
        }
        return out;
    }

    enum TTool { Format, JoinBlank, Join };
    static QString ToolName(int tool)
    {
        return tool == Format      ? QStringLiteral("整頓")
               : tool == JoinBlank ? QStringLiteral("join with a blank")
                                   : QStringLiteral("join without a blank");
    }
    // LINES after TOOL, read as SYNTAX says; nothing when the tool refused the text.
    std::optional<QStringList> Apply(int tool, const QStringList &lines,
                                     std::optional<TSqlSyntax> syntax) const
    {
        try {
            if (tool == Format) {
                const std::optional<QStringList> out = FormatSql(Scheme, lines, syntax);
                return out ? out->join(u'\n').split(u'\n') : lines;
            }
            return JoinSqlLines(Scheme, lines, tool == JoinBlank, syntax).value_or(lines);
        } catch (const EZarnError &) {
            return std::nullopt;
        }
    }

    // Compares what LINES gives on C (read as SYNTAX) with what each tool's text gives, connected
    // and not; between runs the state goes back to the savepoint zd, and the text's own run stays
    // when KEEP. RUN runs a text; RESTORE goes back to the savepoint.
    template <typename R, typename B>
    void Compare(const QStringList &lines, const TSqlSyntax &syntax, const QString &reading, bool keep, R run,
                 B restore, TEditDifferentialResult &result)
    {
        // Texts counts every text tried, including ones the database later rejects or reads
        // differently twice.
        ++result.Texts;
        struct TForm {
            QString Key;
            std::optional<QStringList> Text;
        };
        QList<TForm> forms;
        // Up to six forms are built (three tools, connected and not); the join without a blank is
        // left out when JoinGlues says it would merge tokens.
        for (int tool : {Format, JoinBlank, Join}) {
            if (tool == Join && JoinGlues(lines))
                continue;
            forms << TForm{ToolName(tool) + ", connected, " + reading, Apply(tool, lines, syntax)};
            forms << TForm{ToolName(tool) + ", not connected, " + reading, Apply(tool, lines, std::nullopt)};
        }
        // Runs are keyed by the resulting text, so identical output from several tools runs only
        // once, and output equal to LINES is not run at all. Each run is rolled back before the
        // next one.
        QMap<QStringList, TRun> runs; // by text
        for (const TForm &form : forms)
            if (form.Text && *form.Text != lines && !runs.contains(*form.Text)) {
                runs.insert(*form.Text, run(*form.Text));
                restore();
            }
        // The original runs twice with a rollback in between; values that differ between the two
        // runs, for example from volatile functions, mean the text is not counted.
        const TRun first = run(lines);
        restore();
        const TRun again = run(lines);
        // With KEEP, an accepted second run stays, so later statements see its objects. Otherwise,
        // or when the run failed, the state goes back to zd.
        if (!keep || !again.Accepted)
            restore();
        // Only texts the database accepts, and reads alike twice, count.
        if (!first.Accepted || first.Values != again.Values)
            return;
        // From here on, every form's entry counts this text, whether or not the tool changed it.
        ++result.Accepted;
        for (const TForm &form : forms) {
            TEditCount &count = result.Counts[form.Key];
            ++count.Texts;
            // A refused text counts only as refused, never as touched, changed or broken.
            if (!form.Text) {
                ++count.Refused;
                continue;
            }
            if (*form.Text == lines)
                continue;
            ++count.Touched;
            // The entry exists because every touched text was run and stored above.
            const TRun &after = runs[*form.Text];
            // A sample reads: the input, "=>" the tool's text, "=>" what it gave, then "expected"
            // and the original's values; both value lists are cut to 300 characters.
            const QString sample = lines.join(u'\n') + QStringLiteral("\n=> ") + form.Text->join(u'\n') +
                                   QStringLiteral("\n=> ") + after.Values.join(u'\n').left(300) +
                                   QStringLiteral("\nexpected ") + first.Values.join(u'\n').left(300);
            // A text the database no longer accepts counts as broken only; "changed" is kept for
            // accepted texts whose values differ.
            if (!after.Accepted) {
                ++count.Broken;
                if (count.BrokenSample.isEmpty())
                    count.BrokenSample = sample;
            } else if (after.Values != first.Values) {
                ++count.Changed;
                if (count.ChangedSample.isEmpty())
                    count.ChangedSample = sample;
            }
        }
    }
};

TEditDifferential::TEditDifferential() : F(std::make_unique<TImpl>())
{
    SetupSqlFountain1(F->Scheme);
    // A data source whose driver leaves an error's rollback to the caller: psqlODBC's own
    // rollback of a statement that the server cannot parse loses the savepoints before it.
    const QString dsn = PgDsn() + QStringLiteral("_editdiff");
    AddPgDsn(dsn, PgPort());
    QFile ini(QString::fromLocal8Bit(qgetenv("ODBCINI")));
    // The line is appended at the end of the ODBCINI file, so it falls in whichever section comes
    // last there; a failed open or write stops the process with qFatal.
    if (!ini.open(QIODevice::Append) || ini.write("Protocol=7.4-0\n") < 0)
        qFatal("cannot extend the ODBC file %s", qPrintable(ini.fileName()));
    ini.close();
    F->Pg = std::make_unique<TConnection>();
    Connect(*F->Pg, dsn);
    F->Lite = std::make_unique<TConnection>();
    Connect(*F->Lite, SqliteDsn());
    // Table ze is rebuilt on every construction with two rows, one of them with a line break and a
    // NULL, matching the names SqliteText uses.
    F->Lite->Execute(QStringLiteral("DROP TABLE IF EXISTS ze"));
    F->Lite->Execute(QStringLiteral("CREATE TABLE ze (\"a  b\" text, \"c d\" text, v text)"));
    F->Lite->Execute(QStringLiteral("INSERT INTO ze VALUES ('1  2', 'p', 'q  r'), ('3', 'x\ny', NULL)"));
}

TEditDifferential::~TEditDifferential() = default;

void TEditDifferential::RunScript(const TCorpusScript &script, int mutants, int step, TEditMutator &mutator,
                                  TEditDifferentialResult &result)
{
    // All PostgreSQL work goes through one connection, so every savepoint and SET LOCAL applies to
    // the same transaction.
    TConnection &c = *F->Pg;
    // What a run wrote in the schema, as text: functions with their bodies, relations with their
    // columns, defaults and view definitions, types, operators, constraints, indexes, triggers,
    // aggregates' initial values, access rights and comments. A run's rows are those whose xmin is
    // at least the transaction id the run began with (%2); %1 is the schema.
    const QString fingerprintText = QStringLiteral(
        "SELECT d FROM ("
        "SELECT 'f ' || p.oid::regprocedure::text || ' ' || p.prokind::text || p.provolatile::text || "
        "p.proisstrict::text || ' ' || coalesce(pg_get_function_result(p.oid), '') || ' ' || "
        "coalesce(p.prosrc, '') "
        "|| ' ' || coalesce(pg_get_function_sqlbody(p.oid), '') || ' ' || coalesce(p.probin, '') || ' ' || "
        "coalesce(array_to_string(p.proconfig, ','), '') || ' ' || coalesce(p.proacl::text, '') AS d "
        "FROM pg_proc p WHERE p.pronamespace = %1 AND age(p.xmin) <= %2 "
        "UNION ALL SELECT 'r ' || c.relname || ' ' || c.relkind::text || ' ' || coalesce(c.relacl::text, '') "
        "|| ' ' "
        "|| CASE WHEN c.relkind IN ('v', 'm') THEN pg_get_viewdef(c.oid) ELSE '' END FROM pg_class c WHERE "
        "c.relnamespace = %1 AND age(c.xmin) <= %2 "
        "UNION ALL SELECT 'a ' || c.relname || '.' || a.attname || ' ' || format_type(a.atttypid, "
        "a.atttypmod) "
        "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid WHERE c.relnamespace = %1 AND a.attnum > "
        "0 AND "
        "NOT a.attisdropped AND age(a.xmin) <= %2 "
        "UNION ALL SELECT 'ad ' || c.relname || '.' || a.attname || ' ' || pg_get_expr(d.adbin, d.adrelid) "
        "FROM "
        "pg_attrdef d JOIN pg_attribute a ON a.attrelid = d.adrelid AND a.attnum = d.adnum JOIN pg_class c "
        "ON c.oid "
        "= d.adrelid WHERE c.relnamespace = %1 AND age(d.xmin) <= %2 "
        "UNION ALL SELECT 'c ' || conname || ' ' || pg_get_constraintdef(oid) FROM pg_constraint WHERE "
        "connamespace = %1 AND age(xmin) <= %2 "
        "UNION ALL SELECT 't ' || t.typname || ' ' || t.typtype::text || ' ' || coalesce(t.typdefault, '') "
        "FROM "
        "pg_type t WHERE t.typnamespace = %1 AND age(t.xmin) <= %2 "
        "UNION ALL SELECT 'e ' || e.enumtypid::regtype::text || ' ' || e.enumlabel FROM pg_enum e JOIN "
        "pg_type t "
        "ON t.oid = e.enumtypid WHERE t.typnamespace = %1 AND age(e.xmin) <= %2 "
        "UNION ALL SELECT 'o ' || o.oid::regoperator::text || ' ' || o.oprcode::text FROM pg_operator o "
        "WHERE "
        "o.oprnamespace = %1 AND age(o.xmin) <= %2 "
        "UNION ALL SELECT 'g ' || g.aggfnoid::regprocedure::text || ' ' || coalesce(g.agginitval, '') FROM "
        "pg_aggregate g JOIN pg_proc p ON p.oid = g.aggfnoid WHERE p.pronamespace = %1 AND age(g.xmin) <= %2 "
        "UNION ALL SELECT 'i ' || pg_get_indexdef(i.indexrelid) FROM pg_index i JOIN pg_class c ON c.oid = "
        "i.indrelid WHERE c.relnamespace = %1 AND age(i.xmin) <= %2 "
        "UNION ALL SELECT 'tg ' || pg_get_triggerdef(t.oid) FROM pg_trigger t JOIN pg_class c ON c.oid = "
        "t.tgrelid "
        "WHERE c.relnamespace = %1 AND NOT t.tgisinternal AND age(t.xmin) <= %2 "
        "UNION ALL SELECT 'd ' || pg_describe_object(d.classoid, d.objoid, d.objsubid) || ' ' || "
        "d.description "
        "FROM pg_description d WHERE age(d.xmin) <= %2 AND (pg_identify_object(d.classoid, d.objoid, "
        "d.objsubid)).schema = '%3'"
        ") x ORDER BY d");
    // The fingerprint of a run that begins now: a row written in the run's savepoint gives the
    // transaction id its statements write with.
    auto fingerprint = [&] {
        // Called once per run, before RunText. The marker row is written inside the savepoint, and
        // the rollback after the run removes it again.
        odbc::THandle h = c.NewStatement();
        h.Check(SQLExecDirect(h,
                              reinterpret_cast<SQLCHAR *>(const_cast<char *>(
                                  "INSERT INTO zdiff_mark VALUES (1) RETURNING xmin::text")),
                              SQL_NTS),
                "SQLExecDirect");
        h.Check(h.Fetch(), "SQLFetch");
        QString xid;
        odbc::GetText(h, 1, xid);
        // arg() with three strings fills %1, %2 and %3 in one pass, so text put in for one marker
        // is not read again as another.
        return fingerprintText.arg(QStringLiteral("'") + Schema +
                                       QStringLiteral("'::pg_catalog.regnamespace"),
                                   QStringLiteral("age('%1'::xid)").arg(xid), Schema);
    };
    // Each script runs twice, with standard_conforming_strings on and then off, and the syntax
    // passed to the tools carries the same flag, so backslashes in strings are read alike by both.
    for (bool standard : {true, false}) {
        const TSqlSyntax syntax(TSqlDialect::PostgreSQL, standard);
        const QString reading = standard ? QStringLiteral("strings on") : QStringLiteral("strings off");
        // One transaction per reading, always rolled back, so CREATE SCHEMA succeeds again on the
        // second pass and nothing lasts past the call.
        c.BeginTrans();
        try {
            c.Execute(QStringLiteral("CREATE SCHEMA ") + Schema);
            // SET LOCAL lasts until the transaction ends; ScriptStatements already dropped the
            // statements that would change these settings.
            c.Execute(QStringLiteral("SET LOCAL search_path = ") + Schema + QStringLiteral(", public"));
            c.Execute(QStringLiteral("SET LOCAL standard_conforming_strings = ") + (standard ? "on" : "off"));
            // client_min_messages = error keeps the server's notices and warnings out of the run.
            c.Execute(QStringLiteral("SET LOCAL client_min_messages = error"));
            // This temp table holds the marker row that fingerprint inserts; ON COMMIT DROP ties
            // the table to this transaction.
            c.Execute(QStringLiteral("CREATE TEMP TABLE zdiff_mark (x int) ON COMMIT DROP"));
            for (qsizetype k = 0; k < script.Statements.size(); ++k) {
                const QString &statement = script.Statements[k];
                if (qEnvironmentVariableIsSet("ZARN_EDITDIFF_VERBOSE"))
                    qInfo("%s %lld: %s", qPrintable(script.Name), static_cast<long long>(k),
                          qPrintable(statement.left(100)));
                // Each statement gets its own savepoint zd, which every restore goes back to.
                Control(c, "SAVEPOINT zd");
                auto run = [&](const QStringList &lines) {
                    TImpl::TRun r = TImpl::RunText(c, lines, syntax, fingerprint());
                    if (qEnvironmentVariableIsSet("ZARN_EDITDIFF_VERBOSE"))
                        qInfo("  run %s\n  -> %s", qPrintable(lines.join(u'\n')),
                              qPrintable(r.Values.join(u'\n').left(200)));
                    return r;
                };
                auto restore = [&] { Control(c, "ROLLBACK TO SAVEPOINT zd"); };
                // Only every STEP-th statement, starting with the first, is compared; STEP must be
                // above zero. Its mutants run first and are always rolled back, then the statement
                // itself runs with KEEP. The other statements simply run, and are rolled back only
                // when not accepted, so later statements still find what earlier ones created.
                if (k % step == 0)
                    for (int m = 0; m < mutants; ++m)
                        F->Compare(EditorLines(mutator.Mutate(statement, syntax)), syntax, reading, false,
                                   run, restore, result);
                // The statement itself, whose run stays for the statements after it.
                if (k % step == 0)
                    F->Compare(EditorLines(statement), syntax, reading, true, run, restore, result);
                else if (!run(EditorLines(statement)).Accepted)
                    restore();
                // Releasing zd keeps the statement's accepted run in the transaction before the
                // next statement takes a new savepoint.
                Control(c, "RELEASE SAVEPOINT zd");
            }
        } catch (...) {
            // The transaction is rolled back on any exception before it is rethrown, so the schema
            // never stays behind.
            c.RollbackTrans();
            throw;
        }
        c.RollbackTrans();
    }
}

void TEditDifferential::RunSqlite(int texts, int mutants, TEditMutator &mutator,
                                  TEditDifferentialResult &result)
{
    // The SQLite texts are only SELECTs over ze, so there is nothing to roll back: restore does
    // nothing and no fingerprint is read.
    TConnection &c = *F->Lite;
    const TSqlSyntax syntax(TSqlDialect::SQLite);
    auto run = [&](const QStringList &lines) { return TImpl::RunText(c, lines, syntax, QString()); };
    auto restore = [] {};
    for (int i = 0; i < texts; ++i) {
        const QString text = mutator.SqliteText();
        // The generated text is compared first, then each of its mutants, all under the reading
        // "sqlite".
        F->Compare(EditorLines(text), syntax, QStringLiteral("sqlite"), false, run, restore, result);
        for (int m = 0; m < mutants; ++m)
            F->Compare(EditorLines(mutator.Mutate(text, syntax)), syntax, QStringLiteral("sqlite"), false,
                       run, restore, result);
    }
}

} // namespace ZarnTest
