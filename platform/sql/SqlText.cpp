#include "platform/sql/SqlText.h"

#include "platform/text/Cp932.h"

namespace zarn
{

namespace
{

QString LeftBytes(QStringView s, int maxBytes)
{
    qsizetype i = 0;
    int bytes = 0;
    while (i < s.size()) {
        int n = Cp932CharBytes(s, i);
        if (bytes + n > maxBytes)
            break;
        bytes += n;
        ++i;
    }
    return s.left(i).toString();
}

bool IsControl(QChar c) { return c.unicode() <= 32; }

// The tokens of SQL that are not blanks or comments.
QList<TSqlToken> Solid(QStringView sql, const TSqlReading &reading)
{
    QList<TSqlToken> out;
    for (const TSqlToken &t : SqlTokens(sql, reading))
        if (!t.IsBlank())
            out.append(t);
    return out;
}

bool IsSemicolon(QStringView sql, const TSqlToken &t)
{
    return t.Kind == TSqlTokenKind::Symbol && sql[t.Pos] == QLatin1Char(';');
}

// The solid tokens of a statement after the empty statements (";") before it, which the servers
// skip.
QList<TSqlToken> StatementTokens(QStringView sql, const TSqlReading &reading)
{
    QList<TSqlToken> out = Solid(sql, reading);
    qsizetype k = 0;
    while (k < out.size() && IsSemicolon(sql, out[k]))
        ++k;
    out.remove(0, k);
    return out;
}

bool IsName(const TSqlToken &t) { return t.Kind == TSqlTokenKind::Word || t.Kind == TSqlTokenKind::QuotedName; }

// The words of a name and what stands around it, as the WITH and write checks read a text.
struct TNames {
    QStringList Names;        // lower-cased
    QList<qsizetype> Ends;    // position after each name
    QList<int> Depths;        // parentheses open around each name
    QList<QChar> Follows;     // the mark just before each name ("(", ")", ","), or null after a name
};

TNames NamesOf(QStringView sql, const TSqlReading &reading)
{
    TNames out;
    QChar mark;
    for (const TSqlToken &t : Solid(sql, reading)) {
        if (IsName(t)) {
            out.Names << TokenName(sql, t).toLower();
            out.Ends << t.End();
            out.Depths << t.Depth;
            out.Follows << mark;
            mark = QChar();
        } else if (t.Kind == TSqlTokenKind::Symbol || t.Kind == TSqlTokenKind::Number) {
            mark = sql[t.End() - 1];
        } else {
            mark = QChar();
        }
    }
    return out;
}

// What a reading PRAGMA of SQLite names: these return rows and change nothing.
bool IsReadingPragma(const QString &name)
{
    static const QStringList reading = {
        QStringLiteral("TABLE_INFO"),      QStringLiteral("TABLE_XINFO"),     QStringLiteral("TABLE_LIST"),
        QStringLiteral("INDEX_LIST"),      QStringLiteral("INDEX_INFO"),      QStringLiteral("INDEX_XINFO"),
        QStringLiteral("FOREIGN_KEY_LIST"), QStringLiteral("DATABASE_LIST"),  QStringLiteral("COLLATION_LIST"),
        QStringLiteral("FUNCTION_LIST"),   QStringLiteral("MODULE_LIST"),     QStringLiteral("PRAGMA_LIST"),
        QStringLiteral("COMPILE_OPTIONS"), QStringLiteral("INTEGRITY_CHECK"), QStringLiteral("QUICK_CHECK"),
        QStringLiteral("FOREIGN_KEY_CHECK")};
    return reading.contains(name);
}

// The kind of a statement that returns rows although it does not start with SELECT or WITH.
bool ReturnsRows(QStringView sql, const QList<TSqlToken> &words, TSqlDialect dialect)
{
    if (dialect == TSqlDialect::Whole || words.isEmpty())
        return false;
    const QString first = TokenName(sql, words[0]);
    if (first == QLatin1String("EXPLAIN"))
        return true;
    if (dialect == TSqlDialect::PostgreSQL)
        return first == QLatin1String("SHOW") || first == QLatin1String("TABLE") || first == QLatin1String("VALUES");
    // The SQLite driver gives no result set for a VALUES statement.
    if (first != QLatin1String("PRAGMA") || words.size() < 2 || !IsName(words[1]))
        return false;
    // PRAGMA [schema.]name, or name(argument); never an assignment.
    int k = 1;
    if (words.size() > 3 && words[2].Kind == TSqlTokenKind::Symbol && sql[words[2].Pos] == QLatin1Char('.'))
        k = 3;
    if (!IsName(words[k]) || !IsReadingPragma(TokenName(sql, words[k]).toUpper()))
        return false;
    for (int i = k + 1; i < words.size(); ++i)
        if (words[i].Kind == TSqlTokenKind::Symbol && sql[words[i].Pos] == QLatin1Char('='))
            return false;
    return true;
}

} // namespace

QString AsciiUpper(QStringView s)
{
    QString r = s.toString();
    for (QChar &c : r)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return r;
}

QString TrimControls(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsControl(s[b]))
        ++b;
    while (e > b && IsControl(s[e - 1]))
        --e;
    return s.mid(b, e - b).toString();
}

