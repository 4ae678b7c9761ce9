#include "editing/SqlFormat.h"

#include "platform/editor/FountainParser.h"
#include "platform/text/Cp932.h"
#include "platform/ui/Errors.h"

namespace zarn
{

namespace
{

QString AsciiUpper(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return r;
}

int ByteLength(const QString &s)
{
    return static_cast<int>(Cp932Length(s));
}

bool IsLineComment(const QString &item)
{
    return item.size() > 2 && item[0] == SqlItemComment && item[1] == u'-' && item[2] == u'-';
}

QString Blanks(int n)
{
    return QString(n, u' ');
}

// Pass 1 state: the items and the glue flag, which lives across the whole text.
class TItemCutter
{
public:
    QStringList Items;

    void Add(QChar mark, const QString &text) { Items << QString(mark) + text; }
    void AppendToLast(const QString &text)
    {
        if (Items.isEmpty())
            throw EZarnError(QStringLiteral("SQLの先頭が「.」か「$」のため整頓できません。"));
        Items.last() += text;
    }

    void Token(TTokenKind kind, const QString &t, const QString &prev)
    {
        if (kind == tkSymbol) {
            if (t == u"." || t == u"$") {
                // After a "--" comment the glued text would become part of the comment.
                if (!Items.isEmpty() && IsLineComment(Items.last()))
                    Add(SqlItemWord, t);
                else
                    AppendToLast(t);
                Glue = true;
            } else if (t == u"," || t == u":") {
                Add(SqlItemWord, t);
                Glue = true;
            } else if (t == u"(" || t == u")") {
                Add(SqlItemParen, t);
                Glue = false;
            } else if (prev == u"<" || prev == u">" || prev == u"!" || prev == u"=" || prev == u"|" ||
                       (prev == u"." && t == u"*")) {
                AppendToLast(t);
                Glue = false;
            } else {
                Add(SqlItemSymbol, t);
                Glue = false;
            }
        } else if (kind == tkBracket || kind == tkComment) {
            Add(SqlItemComment, t);
            Glue = false;
        } else {
            if (Glue)
                AppendToLast(t);
            else
                Add(SqlItemWord, t);
            Glue = false;
        }
    }

private:
    bool Glue = false;
};

// Pass 3: the layout levels share one item cursor and one list of output lines.
class TLayout
{
public:
    explicit TLayout(const QStringList &items) : FItems(items) {}

    QStringList Run()
    {
        Level(QString(), 1, false);
        return FLines;
    }

private:
    void Level(const QString &prefix, int clause, bool nested);

