/*
 * Rewrites Oracle SQL into PostgreSQL text that the oraemu schema can run. Parse turns the text
 * into tokens, with each parenthesis becoming a nested Group node. TranslateLevel handles each
 * nesting level and the set-operator blocks within it. Each block is cut into clauses, and those
 * clauses are rewritten for ROWNUM limits, (+) outer joins, Oracle column labels and CONNECT BY
 * before Render joins the tokens back into text. Blank and comment tokens are carried along, so
 * the input's layout survives wherever nothing was rewritten. EXPLAIN PLAN and ALTER ... COMPILE
 * become CALLs, and anything the rewrites cannot map throws EZarnError.
 */
#include "OraTranslate.h"

#include "platform/ui/Errors.h"

#include <QMap>
#include <QSet>
#include <QVector>

namespace ZarnOra
{

namespace
{

// Space and Comment are the kinds NextSig and PrevSig skip. Group holds a parenthesis's contents
// in Kids. Raw marks text produced by the rewrites; it never matches IsWord or IsOp.
enum class TKind { Space, Comment, Word, Quoted, String, Number, Op, Group, Raw };

struct TNode {
    TKind Kind = TKind::Raw;
    QString Text;        // the token's text; unused for a group
    QVector<TNode> Kids; // a group's contents, between its parentheses
};
using TNodes = QVector<TNode>;

// Every translation failure goes through here, so callers see one exception type with one message
// prefix.
[[noreturn]] void Fail(const QString &what)
{
    throw zarn::EZarnError(QStringLiteral("Oracle stand-in cannot translate: ") + what);
}

TNode Raw(const QString &text)
{
    return TNode{TKind::Raw, text, {}};
}

QString Render(const TNodes &nodes);

QString Render(const TNode &n)
{
    // Groups get their parentheses back here, since Parse keeps no '(' or ')' tokens.
    return n.Kind == TKind::Group ? '(' + Render(n.Kids) + ')' : n.Text;
}

QString Render(const TNodes &nodes)
{
    QString s;
    for (const TNode &n : nodes)
        s += Render(n);
    return s;
}

// ---------------------------------------------------------------------------------------------------
// Lexer and parenthesis tree

bool IsWordChar(QChar c)
{
    // Any non-ASCII character that is not a space counts as part of a word, so names in other
    // scripts lex as one Word.
    return c.isLetterOrNumber() || c == '_' || c == '$' || c == '#' || (c.unicode() > 127 && !c.isSpace());
}

TNodes Parse(const QString &sql)
{
    // A stack of open levels: index 0 is the statement, each '(' pushes a level, and each ')'
    // folds the top level into a Group appended to the level below.
    QVector<TNodes> stack(1);
    const int n = sql.size();
    int i = 0;
    auto push = [&](TKind kind, int from) { stack.last().append(TNode{kind, sql.mid(from, i - from), {}}); };
    while (i < n) {
        const int start = i;
        const QChar c = sql[i];
        if (c.isSpace()) {
            while (i < n && sql[i].isSpace())
                ++i;
            push(TKind::Space, start);
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            // The line break itself is left for the next Space token.
            while (i < n && sql[i] != '\n' && sql[i] != '\r')
                ++i;
            push(TKind::Comment, start);
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            int end = sql.indexOf(QStringLiteral("*/"), i + 2);
            // An unclosed block comment runs to the end of the text instead of failing.
            i = end < 0 ? n : end + 2;
            push(TKind::Comment, start);
        } else if (c == '\'' || c == '"') {
            ++i;
            while (i < n) {
                if (sql[i] == c) {
                    // A doubled quote character is an escaped one, so 'it''s' stays one String
                    // token.
                    if (i + 1 < n && sql[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            if (i >= n)
                Fail(QStringLiteral("unterminated quote"));
            ++i;
            push(c == '\'' ? TKind::String : TKind::Quoted, start);
        } else if (c.isDigit()) {
            // Only digits and dots are taken, so 1.5e3 lexes as the Number 1.5 followed by the
            // Word e3.
            while (i < n && (sql[i].isDigit() || sql[i] == '.'))
                ++i;
            push(TKind::Number, start);
        } else if (IsWordChar(c)) {
            while (i < n && IsWordChar(sql[i]))
                ++i;
            push(TKind::Word, start);
        } else if (c == '(') {
            ++i;
            stack.append(TNodes());
        } else if (c == ')') {
            ++i;
            if (stack.size() < 2)
                Fail(QStringLiteral("unbalanced parentheses"));
            TNode group{TKind::Group, QString(), stack.takeLast()};
            stack.last().append(group);
        } else {
            static const QStringList twoChar = {"||", "<=", ">=", "<>", "!=", ":=", "=>"};
            // Only the listed pairs become one Op; any other character, such as '.', '*' or '+',
            // is a one-character Op.
            i += twoChar.contains(sql.mid(i, 2)) ? 2 : 1;
            push(TKind::Op, start);
        }
    }
    // A level still open at the end means a '(' without its ')'.
    if (stack.size() != 1)
        Fail(QStringLiteral("unbalanced parentheses"));
    return stack.first();
}

bool IsSig(const TNode &n)
{
    return n.Kind != TKind::Space && n.Kind != TKind::Comment;
}

bool IsWord(const TNode &n, const char *word)
{
    return n.Kind == TKind::Word && n.Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool IsOp(const TNode &n, const char *op)
{
    return n.Kind == TKind::Op && n.Text == QLatin1String(op);
}

int NextSig(const TNodes &n, int i)
{
    // Returns n.size() when only blanks follow; callers test for that before indexing.
    while (i < n.size() && !IsSig(n[i]))
        ++i;
    return i;
}

int PrevSig(const TNodes &n, int i)
{
    // Returns -1 when only blanks precede.
    while (i >= 0 && !IsSig(n[i]))
        --i;
    return i;
}

QVector<int> SigIndexes(const TNodes &n)
{
    QVector<int> r;
    for (int i = 0; i < n.size(); ++i)
        if (IsSig(n[i]))
            r.append(i);
    return r;
}

TNodes Trimmed(const TNodes &n)
{
    int b = NextSig(n, 0);
    int e = PrevSig(n, n.size() - 1);
    // An empty or all-blank list yields an empty list.
    return b > e ? TNodes() : n.mid(b, e - b + 1);
}

// Whitespace and comments at the end, kept so that the next clause stays apart.
TNodes Tail(const TNodes &n)
{
    int e = PrevSig(n, n.size() - 1);
    TNodes t = n.mid(e + 1);
    // When the body ends in a significant token, one space is supplied, so the next clause keyword
    // does not fuse with the rewritten text.
    if (t.isEmpty())
        t.append(Raw(QStringLiteral(" ")));
    return t;
}

// "(+)"
bool IsPlusMark(const TNode &n)
{
    if (n.Kind != TKind::Group)
        return false;
    QVector<int> s = SigIndexes(n.Kids);
    // Blanks inside are allowed, so ( + ) counts too.
    return s.size() == 1 && IsOp(n.Kids[s[0]], "+");
}

bool IsSubquery(const TNode &n)
{
    if (n.Kind != TKind::Group)
        return false;
    int i = NextSig(n.Kids, 0);
    return i < n.Kids.size() && (IsWord(n.Kids[i], "SELECT") || IsWord(n.Kids[i], "WITH"));
}

// An unquoted name as Oracle and the stand-in's views spell it.
QString NameOf(const TNode &n)
{
    // A quoted name keeps its case with doubled quotes undone, while an unquoted one folds to
    // upper case. So emp and EMP match, but "emp" and EMP differ.
    if (n.Kind == TKind::Quoted)
        return n.Text.mid(1, n.Text.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return n.Text.toUpper();
}

QString Literal(const QString &s)
{
    QString v = s;
    // Doubles each single quote: it's becomes 'it''s'.
    return '\'' + v.replace('\'', QStringLiteral("''")) + '\'';
}

QString QuotedLabel(const QString &s)
{
    QString v = s;
    return '"' + v.replace('"', QStringLiteral("\"\"")) + '"';
}

QVector<TNodes> SplitAt(const TNodes &n, const char *op)
{
    // Splits at this level only, and the separators are dropped; a comma inside f(a, b) sits in a
    // Group's Kids and does not split. Empty input gives one empty part.
    QVector<TNodes> parts(1);
    for (const TNode &x : n) {
        if (IsOp(x, op))
            parts.append(TNodes());
        else
            parts.last().append(x);
    }
    return parts;
}

// The AND-ed conditions of a WHERE body; HASOR is set when an OR stands at the top level, so that
// the body is not a plain conjunction.
QVector<TNodes> SplitConjuncts(const TNodes &body, bool &hasOr)
{
    QVector<TNodes> parts(1);
    // In BETWEEN x AND y, the AND that follows BETWEEN belongs to it and does not split.
    bool between = false;
    hasOr = false;
    for (const TNode &x : body) {
        if (IsWord(x, "BETWEEN"))
            between = true;
        // Groups are single nodes, so an OR or AND inside parentheses neither splits the body nor
        // sets HASOR.
        if (IsWord(x, "OR"))
            hasOr = true;
        if (IsWord(x, "AND")) {
            if (between) {
                between = false;
            } else {
                parts.append(TNodes());
                continue;
            }
        }
        parts.last().append(x);
    }
    for (TNodes &p : parts)
        p = Trimmed(p);
    return parts;
}

TNodes JoinConjuncts(const QVector<TNodes> &parts)
{
    TNodes r;
    for (int i = 0; i < parts.size(); ++i) {
        // The parts are trimmed, so a spaced AND is put between them; the blanks around the
        // removed ANDs are gone.
        if (i > 0)
            r.append(Raw(QStringLiteral(" AND ")));
        r += parts[i];
    }
    return r;
}

bool IsKeyword(const TNode &n)
{
    // Words that cannot be a column or an alias for the labelling and CONNECT BY code; compared in
    // upper case.
    static const QSet<QString> words = {"AND",     "OR",    "NOT",    "NULL",  "IS",       "IN",   "LIKE",
                                        "BETWEEN", "PRIOR", "TRUE",   "FALSE", "ESCAPE",   "CASE", "WHEN",
                                        "THEN",    "ELSE",  "END",    "AS",    "DISTINCT", "ALL",  "UNIQUE",
                                        "SELECT",  "FROM",  "EXISTS", "ANY",   "SOME"};
    return n.Kind == TKind::Word && words.contains(n.Text.toUpper());
}

// ---------------------------------------------------------------------------------------------------
// Query blocks

struct TClause {
    QString Name; // SELECT, FROM, WHERE, GROUP, HAVING, ORDER, CONNECT, START, LIMIT, OFFSET, FETCH, FOR
    TNodes Head;  // the keyword(s) and the blanks after them
    TNodes Body;
};

struct TBlock {
    TNodes Prefix; // what stands before SELECT (a WITH list)
    QVector<TClause> Clauses;
    // Returns the first clause with this name, or -1. Names are the upper-cased keywords
    // SplitBlock stores, plus ORDER SIBLINGS.
    int Find(const QString &name) const
    {
        for (int i = 0; i < Clauses.size(); ++i)
            if (Clauses[i].Name == name)
                return i;
        return -1;
    }
};

// Returns false when the nodes hold no SELECT at their own level.
bool SplitBlock(const TNodes &n, TBlock &b)
{
    // The simple keywords start a clause on their own. The withBy ones start a clause only when BY
    // follows, START only before WITH, and FOR only before UPDATE, so an ORDER or FOR used
    // otherwise stays in the body.
    static const QStringList simple = {"FROM", "WHERE", "HAVING", "LIMIT", "OFFSET", "FETCH"};
    static const QStringList withBy = {"GROUP", "ORDER", "CONNECT"};
    int i = 0;
    // Everything before the first top-level SELECT, such as a WITH list, goes into Prefix
    // unparsed. A SELECT inside parentheses is hidden in its Group node.
    while (i < n.size() && !IsWord(n[i], "SELECT"))
        b.Prefix.append(n[i++]);
    if (i >= n.size())
        return false;
    while (i < n.size()) {
        TClause c;
        // The first clause is always SELECT, since the loop above stops there.
        c.Name = n[i].Text.toUpper();
        int bodyStart = i + 1;
        if (withBy.contains(c.Name) || c.Name == "START" || c.Name == "FOR") {
            int j = NextSig(n, i + 1);
            // The second keyword (BY, WITH, UPDATE or SIBLINGS) joins the clause head.
            if (j < n.size() && (IsWord(n[j], "BY") || IsWord(n[j], "WITH") || IsWord(n[j], "SIBLINGS") ||
                                 IsWord(n[j], "UPDATE")))
                bodyStart = j + 1;
            // For ORDER SIBLINGS BY, the head runs past the word after SIBLINGS.
            if (j < n.size() && IsWord(n[j], "SIBLINGS")) {
                c.Name = "ORDER SIBLINGS";
                int k = NextSig(n, j + 1);
                bodyStart = k + 1;
            }
        }
        // Clamps the head when the keywords end the text, such as a trailing ORDER SIBLINGS with
        // nothing after it, so mid gets a valid range.
        bodyStart = std::min<int>(bodyStart, n.size());
        c.Head = n.mid(i, bodyStart - i);
        int j = bodyStart;
        // The body runs up to the next clause keyword at this level. Words inside groups are never
        // seen, so a subquery's WHERE stays in its group.
        while (j < n.size()) {
            const TNode &x = n[j];
            if (x.Kind == TKind::Word) {
                QString w = x.Text.toUpper();
                bool clause = simple.contains(w);
                int k = NextSig(n, j + 1);
                if (!clause && k < n.size()) {
                    if (withBy.contains(w))
                        clause = IsWord(n[k], "BY") || (w == "ORDER" && IsWord(n[k], "SIBLINGS"));
                    else if (w == "START")
                        clause = IsWord(n[k], "WITH");
                    else if (w == "FOR")
                        clause = IsWord(n[k], "UPDATE");
                }
                if (clause)
                    break;
            }
            ++j;
        }
        c.Body = n.mid(bodyStart, j - bodyStart);
        b.Clauses.append(c);
        i = j;
    }
    return true;
}

TNodes Render(const TBlock &b)
{
    // Prefix, then each clause's head and body, which gives back the original tokens when nothing
    // was changed.
    TNodes r = b.Prefix;
    for (const TClause &c : b.Clauses) {
        r += c.Head;
        r += c.Body;
    }
    return r;
}

// Replaces ROWNUM outside subqueries by a row number.
void ReplaceRownum(TNodes &n)
{
    for (TNode &x : n) {
        // Recurses into plain parentheses such as (ROWNUM + 1), but leaves a subquery's ROWNUM to
        // that subquery.
        if (IsWord(x, "ROWNUM"))
            x = Raw(QStringLiteral("row_number() OVER ()"));
        else if (x.Kind == TKind::Group && !IsSubquery(x))
            ReplaceRownum(x.Kids);
    }
}

// ROWNUM <= n and its kin in the WHERE conditions become a LIMIT. Returns -1 when there is none.
int TakeRownumLimit(TBlock &b)
{
    int w = b.Find("WHERE");
    if (w < 0)
        return -1;
    bool hasOr = false;
    QVector<TNodes> conj = SplitConjuncts(b.Clauses[w].Body, hasOr);
    // With an OR at the top level, dropping a ROWNUM condition would change which rows match, so
    // nothing is taken.
    if (hasOr)
        return -1;
    int limit = -1;
    // Walks backwards so that removeAt(i) does not shift the conditions still to be visited.
    for (int i = conj.size() - 1; i >= 0; --i) {
        QVector<int> s = SigIndexes(conj[i]);
        // Only conditions of exactly three significant tokens qualify: ROWNUM, an operator and an
        // integer literal, in either order.
        if (s.size() != 3)
            continue;
        const TNode &a = conj[i][s[0]], &op = conj[i][s[1]], &c = conj[i][s[2]];
        int k = -1;
        QString o = op.Text;
        if (IsWord(a, "ROWNUM") && c.Kind == TKind::Number) {
            k = c.Text.toInt();
        } else if (a.Kind == TKind::Number && IsWord(c, "ROWNUM")) {
            k = a.Text.toInt();
            // k >= ROWNUM reads as ROWNUM <= k
            o = o == ">=" ? "<=" : o == ">" ? "<" : o == "<=" ? ">=" : o == "<" ? ">" : o;
        } else {
            continue;
        }
        int n;
        // ROWNUM = 1 keeps one row, and ROWNUM = k for any other k matches no row, hence LIMIT 0.
        // ROWNUM < 5 gives 4; 3 > ROWNUM reads as ROWNUM < 3 and gives 2.
        if (o == "=")
            n = k == 1 ? 1 : 0;
        else if (o == "<=")
            n = k;
        else if (o == "<")
            n = k - 1;
        else
            continue;
        // ROWNUM < 0 would give -1, which would read as "no limit"; it is clamped to 0.
        n = std::max(n, 0);
        // Several bounds keep the tightest one: ROWNUM <= 10 AND ROWNUM < 5 gives 4.
        limit = limit < 0 ? n : std::min(limit, n);
        conj.removeAt(i);
    }
    if (limit < 0)
        return -1;
    // Oracle numbers rows before ORDER BY sorts them, while LIMIT applies after the sort, so the
    // pair cannot be mapped.
    if (b.Find("ORDER") >= 0)
        Fail(QStringLiteral("ROWNUM limit together with ORDER BY"));
    // Taken before the body is replaced, to keep the blanks that separated WHERE from the next
    // clause.
    TNodes tail = Tail(b.Clauses[w].Body);
    if (conj.isEmpty()) {
        // Every condition was a ROWNUM bound, so WHERE goes away.
        b.Clauses.removeAt(w);
    } else {
        b.Clauses[w].Body = TNodes{Raw(QStringLiteral(" "))} + JoinConjuncts(conj) + tail;
    }
    return limit;
}

// The alias a FROM item answers to: its last name ("EMP E" → E, "( ... ) X" → X, "EMP" → EMP).
QString AliasOf(const TNodes &item)
{
    int i = PrevSig(item, item.size() - 1);
    // Empty when the item ends in something other than a name, such as a bare parenthesised
    // subquery.
    if (i < 0 || (item[i].Kind != TKind::Word && item[i].Kind != TKind::Quoted))
        return QString();
    return NameOf(item[i]);
}

// The aliases used as qualifiers ("X." ) in N, subqueries included.
void Qualifiers(const TNodes &n, QSet<QString> &out)
{
    for (int i = 0; i < n.size(); ++i) {
        if (n[i].Kind == TKind::Group)
            Qualifiers(n[i].Kids, out);
        else if ((n[i].Kind == TKind::Word || n[i].Kind == TKind::Quoted)) {
            int j = NextSig(n, i + 1);
            // Only a name directly followed by '.' counts, so X.c adds X; in s.t.c, both s and t
            // are added.
            if (j < n.size() && IsOp(n[j], "."))
                out.insert(NameOf(n[i]));
        }
    }
}

// FROM a X, b Y WHERE X.c = Y.c(+)  →  FROM a X LEFT JOIN b Y ON X.c = Y.c
void RewriteOuterJoins(TBlock &b)
{
    int w = b.Find("WHERE");
    if (w < 0)
        return;
    bool any = false;
    // Only top-level marks are looked for, here and below; a (+) inside parentheses is neither
    // found nor rewritten.
    for (const TNode &x : b.Clauses[w].Body)
        any = any || IsPlusMark(x);
    if (!any)
        return;
    int f = b.Find("FROM");
    if (f < 0)
        Fail(QStringLiteral("(+) without FROM"));
    bool hasOr = false;
    QVector<TNodes> conj = SplitConjuncts(b.Clauses[w].Body, hasOr);
    if (hasOr)
        Fail(QStringLiteral("(+) in a WHERE clause with OR"));

    QMap<QString, QVector<TNodes>> onConds; // optional alias → its join conditions
    QVector<TNodes> rest;
    for (TNodes c : conj) {
        QString alias;
        for (int i = 0; i < c.size(); ++i) {
            if (!IsPlusMark(c[i]))
                continue;
            // The tokens before the mark must read qualifier . column, as in Y.c(+); the qualifier
            // names the optional table.
            int col = PrevSig(c, i - 1);
            int dot = PrevSig(c, col - 1);
            int qual = PrevSig(c, dot - 1);
            if (col < 0 || dot < 0 || qual < 0 || !IsOp(c[dot], ".") ||
                (c[qual].Kind != TKind::Word && c[qual].Kind != TKind::Quoted))
                Fail(QStringLiteral("(+) on a column without its table alias"));
            QString a = NameOf(c[qual]);
            if (!alias.isEmpty() && alias != a)
                Fail(QStringLiteral("(+) on two tables in one condition"));
            alias = a;
            // The mark is removed and the index stepped back, so the next token is still visited.
            // Each condition then goes whole into the ON of its marked table, or stays in WHERE
            // when unmarked.
            c.removeAt(i);
            --i;
        }
        if (alias.isEmpty())
            rest.append(c);
        else
            onConds[alias].append(c);
    }

    // FROM items are split at commas; an ANSI join stays inside its item.
    QVector<TNodes> items = SplitAt(b.Clauses[f].Body, ",");
    TNodes fromTail = Tail(b.Clauses[f].Body);
    QVector<TNodes> required;
    QVector<QPair<QString, TNodes>> optional;
    QSet<QString> known;
    for (const TNodes &raw : items) {
        TNodes item = Trimmed(raw);
        QString a = AliasOf(item);
        // An item's alias is its last name, so for a JOIN item only the last joined table is
        // matched here.
        for (const TNode &x : item)
            if (IsWord(x, "JOIN") && onConds.contains(a))
                Fail(QStringLiteral("(+) on a table of an ANSI join"));
        known.insert(a);
        if (onConds.contains(a))
            optional.append({a, item});
        else
            required.append(item);
    }
    for (auto it = onConds.cbegin(); it != onConds.cend(); ++it)
        if (!known.contains(it.key()))
            Fail(QStringLiteral("(+) on an alias not in FROM: ") + it.key());
    if (required.isEmpty())
        Fail(QStringLiteral("every table of the FROM clause is marked with (+)"));

    // Unmarked tables are cross-joined in FROM order, which keeps the meaning of the comma join.
    TNodes from{Raw(QStringLiteral(" "))};
    QSet<QString> joined;
    for (int i = 0; i < required.size(); ++i) {
        if (i > 0)
            from.append(Raw(QStringLiteral(" CROSS JOIN ")));
        from += required[i];
        joined.insert(AliasOf(required[i]));
    }
    // A table is joined once every table its conditions name is in.
    while (!optional.isEmpty()) {
        // When no remaining table has all its qualifiers joined, as with conditions that name each
        // other, the first one left is taken anyway.
        int pick = 0;
        for (int i = 0; i < optional.size(); ++i) {
            QSet<QString> q;
            for (const TNodes &c : onConds[optional[i].first])
                Qualifiers(c, q);
            q.remove(optional[i].first);
            // Qualifiers that name no FROM item, such as an outer query's alias or a schema, are
            // ignored.
            q.intersect(known);
            if ((q - joined).isEmpty()) {
                pick = i;
                break;
            }
        }
        // FROM a A, b B, c C WHERE A.x = B.x(+) AND B.y = C.y(+) gives a A LEFT JOIN b B ON A.x =
        // B.x LEFT JOIN c C ON B.y = C.y, since C waits until B is joined.
        auto [alias, item] = optional.takeAt(pick);
        from.append(Raw(QStringLiteral(" LEFT JOIN ")));
        from += item;
        from.append(Raw(QStringLiteral(" ON ")));
        from += JoinConjuncts(onConds[alias]);
        joined.insert(alias);
    }
    // fromTail keeps the blanks that separated FROM's body from WHERE.
    b.Clauses[f].Body = from + fromTail;
    TNodes whereTail = Tail(b.Clauses[w].Body);
    // WHERE keeps only the unmarked conditions and disappears when none remain.
    if (rest.isEmpty())
        b.Clauses.removeAt(w);
    else
        b.Clauses[w].Body = TNodes{Raw(QStringLiteral(" "))} + JoinConjuncts(rest) + whereTail;
}

// Qualifies the columns of a CONNECT BY condition: PRIOR x → ora_p.x, any other column → ora_c.x.
void QualifyConnect(TNodes &n, const QString &alias)
{
    for (int i = 0; i < n.size(); ++i) {
        TNode &x = n[i];
        if (x.Kind == TKind::Group) {
            QualifyConnect(x.Kids, alias);
            continue;
        }
        if (x.Kind != TKind::Word && x.Kind != TKind::Quoted)
            continue;
        if (IsWord(x, "PRIOR")) {
            int j = NextSig(n, i + 1);
            if (j >= n.size() || (n[j].Kind != TKind::Word && n[j].Kind != TKind::Quoted))
                Fail(QStringLiteral("PRIOR before an expression"));
            // PRIOR A.x: drop the table alias
            int dot = NextSig(n, j + 1);
            if (dot < n.size() && IsOp(n[dot], ".")) {
                int col = NextSig(n, dot + 1);
                n.remove(j, col - j);
            }
            n[j] = Raw("ora_p." + n[j].Text);
            n.remove(i, j - i);
            continue;
        }
        if (IsKeyword(x))
            continue;
        int next = NextSig(n, i + 1);
        // A name followed by a group is a function call, such as nvl(...); its arguments are
        // qualified when the loop reaches the group.
        if (next < n.size() && n[next].Kind == TKind::Group)
            continue; // a function
        int prev = PrevSig(n, i - 1);
        // A name after a dot was handled through its qualifier, or is left as written.
        if (prev >= 0 && IsOp(n[prev], "."))
            continue;
        // For E.x with E the table's alias, E and the dot are removed, and the loop then visits x
        // on its own, which becomes ora_c.x.
        if (next < n.size() && IsOp(n[next], ".")) {
            if (NameOf(x) != alias)
                Fail(QStringLiteral("CONNECT BY naming another table"));
            int col = NextSig(n, next + 1);
            n.remove(i, col - i);
            --i;
            continue;
        }
        // LEVEL in the condition is the child's level, one more than the parent's.
        if (IsWord(x, "LEVEL"))
            x = Raw(QStringLiteral("(ora_p.level + 1)"));
        else
            x = Raw("ora_c." + x.Text);
    }
}

void DropAlias(TNodes &n, const QString &alias)
{
    // Turns E.x into x at this level and inside plain parentheses, but not inside subqueries,
    // which may use E for a table of their own. A name preceded by a dot, as E in s.E.x, is left
    // alone.
    for (int i = 0; i < n.size(); ++i) {
        if (n[i].Kind == TKind::Group && !IsSubquery(n[i])) {
            DropAlias(n[i].Kids, alias);
            continue;
        }
        if ((n[i].Kind == TKind::Word || n[i].Kind == TKind::Quoted) && NameOf(n[i]) == alias) {
            int dot = NextSig(n, i + 1);
            int prev = PrevSig(n, i - 1);
            if (dot < n.size() && IsOp(n[dot], ".") && !(prev >= 0 && IsOp(n[prev], "."))) {
                int col = NextSig(n, dot + 1);
                n.remove(i, col - i);
            }
        }
    }
}

// SELECT ... FROM t [WHERE w] CONNECT BY c [START WITH s] → a recursive query over t in pre-order,
// each row with its LEVEL, siblings in the table's order.
bool RewriteConnectBy(const TBlock &b, TNodes &out)
{
    int cb = b.Find("CONNECT");
    if (cb < 0)
        return false;
    int f = b.Find("FROM");
    if (f < 0)
        Fail(QStringLiteral("CONNECT BY without FROM"));
    if (!Trimmed(b.Prefix).isEmpty())
        Fail(QStringLiteral("CONNECT BY in a query with a WITH list"));
    if (b.Find("ORDER SIBLINGS") >= 0)
        Fail(QStringLiteral("ORDER SIBLINGS BY"));
    TNodes item = Trimmed(b.Clauses[f].Body);
    if (SplitAt(item, ",").size() != 1)
        Fail(QStringLiteral("CONNECT BY over more than one table"));
    for (const TNode &x : item)
        if (IsWord(x, "JOIN"))
            Fail(QStringLiteral("CONNECT BY over a join"));
    QString alias = AliasOf(item);

    TNodes connect = b.Clauses[cb].Body;
    int nc = NextSig(connect, 0);
    // NOCYCLE is dropped without loss: the ora_path test below already stops every query at a
    // cycle.
    if (nc < connect.size() && IsWord(connect[nc], "NOCYCLE"))
        connect.remove(0, nc + 1);
    QualifyConnect(connect, alias);
    TNodes start;
    int sw = b.Find("START");
    if (sw >= 0) {
        start = b.Clauses[sw].Body;
        // START WITH filters ora_src rows under the alias ora_s, so its columns are left bare.
        DropAlias(start, alias);
    }

    // ora_src numbers the table's rows once, and ora_rn serves as both the sibling order and the
    // path element. An anchor row has level 1 and path {3}; its children numbered 1 and 5 get
    // {3,1} and {3,5}. Sorting the arrays therefore gives pre-order, with siblings in ora_rn
    // order.
    QString sql =
        "WITH RECURSIVE ora_src AS (SELECT *, row_number() OVER () AS ora_rn FROM " + Render(item) +
        "),\r\nora_h AS (SELECT ora_s.*, 1 AS level, ARRAY[ora_s.ora_rn] AS ora_path FROM ora_src ora_s";
    // Without START WITH, every row is a root.
    if (!Trimmed(start).isEmpty())
        sql += " WHERE " + Render(Trimmed(start));
    sql += "\r\nUNION ALL\r\nSELECT ora_c.*, ora_p.level + 1, array_append(ora_p.ora_path, ora_c.ora_rn) "
           "FROM ora_src ora_c JOIN ora_h ora_p ON (" +
           Render(Trimmed(connect)) + ") AND NOT ora_c.ora_rn = ANY (ora_p.ora_path))\r\n";
    out.append(Raw(sql));
    // The outer query reads the hierarchy in place of the table; the table's alias still names it.
    TBlock outer;
    for (const TClause &c : b.Clauses) {
        // WHERE stays in the outer query, so it filters rows after the hierarchy is built, as
        // Oracle applies non-join conditions.
        if (c.Name == "CONNECT" || c.Name == "START")
            continue;
        TClause k = c;
        if (c.Name == "FROM")
            k.Body = {Raw(QStringLiteral(" ora_h "))};
        if (c.Name == "WHERE" || c.Name == "SELECT" || c.Name == "ORDER")
            DropAlias(k.Body, alias);
        outer.Clauses.append(k);
    }
    // Without an ORDER BY the rows come in pre-order; an ORDER BY that is given replaces that
    // order.
    if (outer.Find("ORDER") < 0)
        outer.Clauses.append(
            TClause{"ORDER", {Raw(QStringLiteral("ORDER BY "))}, {Raw(QStringLiteral("ora_path"))}});
    out += Render(outer);
    return true;
}

// Oracle's heading of a select item without an alias: its text in upper case without blanks.
QString Heading(const TNodes &item)
{
    QString s;
    for (const TNode &x : item) {
        switch (x.Kind) {
        case TKind::Space:
        case TKind::Comment:
            break;
        case TKind::Group:
            // A group's heading keeps its parentheses around the heading of its contents.
            s += '(' + Heading(x.Kids) + ')';
            break;
        case TKind::String:
        case TKind::Quoted:
            // Literals and quoted names keep their case, so upper('a') gives UPPER('a').
            s += x.Text;
            break;
        default:
            s += x.Text.toUpper();
        }
    }
    return s;
}

// Gives every item of the outermost select list the upper-case label Oracle reports.
void LabelSelectList(TClause &sel)
{
    QVector<TNodes> items = SplitAt(sel.Body, ",");
    TNodes out;
    for (int k = 0; k < items.size(); ++k) {
        // Items are rejoined with plain commas; the blanks around each comma stay with the items.
        if (k > 0)
            out.append(TNode{TKind::Op, QStringLiteral(","), {}});
        TNodes item = items[k];
        QVector<int> s = SigIndexes(item);
        // leading DISTINCT / ALL / UNIQUE belong to the whole list
        int first = 0;
        while (k == 0 && first < s.size() &&
               (IsWord(item[s[first]], "DISTINCT") || IsWord(item[s[first]], "ALL") ||
                IsWord(item[s[first]], "UNIQUE")))
            ++first;
        // An item of blanks only, or one ending in *, such as * or E.*, is left as it is.
        if (first >= s.size() || IsOp(item[s.last()], "*")) {
            out += item;
            continue;
        }
        const int last = s.last();
        const TNode &l = item[last];
        const int prev = s.size() - 2 >= first ? s[s.size() - 2] : -1;
        bool hasAlias = false;
        // An alias needs a name that is not a keyword in the last place, with a token before it.
        if (prev >= 0 && (l.Kind == TKind::Word || l.Kind == TKind::Quoted) && !IsKeyword(l)) {
            const TNode &p = item[prev];
            // an expression's last word before an alias: a name, a value, a parenthesis or END
            bool ends = IsWord(p, "END") || IsWord(p, "NULL") || !IsKeyword(p);
            // In sal * 12 annual, 12 ends an expression, so annual is an alias. In a.b, the token
            // before b is the Op '.', so there is none. END makes CASE ... END x an alias, and
            // count(*) n works because a Group is no Op.
            hasAlias = IsWord(p, "AS") || (ends && p.Kind != TKind::Op);
        }
        if (hasAlias) {
            // An unquoted alias becomes a quoted upper-case label; a quoted alias is kept with its
            // case.
            if (l.Kind == TKind::Word)
                item[last] = Raw(QuotedLabel(l.Text.toUpper()));
            out += item;
            continue;
        }
        // a column: its name; an expression: its text
        bool column = true;
        // A column reads name(.name)*: names at even offsets from FIRST and dots at odd ones, as
        // in E.ENAME.
        for (int i = first; i < s.size(); ++i) {
            const TNode &x = item[s[i]];
            bool name = x.Kind == TKind::Word || x.Kind == TKind::Quoted;
            if ((i - first) % 2 == 0 ? !name || IsKeyword(x) : !IsOp(x, "."))
                column = false;
        }
        // A quoted column gets no AS, since PostgreSQL already labels it with the name as quoted.
        if (column && l.Kind == TKind::Quoted) {
            out += item;
            continue;
        }
        // e.ename gets "ENAME", and nvl(comm, 0) gets "NVL(COMM,0)"; a leading DISTINCT stays out
        // of the label.
        QString label = column ? l.Text.toUpper() : Heading(item.mid(s[first], last - s[first] + 1));
        // The blanks after the item, such as those before FROM, stay after the added label.
        TNodes tail = item.mid(last + 1);
        out += item.mid(0, last + 1);
        out.append(Raw(" AS " + QuotedLabel(label)));
        out += tail;
    }
    sel.Body = out;
}

TNodes TranslateLevel(TNodes level, bool outermost);

// The ROWNUM limit is taken from WHERE before RewriteOuterJoins rebuilds it. Labels come before
// ReplaceRownum, so a ROWNUM column is still labelled ROWNUM once it has become row_number() OVER
// ().
TNodes TranslateBlock(const TNodes &nodes, bool label, bool inSetOperation)
{
    TBlock b;
    // Text with no top-level SELECT, such as a parenthesised expression, comes back unchanged.
    if (!SplitBlock(nodes, b))
        return nodes;
    int limit = TakeRownumLimit(b);
    RewriteOuterJoins(b);
    if (label)
        LabelSelectList(b.Clauses[0]);
    ReplaceRownum(b.Clauses[0].Body);
    TNodes out;
    if (!RewriteConnectBy(b, out))
        out = Render(b);
    if (limit >= 0) {
        // LIMIT goes after the last significant token and before the trailing blanks. Inside a set
        // operation the limited block is parenthesised, so the LIMIT applies to that block alone:
        // SELECT a FROM t WHERE ROWNUM <= 3 UNION ... gives (SELECT a FROM t LIMIT 3) UNION ....
        TNodes lead = out.mid(0, NextSig(out, 0));
        TNodes body = Trimmed(out);
        TNodes tail = Tail(out);
        out = lead + body;
        out.append(Raw(" LIMIT " + QString::number(limit)));
        if (inSetOperation)
            out = TNodes{Raw(QStringLiteral("(")), Raw(Render(out)), Raw(QStringLiteral(")"))};
        out += tail;
    }
    return out;
}

// One level of nodes: a statement or the contents of a parenthesis.
TNodes TranslateLevel(TNodes level, bool outermost)
{
    // Groups are translated first, inner levels before outer, so subqueries are already rewritten
    // when this level's blocks are split.
    for (TNode &x : level) {
        if (x.Kind == TKind::Group)
            x.Kids = TranslateLevel(x.Kids, false);
        else if (IsWord(x, "MINUS"))
            x = Raw(QStringLiteral("EXCEPT"));
    }
    // Blocks joined by set operators.
    QVector<TNodes> blocks(1);
    QVector<TNodes> ops;
    for (int i = 0; i < level.size(); ++i) {
        const TNode &x = level[i];
        // The test on Text catches the Raw node that MINUS became, which IsWord does not match.
        if (IsWord(x, "UNION") || IsWord(x, "INTERSECT") || IsWord(x, "EXCEPT") || x.Text == "EXCEPT") {
            TNodes op{x};
            int j = NextSig(level, i + 1);
            // UNION ALL and similar keep their second word with the operator, so it is not read as
            // the start of the next block.
            if (j < level.size() && (IsWord(level[j], "ALL") || IsWord(level[j], "DISTINCT"))) {
                op += level.mid(i + 1, j - i);
                i = j;
            }
            ops.append(op);
            blocks.append(TNodes());
        } else {
            blocks.last().append(x);
        }
    }
    TNodes out;
    for (int k = 0; k < blocks.size(); ++k) {
        if (k > 0)
            out += ops[k - 1];
        // Only the outermost level's first block is labelled, because the first branch's names
        // head the result of a set operation. Each block is told whether it has set-operation
        // neighbours, so that its LIMIT can be parenthesised.
        out += TranslateBlock(blocks[k], outermost && k == 0, blocks.size() > 1);
    }
    return out;
}

QString TranslateStatement(const QString &sql, bool outermost);

// EXPLAIN PLAN [SET STATEMENT_ID = 'id'] [INTO t] FOR <statement>
QString TranslateExplain(const TNodes &n)
{
    QVector<int> s = SigIndexes(n);
    QString id = QStringLiteral("NULL");
    // Index 2 is the first significant token after EXPLAIN PLAN.
    int k = 2;
    if (k < s.size() && IsWord(n[s[k]], "SET")) {
        if (k + 3 >= s.size() || !IsWord(n[s[k + 1]], "STATEMENT_ID") || !IsOp(n[s[k + 2]], "=") ||
            n[s[k + 3]].Kind != TKind::String)
            Fail(QStringLiteral("EXPLAIN PLAN SET without STATEMENT_ID = '...'"));
        // The id keeps its quotes, since it goes into the CALL as the SQL literal it already is.
        id = n[s[k + 3]].Text;
        k += 4;
    }
    if (k < s.size() && IsWord(n[s[k]], "INTO"))
        Fail(QStringLiteral("EXPLAIN PLAN INTO another table"));
    if (k >= s.size() || !IsWord(n[s[k]], "FOR") || k + 1 >= s.size())
        Fail(QStringLiteral("EXPLAIN PLAN without FOR <statement>"));
    // The statement is translated without labels and passed as one string literal: EXPLAIN PLAN
    // FOR SELECT 1 FROM dual becomes CALL oraemu.explain_plan(NULL, 'SELECT 1 FROM dual').
    QString statement = TranslateStatement(Render(n.mid(s[k] + 1)), false).trimmed();
    return "CALL oraemu.explain_plan(" + id + ", " + Literal(statement) + ")";
}

// ALTER <type> [owner.]<name> COMPILE [BODY | SPECIFICATION | PACKAGE] [DEBUG] ...
QString TranslateCompile(const TNodes &n, int compileSig)
{
    QVector<int> s = SigIndexes(n);
    // COMPILESIG counts significant tokens, and the name is the token just before COMPILE. ALTER
    // PACKAGE scott.pkg COMPILE BODY has pkg at 4 and '.' at 3, so the type is PACKAGE and the
    // call is compile_object('PACKAGE', 'PKG', true).
    int nameAt = compileSig - 1;
    if (nameAt < 2 || (n[s[nameAt]].Kind != TKind::Word && n[s[nameAt]].Kind != TKind::Quoted))
        Fail(QStringLiteral("ALTER ... COMPILE without an object name"));
    int typeEnd = nameAt;
    if (nameAt >= 3 && IsOp(n[s[nameAt - 1]], "."))
        typeEnd = nameAt - 2;
    QStringList type;
    for (int i = 1; i < typeEnd; ++i) {
        if (n[s[i]].Kind != TKind::Word)
            Fail(QStringLiteral("ALTER ... COMPILE with an unknown object type"));
        type << n[s[i]].Text.toUpper();
    }
    if (type.isEmpty())
        Fail(QStringLiteral("ALTER ... COMPILE without an object type"));
    bool body = compileSig + 1 < s.size() && IsWord(n[s[compileSig + 1]], "BODY");
    return "CALL oraemu.compile_object(" + Literal(type.join(' ')) + ", " + Literal(NameOf(n[s[nameAt]])) +
           ", " + (body ? "true" : "false") + ")";
}

QString TranslateStatement(const QString &sql, bool outermost)
{
    TNodes n = Parse(sql);
    QVector<int> s = SigIndexes(n);
    // EXPLAIN PLAN and ALTER ... COMPILE are recognised by their leading words; any other ALTER
    // statement passes through as given.
    if (s.size() >= 2 && IsWord(n[s[0]], "EXPLAIN") && IsWord(n[s[1]], "PLAN"))
        return TranslateExplain(n);
    if (!s.isEmpty() && IsWord(n[s[0]], "ALTER")) {
        for (int i = 1; i < s.size(); ++i)
            if (IsWord(n[s[i]], "COMPILE"))
                return TranslateCompile(n, i);
        return sql;
    }
    // Only a query's labels reach the caller; a CREATE ... AS SELECT keeps PostgreSQL's names.
    bool query = !s.isEmpty() && (IsWord(n[s[0]], "SELECT") || IsWord(n[s[0]], "WITH"));
    return Render(TranslateLevel(n, outermost && query));
}

} // namespace

QString TranslateOracleSql(const QString &sql)
{
    // Parse's tokens rejoin to the exact input, so text with no SELECT, no MINUS and none of the
    // forms above comes back unchanged.
    return TranslateStatement(sql, true);
}

} // namespace ZarnOra