namespace
{

// Cuts LINES as the run does: the statements' lines into STATEMENTS and the lines that end a
// statement into SEPARATORS (either may be null).
void CutLines(const QStringList &lines, const TSqlSyntax &syntax, QList<QStringList> *statements,
              QList<qsizetype> *separators)
{
    const TSqlReading reading = TSqlReading::Server(syntax);
    QStringList current;
    auto finish = [&](qsizetype separator) {
        if (statements && !current.isEmpty())
            statements->append(current);
        current.clear();
        if (separators && separator >= 0)
            separators->append(separator);
    };
    // The text from line FIRST on is read in one go; a "/" line inside a literal or comment that
    // never ends still ends the statement, and the reading starts again after it.
    qsizetype first = 0;
    while (first < lines.size()) {
        QString text;
        QList<qsizetype> starts;
        for (qsizetype k = first; k < lines.size(); ++k) {
            starts << text.size();
            text += lines[k];
            text += QLatin1Char('\n');
        }
        const QList<TSqlToken> tokens = SqlTokens(text, reading);
        // For each character, whether it lies inside a token that spans lines; found by walking the
        // tokens along the lines.
        auto insideAt = [&](qsizetype pos, qsizetype &t) -> const TSqlToken * {
            while (t < tokens.size() && tokens[t].End() <= pos)
                ++t;
            if (t < tokens.size() && tokens[t].Pos < pos && tokens[t].Kind != TSqlTokenKind::Space &&
                tokens[t].Kind != TSqlTokenKind::LineComment)
                return &tokens[t];
            return nullptr;
        };
        qsizetype t = 0;
        qsizetype restart = -1;
        for (qsizetype k = first; k < lines.size(); ++k) {
            const QString &raw = lines[k];
            const qsizetype start = starts[k - first];
            const TSqlToken *open = insideAt(start, t);
            const bool startsInside = open != nullptr;
            const TSqlToken *close = insideAt(start + raw.size(), t);
            const bool endsInside = close != nullptr;
            if (startsInside) {
                if (open->Unterminated && TrimControls(raw) == QLatin1String("/")) {
                    finish(k);
                    restart = k + 1;
                    break;
                }
                qsizetype e = raw.size();
                if (!endsInside)
                    while (e > 0 && IsControl(raw[e - 1]))
                        --e;
                current.append(raw.left(e));
                continue;
            }
            // The line starts outside every literal and comment.
            qsizetype b = 0;
            while (b < raw.size() && (IsControl(raw[b]) || (reading.BomBlank && raw[b].unicode() == 0xFEFF)))
                ++b;
            qsizetype e = raw.size();
            if (!endsInside)
                while (e > b && IsControl(raw[e - 1]))
                    --e;
            const QString line = raw.mid(b, e - b);
            if (line.isEmpty())
                continue;
            if (line == QLatin1String("/") && !endsInside) {
                finish(k);
                continue;
            }
            // (PostgreSQL ends the comment at a carriage return: what follows it on the line stays.)
            if (line.startsWith(QLatin1String("--")) &&
                !(reading.CrEndsComment && line.contains(QLatin1Char('\r')) &&
                  !TrimControls(QStringView(line).mid(line.indexOf(QLatin1Char('\r')))).isEmpty()))
                continue;
            current.append(line);
        }
        if (restart < 0)
            break;
        first = restart;
    }
    finish(-1);
}

} // namespace