    const QStringList &FItems;
    qsizetype FCursor = 0;
    QStringList FLines;
};

void TLayout::Level(const QString &prefix, int clause, bool nested)
{
    int count = 0;
    QString pad;
    QChar curMark = u' ';
    QChar prevMark;
    QString prevItem;
    QString curItem;
    bool inBetween = false;
    bool secondWasComment = false;

    while (FCursor < FItems.size()) {
        prevItem = curItem;
        curItem = FItems[FCursor++];
        prevMark = curMark;
        curMark = curItem.isEmpty() ? u' ' : curItem[0];
        QString text = curItem.mid(1);
        const QString up = AsciiUpper(text);

        if (const int code = ClauseKeywordCode(up)) {
            clause = code;
            count = 0;
        }

        if (text == u"(") {
            if (FLines.isEmpty())
                throw EZarnError(QStringLiteral("SQLの先頭が閉じていない「(」のため整頓できません。"));
            // After a "--" comment the "(" would become part of the comment: it starts a line.
            if (IsLineComment(prevItem))
                FLines << prefix + pad + text;
            else
                FLines.last() += (count == 1 ? QStringLiteral(" (") : QStringLiteral("("));
            Level(SpacesLike(FLines.last()), clause, true);
            continue;
        }
        if (text == u")") {
            if (nested) {
                FLines << prefix.chopped(1) + u')';
                return;
            }
            FLines << QStringLiteral(")");
            continue;
        }

        ++count;
        if (count == 1) {
            inBetween = false;
            FLines << prefix + text;
            continue;
        }

        bool join = true;
        const bool comma = text.startsWith(u',');
        switch (clause) {
        case 1: // SELECT
            if (count == 2) {
                pad = Blanks(6);
                secondWasComment = curMark == SqlItemComment;
            }
            if (count == 3 && secondWasComment) {
                text = u' ' + text;
                join = false;
            } else {
                join = !comma;
            }
            break;
        case 2: // FROM
            if (count == 2) {
                pad = Blanks(6);
                text = QStringLiteral("  ") + text;
            }
            join = !text.startsWith(u',');
            break;
        case 3: // WHERE
            if (count == 2) {
                pad.clear();
                text = u' ' + text;
            }
            if (up == u"BETWEEN") {
                inBetween = true;
            } else if (up == u"AND") {
                if (!inBetween) {
                    text += Blanks(3);
                    join = false;
                }
                inBetween = false;
            } else if (up == u"OR") {
                if (!inBetween) {
                    text = u' ' + text + Blanks(3);
                    join = false;
                }
                inBetween = false;
            }
            break;
        case 4: // GROUP
            if (count == 2)
                pad = Blanks(6);
            join = !comma;
            break;
        case 5: // HAVING
            if (count == 2)
                pad = Blanks(2);
            if (up == u"AND") {
                text += Blanks(2);
                join = false;
            }
            break;
        case 6: // ORDER
            if (count == 2)
                pad = Blanks(8);
            join = !comma;
            break;
        case 10: // INSERT
        case 11: // VALUES
        case 13: // SET
            join = !comma;
            break;
        default: // UNION, MINUS, INTERSECT, UPDATE, DELETE
            join = true;
            break;
        }

        if (prevMark == SqlItemComment) {
            FLines << prefix + pad + text;
        } else if (join) {
            QString &last = FLines.last();
            if (curMark == SqlItemGroup) {
                const QString lastUp = AsciiUpper(last);
                if (last.size() >= 3 &&
                    (lastUp.endsWith(u"IN") || lastUp.endsWith(u"OR") || lastUp.endsWith(u"AND")))
                    last += u' ';
                last += text;
            } else {
                last += u' ' + text;
            }
        } else {
            FLines << prefix + pad + text;
        }
    }
}

} // namespace

int ClauseKeywordCode(const QString &text)
{
    static const char *const Keywords[] = {"SELECT", "FROM",   "WHERE", "GROUP",     "HAVING",
                                           "ORDER",  "UNION",  "MINUS", "INTERSECT", "INSERT",
                                           "VALUES", "UPDATE", "SET",   "DELETE"};
    for (int i = 0; i < 14; ++i)
        if (text == QLatin1String(Keywords[i]))
            return i + 1;
    return 0;
}

QString SpacesLike(const QString &s)
{
    return Blanks(ByteLength(s));
}

QStringList TokenizeSql(const TFountain &fountain, const QStringList &lines)
{
    auto parser = fountain.CreateParser();
    TItemCutter cutter;
    TRowState state;
    for (const QString &line : lines) {
        const QByteArray bytes = Cp932Encode(line);
        parser->StartRow(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), state);
        QString prev;
        while (parser->NextToken() != tkNone) {
            const std::string_view view = parser->TokenView();
            const QString t = Cp932Decode(QByteArrayView(view.data(), static_cast<qsizetype>(view.size())));
            if (parser->TokenKind() != tkTab)
                cutter.Token(parser->TokenKind(), t, prev);
            prev = t;
        }
        // The editor does not wrap: each row is a whole line, and only an open "/*" carries over.
        state = TRowState{false, parser->OpenBracket(), 0, 0};
    }
    return cutter.Items;
}

QStringList GroupParens(const QStringList &items)
{
    static const QString Open = QString(SqlItemParen) + u'(';
    static const QString Close = QString(SqlItemParen) + u')';
    QStringList out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i] != Open) {
            out << items[i];
            continue;
        }
        QString group = QString(SqlItemGroup) + u'(';
        int depth = 1;
        bool closed = false;
        qsizetype j = i + 1;
        for (; j < items.size(); ++j) {
            const QString &item = items[j];
            if (item == Open) {
                group += u'(';
                ++depth;
            } else if (item == Close) {
                group += u')';
                if (--depth == 0) {
                    closed = true;
                    break;
                }
            } else {
                if (IsLineComment(item))
                    break;
                if (group.size() > 2)
                    group += u' ';
                group += item.mid(1);
                if (ByteLength(group) > SqlGroupLimit)
                    break;
            }
        }
        if (closed) {
            out << group;
            i = j;
        } else {
            out << Open;
        }
    }
    return out;
}

QStringList FormatSqlLayout(const QStringList &items)
{
    return TLayout(items).Run();
}

std::optional<QStringList> FormatSql(const TFountain &fountain, const QStringList &lines)
{
    const QStringList items = TokenizeSql(fountain, lines);
    if (items.isEmpty())
        return std::nullopt;
    return FormatSqlLayout(GroupParens(items));
}

std::optional<QString> JoinSqlLines(const QStringList &lines, bool withBlank)
{
    if (lines.size() < 2)
        return std::nullopt;
    return lines.join(withBlank ? QStringLiteral(" ") : QString());
}

} // namespace zarn