QList<QStringList> CutSqlStatements(const QStringList &lines, const TSqlSyntax &syntax)
{
    QList<QStringList> statements;
    CutLines(lines, syntax, &statements, nullptr);
    return statements;
}

QList<qsizetype> SqlSeparatorLines(const QStringList &lines, const TSqlSyntax &syntax)
{
    QList<qsizetype> separators;
    CutLines(lines, syntax, nullptr, &separators);
    return separators;
}

QStringList ExplainStatementLines(const QStringList &editorLines)
{
    QStringList statement;
    for (const QString &line : editorLines) {
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('/')))
            break;
        const QString trimmed = TrimControls(line);
        if (!trimmed.isEmpty())
            statement.append(trimmed);
    }
    return statement;
}

QString LeadingKeyword(QStringView sql, const TSqlSyntax &syntax)
{
    const QList<TSqlToken> words = StatementTokens(sql, TSqlReading::Server(syntax));
    return !words.isEmpty() && words[0].Kind == TSqlTokenKind::Word ? TokenName(sql, words[0]) : QString();
}

namespace
{

uint8_t FirstLineKind(const QString &text, const QList<TSqlToken> &words, bool notOracle, QString *descTableName,
                      TSqlDialect dialect)
{
    // The statement read from its first word after comments, to the end of that line.
    QString first;
    if (!words.isEmpty()) {
        const qsizetype from = words[0].Pos;
        qsizetype to = text.indexOf(QLatin1Char('\n'), from);
        if (to < 0)
            to = text.size();
        first = AsciiUpper(TrimControls(QStringView(text).mid(from, to - from)));
    }
    if (first.startsWith(QLatin1String("SELECT")) || first.startsWith(QLatin1String("WITH")))
        return skQuery;
    if (first.startsWith(QLatin1String("DESC ")) && !notOracle) {
        if (descTableName)
            *descTableName = LeftBytes(QStringView(first).mid(5), 100);
        return skColumnDefs;
    }
    if (ReturnsRows(text, words, dialect))
        return skQuery;
    return skCommand;
}

// PostgreSQL's kind by what the statement returns, where its first line does not tell.
uint8_t PgKind(QStringView text, const QList<TSqlToken> &words, uint8_t byFirstLine)
{
    auto word = [&](int k) { return k >= 0 && k < words.size() && IsName(words[k]) ? TokenName(text, words[k]) : QString(); };
    // "(SELECT 1)", "((VALUES (1)))": the statement inside the parentheses.
    int k = 0;
    while (k < words.size() && words[k].Kind == TSqlTokenKind::Symbol && text[words[k].Pos] == QLatin1Char('('))
        ++k;
    const int depth = k;
    const QString verb = word(k);
    if (k > 0 && (verb == QLatin1String("SELECT") || verb == QLatin1String("VALUES") ||
                  verb == QLatin1String("TABLE") || verb == QLatin1String("WITH")))
        return skQuery;
    auto atTop = [&](const QString &w) {
        for (int i = k + 1; i < words.size(); ++i)
            if (words[i].Depth == depth && word(i) == w && (w != QLatin1String("INTO") ||
                                                            (word(i - 1) != QLatin1String("INSERT") &&
                                                             word(i - 1) != QLatin1String("MERGE"))))
                return true;
        return false;
    };
    // INSERT, UPDATE, DELETE or MERGE with RETURNING return their rows.
    if (byFirstLine == skCommand &&
        (verb == QLatin1String("INSERT") || verb == QLatin1String("UPDATE") || verb == QLatin1String("DELETE") ||
         verb == QLatin1String("MERGE")) &&
        atTop(QStringLiteral("RETURNING")))
        return skQuery;
    // SELECT ... INTO creates a table and returns nothing.
    if (byFirstLine == skQuery && (verb == QLatin1String("SELECT") || verb == QLatin1String("WITH")) &&
        atTop(QStringLiteral("INTO")))
        return skCommand;
    return byFirstLine;
}

} // namespace

uint8_t SqlKindOf(const QStringList &lines, bool notOracle, QString *descTableName, const TSqlSyntax &syntax)
{
    const QString text = lines.join(QLatin1Char('\n'));
    const QList<TSqlToken> words = StatementTokens(text, TSqlReading::Server(syntax));
    const uint8_t kind = FirstLineKind(text, words, notOracle, descTableName, syntax.Dialect);
    return syntax.Dialect == TSqlDialect::PostgreSQL && kind != skColumnDefs ? PgKind(text, words, kind) : kind;
}

bool IsDataCommand(QStringView sql, const TSqlSyntax &syntax)
{
    const QString first = LeadingKeyword(sql, syntax);
    for (const char *word : {"INSERT", "UPDATE", "DELETE", "REPLACE", "MERGE"})
        if (first == QLatin1String(word))
            return true;
    return WritingWith(sql, syntax) != TWithWrite::None;
}

bool EndsTransaction(QStringView sql, const TSqlSyntax &syntax)
{
    const QList<TSqlToken> words = StatementTokens(sql, TSqlReading::Server(syntax));
    if (words.isEmpty() || words[0].Kind != TSqlTokenKind::Word)
        return false;
    const QString first = TokenName(sql, words[0]);
    auto word = [&](int k) { return k < words.size() ? TokenName(sql, words[k]) : QString(); };
    if (first == QLatin1String("COMMIT") || first == QLatin1String("END") || first == QLatin1String("ABORT"))
        return true;
    if (first == QLatin1String("PREPARE"))
        return word(1) == QLatin1String("TRANSACTION");
    if (first == QLatin1String("ROLLBACK")) {
        // ROLLBACK [WORK | TRANSACTION] TO [SAVEPOINT] name keeps the transaction.
        int k = 1;
        if (word(k) == QLatin1String("WORK") || word(k) == QLatin1String("TRANSACTION"))
            ++k;
        return word(k) != QLatin1String("TO");
    }
    return false;
}

namespace
{

// PostgreSQL's SQL-standard routine body: CREATE [OR REPLACE] FUNCTION or PROCEDURE ... BEGIN
// ATOMIC statements; ... END is one statement, the ";" of its statements included. The body ends
// at the first END that follows a ";" or ATOMIC itself, as early as the server's grammar allows;
// a second BEGIN ATOMIC gives up (every ";" then ends the statement).
class TRoutineBody
{
public:
    // Takes the solid token K of TOKENS; OPEN: the statement has tokens before K.
    void Read(QStringView sql, const QList<TSqlToken> &tokens, int k, bool open)
    {
        if (!open) {
            FStart = k;
            FState = TState::Before;
        }
        const QString w = Word(sql, tokens, k);
        if (w.isEmpty())
            return;
        if (w == QLatin1String("ATOMIC") && tokens[k].Depth == 0 &&
            Word(sql, tokens, k - 1) == QLatin1String("BEGIN") && k - 1 > FStart) {
            FState = FState == TState::Before && IsRoutine(sql, tokens) ? TState::Inside : TState::GivenUp;
        } else if (w == QLatin1String("END") && FState == TState::Inside && tokens[k].Depth == 0 &&
                   (IsSemicolon(sql, tokens[k - 1]) || Word(sql, tokens, k - 1) == QLatin1String("ATOMIC"))) {
            FState = TState::After;
        }
    }
    bool Inside() const { return FState == TState::Inside; }

private:
    static QString Word(QStringView sql, const QList<TSqlToken> &tokens, int k)
    {
        return k >= 0 && k < tokens.size() && tokens[k].Kind == TSqlTokenKind::Word
                   ? TokenName(sql, tokens[k])
                   : QString();
    }
    bool IsRoutine(QStringView sql, const QList<TSqlToken> &tokens) const
    {
        int k = FStart;
        if (Word(sql, tokens, k++) != QLatin1String("CREATE"))
            return false;
        if (Word(sql, tokens, k) == QLatin1String("OR")) {
            if (Word(sql, tokens, k + 1) != QLatin1String("REPLACE"))
                return false;
            k += 2;
        }
        const QString what = Word(sql, tokens, k);
        return what == QLatin1String("FUNCTION") || what == QLatin1String("PROCEDURE");
    }

    enum class TState { Before, Inside, After, GivenUp } FState = TState::Before;
    int FStart = 0;
};

} // namespace

bool HoldsSeveralStatements(QStringView sql, const TSqlSyntax &syntax)
{
    const TSqlDialect dialect = syntax.Dialect;
    for (const TSqlReading &r : CheckReadings(syntax)) {
        const QList<TSqlToken> tokens = Solid(sql, r);
        auto word = [&](int k) {
            return k < tokens.size() && tokens[k].Kind == TSqlTokenKind::Word ? TokenName(sql, tokens[k]) : QString();
        };
        // SQLite reads CREATE TRIGGER ... BEGIN ...; END as one statement: there a ";" ends it only
        // after the word END, as its own completeness check does.
        const bool trigger = dialect == TSqlDialect::SQLite && word(0) == QLatin1String("CREATE") &&
                             (word(1) == QLatin1String("TRIGGER") ||
                              ((word(1) == QLatin1String("TEMP") || word(1) == QLatin1String("TEMPORARY")) &&
                               word(2) == QLatin1String("TRIGGER")));
        // A ";" with no statement before it ends an empty one, which no database runs.
        bool ended = false, open = false;
        TRoutineBody body;
        for (int k = 0; k < tokens.size(); ++k) {
            const bool semicolon = IsSemicolon(sql, tokens[k]);
            if (dialect == TSqlDialect::PostgreSQL)
                body.Read(sql, tokens, k, open);
            if (semicolon && (!trigger || !open || word(k - 1) == QLatin1String("END")) && !body.Inside()) {
                ended = ended || open;
                open = false;
                continue;
            }
            if (ended)
                return true;
            open = true;
        }
    }
    return false;
}

QStringList SqlNames(QStringView sql, const TSqlSyntax &syntax)
{
    QStringList names;
    for (const TSqlReading &r : CheckReadings(syntax)) {
        for (const TSqlToken &t : Solid(sql, r)) {
            if (!IsName(t))
                continue;
            if (t.Kind == TSqlTokenKind::QuotedName && TokenText(sql, t).startsWith(QLatin1String("U&"), Qt::CaseInsensitive)) {
                if (!names.contains(QStringLiteral("u&")))
                    names << QStringLiteral("u&");
                continue;
            }
            for (const QString &part : TokenName(sql, t).toLower().split(QLatin1Char('.'), Qt::SkipEmptyParts))
                if (!names.contains(part))
                    names << part;
        }
    }
    return names;
}

bool QueryMayWrite(QStringView sql, const TSqlSyntax &syntax)
{
    switch (syntax.Dialect) {
    case TSqlDialect::PostgreSQL:
        return true; // any function it calls may write
    case TSqlDialect::SQLite: {
        for (const TSqlReading &r : CheckReadings(syntax)) {
            const TNames scan = NamesOf(sql, r);
            for (int k = 0; k < scan.Names.size(); ++k) {
                const QString &w = scan.Names[k];
                if (w == QLatin1String("insert") || w == QLatin1String("update") ||
                    w == QLatin1String("delete"))
                    return true;
                if (w == QLatin1String("replace")) {
                    qsizetype i = scan.Ends[k];
                    while (i < sql.size() && sql[i].isSpace())
                        ++i;
                    if (i >= sql.size() || sql[i] != QLatin1Char('('))
                        return true;
                }
            }
        }
        return false;
    }
    case TSqlDialect::Whole:
        break;
    }
    return false;
}

TWithWrite WritingWith(QStringView sql, const TSqlSyntax &syntax)
{
    const TSqlDialect dialect = syntax.Dialect;
    auto changing = [dialect](const QString &w) {
        return w == QLatin1String("insert") || w == QLatin1String("update") || w == QLatin1String("delete") ||
               (dialect == TSqlDialect::PostgreSQL && w == QLatin1String("merge")) ||
               (dialect == TSqlDialect::SQLite && w == QLatin1String("replace"));
    };
    TWithWrite found = TWithWrite::None;
    for (const TSqlReading &r : CheckReadings(syntax)) {
        const TNames scan = NamesOf(sql, r);
        if (scan.Names.isEmpty() || scan.Names[0] != QLatin1String("with") || scan.Depths[0] != 0 ||
            !scan.Follows[0].isNull())
            continue;
        bool writes = false;
        bool result = false;
        bool main = false;
        for (int k = 1; k < scan.Names.size(); ++k) {
            const QString &w = scan.Names[k];
            const int depth = scan.Depths[k];
            const QChar follows = scan.Follows[k];
            if (depth == 1 && follows == QLatin1Char('(') &&
                (scan.Names[k - 1] == QLatin1String("as") ||
                 scan.Names[k - 1] == QLatin1String("materialized")) &&
                scan.Depths[k - 1] == 0 && changing(w)) {
                writes = true; // a data-modifying statement in the WITH list
            } else if (depth == 0 && follows == QLatin1Char(')') && !main && w != QLatin1String("as") &&
                       w != QLatin1String("search") && w != QLatin1String("cycle")) {
                main = true; // the first word after the WITH list (not after a column list)
                if (changing(w))
                    writes = true; // the statement after the WITH list changes data
                else if (w == QLatin1String("select") || w == QLatin1String("values") ||
                         w == QLatin1String("table"))
                    result = true;
            } else if (depth == 0 && w == QLatin1String("returning")) {
                result = true;
            }
        }
        if (writes)
            found = result || found == TWithWrite::Result ? TWithWrite::Result : TWithWrite::NoResult;
    }
    return found;
}

bool IsSingleTableSelect(QStringView sql, const TSqlSyntax &syntax)
{
    // Top-level words and punctuation; literals and quoted names stand as "name".
    QStringList tokens;
    for (const TSqlToken &t : Solid(sql, TSqlReading::Server(syntax))) {
        if (t.Depth > 0)
            continue;
        switch (t.Kind) {
        case TSqlTokenKind::Word:
        case TSqlTokenKind::Number:
            tokens << AsciiUpper(TokenText(sql, t));
            break;
        case TSqlTokenKind::String:
        case TSqlTokenKind::QuotedName:
            tokens << QStringLiteral("name");
            break;
        default:
            if (sql[t.Pos] != QLatin1Char('.') && sql[t.Pos] != QLatin1Char(')'))
                tokens << sql.mid(t.Pos, 1).toString();
            break;
        }
    }
    static const QStringList setOps = {QStringLiteral("UNION"), QStringLiteral("INTERSECT"),
                                       QStringLiteral("EXCEPT"), QStringLiteral("MINUS")};
    static const QStringList ends = {QStringLiteral("WHERE"),  QStringLiteral("GROUP"),  QStringLiteral("ORDER"),
                                     QStringLiteral("HAVING"), QStringLiteral("LIMIT"),  QStringLiteral("OFFSET"),
                                     QStringLiteral("FETCH"),  QStringLiteral("FOR"),    QStringLiteral("WINDOW"),
                                     QStringLiteral("CONNECT"), QStringLiteral("START"), QStringLiteral(";")};
    if (tokens.isEmpty() || tokens[0] != QLatin1String("SELECT"))
        return false;
    const qsizetype from = tokens.indexOf(QStringLiteral("FROM"));
    if (from < 0 || from + 1 >= tokens.size() || tokens[from + 1] == QLatin1String("("))
        return false;
    for (const QString &t : tokens)
        if (setOps.contains(t))
            return false;
    for (qsizetype i = from + 1; i < tokens.size() && !ends.contains(tokens[i]); ++i)
        if (tokens[i] == QLatin1String(",") || tokens[i] == QLatin1String("JOIN") || tokens[i] == QLatin1String("("))
            return false;
    return true;
}

} // namespace zarn
