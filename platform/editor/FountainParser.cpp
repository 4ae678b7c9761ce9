/*
 * Splits one CP932 row into tokens for colouring and word wrap. StartRow copies the row and its
 * starting state; each NextToken call then first finishes a token carried over from the previous
 * wrapped row, then continues an open bracket region, then tries the scheme's opening brackets in
 * collection order, and otherwise dispatches through ScanByFirstByte. Two member-function tables
 * drive the dispatch: FProcTable is indexed by byte, and FWrapProcTable is indexed by the token
 * kind of a split token. WrapLine cuts a long line into rows no wider than a byte count and walks
 * the tokens to compute each row's TRowState.
 */
#include "platform/editor/FountainParser.h"

#include <algorithm>

namespace zarn
{

namespace
{

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool IsWordByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_';
}

// Bytes skipped between tokens: every control character and the blank, except TAB.
bool IsBlank(unsigned char c)
{
    // NUL and TAB are not blanks: TAB becomes a tkTab token, and NUL scans as a symbol.
    return (c >= 0x01 && c <= 0x08) || (c >= 0x0A && c <= 0x20);
}

bool IsWideDigit(unsigned char l, unsigned char t)
{
    return (l == 0x82 && t >= 0x4F && t <= 0x58) || (l == 0x81 && (t == 0x43 || t == 0x44));
}

bool IsWideLatin(unsigned char l, unsigned char t)
{
    return l == 0x82 && ((t >= 0x60 && t <= 0x79) || (t >= 0x81 && t <= 0x9A));
}

// The prolonged sound mark and the full-width hyphen-minus belong to kana runs.
bool IsKanaMark(unsigned char l, unsigned char t)
{
    return l == 0x81 && (t == 0x5B || t == 0x7C);
}

bool IsHiragana(unsigned char l, unsigned char t)
{
    return (l == 0x82 && t >= 0x9F && t <= 0xF1) || IsKanaMark(l, t);
}

bool IsKatakana(unsigned char l, unsigned char t)
{
    return (l == 0x83 && t >= 0x40 && t <= 0x96) || IsKanaMark(l, t);
}

bool IsKanjiLead(unsigned char c)
{
    return (c >= 0x88 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

} // namespace

TFountainParser::TFountainParser(const TFountain &fountain) : FFountain(fountain)
{
    // Until InitMethodTable runs at the first StartRow, every entry scans a single symbol.
    std::fill(std::begin(FProcTable), std::end(FProcTable), &TFountainParser::SymbolProc);
    std::fill(std::begin(FWrapProcTable), std::end(FWrapProcTable), &TFountainParser::SymbolProc);
}

void TFountainParser::InitMethodTable()
{
    for (int c = 0; c < 256; ++c) {
        TScanProc p = &TFountainParser::SymbolProc;
        if (c == 0x09)
            p = &TFountainParser::TabProc;
        else if (IsDigit(static_cast<unsigned char>(c)))
            p = &TFountainParser::NumberProc;
        else if (IsWordByte(static_cast<unsigned char>(c)))
            p = &TFountainParser::WordProc;
        else if (c == 0x81 || (c >= 0x84 && c <= 0x87))
            p = &TFountainParser::WideSymbolProc;
        else if (c == 0x82)
            p = &TFountainParser::Lead82Proc;
        else if (c == 0x83)
            p = &TFountainParser::Lead83Proc;
        else if (IsKanjiLead(static_cast<unsigned char>(c)))
            p = &TFountainParser::KanjiProc;
        else if (c >= 0xA1 && c <= 0xA5)
            p = &TFountainParser::HalfPunctProc;
        else if (c >= 0xA6 && c <= 0xDF)
            p = &TFountainParser::HalfKanaProc;
        FProcTable[c] = p;
        FWrapProcTable[c] = &TFountainParser::SymbolProc;
    }
    // FWrapProcTable is indexed by token kind, not by byte; kinds without an entry here, such as
    // tkSymbol or tkHex, resume as a one-byte symbol.
    FWrapProcTable[tkInteger] = &TFountainParser::NumberProc;
    FWrapProcTable[tkFloat] = &TFountainParser::NumberProc;
    FWrapProcTable[tkBracket] = &TFountainParser::BracketProc;
    FWrapProcTable[tkComment] = &TFountainParser::CommentProc;
    FWrapProcTable[tkReserveTail] = &TFountainParser::ReserveWrapProc;
    FWrapProcTable[tkWord] = &TFountainParser::WordProc;
    FWrapProcTable[tkWideSymbol] = &TFountainParser::WideSymbolProc;
    // This covers kinds tkWideDigits through tkKatakana, which rely on their numbering being
    // consecutive.
    for (int k = tkWideDigits; k <= tkKatakana; ++k)
        FWrapProcTable[k] = &TFountainParser::WideRunWrapProc;
    FWrapProcTable[tkKanji] = &TFountainParser::KanjiProc;
    FWrapProcTable[tkHalfPunct] = &TFountainParser::HalfPunctProc;
    FWrapProcTable[tkHalfKana] = &TFountainParser::HalfKanaProc;
    FWrapProcTable[tkSingleQuoted] = &TFountainParser::SingleQuoteWrapProc;
    FWrapProcTable[tkDoubleQuoted] = &TFountainParser::DoubleQuoteWrapProc;
}

void TFountainParser::StartRow(std::string_view row, const TRowState &state, size_t rowEnd)
{
    // The tables are built once per parser, at the first StartRow.
    if (!FTablesBuilt) {
        InitMethodTable();
        FTablesBuilt = true;
    }
    FRow.assign(row);
    FLen = FRow.size();
    FRowEnd = std::min(rowEnd, FLen);
    FPos = FTokenStart = 0;
    FTokenKind = tkNone;
    FTokenBracket = -1;
    FContinuation = false;
    FOpenBracket = state.OpenBracket;
    // An out-of-range bracket index in the state, or disabled brackets, starts the row with no
    // bracket open.
    if (!FBracketsEnabled || FOpenBracket < -1 || FOpenBracket >= FFountain.Brackets().Count())
        FOpenBracket = -1;
    // A nonzero SplitKind makes the first token of the row the continuation of a token split by
    // the wrap; a negative tail is treated as 0, which means rescan.
    FPending = state.SplitKind != 0;
    FPendingKind = state.SplitKind;
    FPendingTail = std::max(0, state.TailLength);
}

size_t TFountainParser::SkipBlanks(size_t i) const
{
    while (i < FLen && IsBlank(static_cast<unsigned char>(FRow[i])))
        ++i;
    return i;
}

TTokenKind TFountainParser::NextToken()
{
    FPos = SkipBlanks(FPos);
    FTokenStart = FPos;
    FTokenBracket = -1;
    FContinuation = FPending;
    // FRowEnd limits where a token may start, but a token that starts before it may run on to
    // FLen.
    if (FPos >= FRowEnd) {
        FPending = FContinuation = false;
        FTokenKind = tkNone;
        return tkNone;
    }
    if (FPending) {
        FPending = false;
        FTokenKind = static_cast<TTokenKind>(FPendingKind);
        // With a known tail length, the token is taken whole without rescanning; a bracket tail
        // also closes its pair. With length 0, the scan procedure for the split kind resumes
        // scanning from the row's start.
        if (FPendingTail > 0) {
            FPos = std::min(FLen, FPos + static_cast<size_t>(FPendingTail));
            if (FTokenKind == tkBracket) {
                FTokenBracket = FOpenBracket;
                FOpenBracket = -1;
            }
        } else {
            (this->*FWrapProcTable[FPendingKind])();
        }
    } else if (FOpenBracket >= 0) {
        BracketProc();
    } else {
        const TFountainBracketCollection &brackets = FFountain.Brackets();
        bool opened = false;
        if (FBracketsEnabled) {
            // The first pair whose left text matches at FPos wins, so a longer opening listed
            // after a shorter prefix of it is never reached.
            for (int i = 0; i < brackets.Count(); ++i) {
                const std::string &left = brackets.Item(i).LeftBracket;
                if (!left.empty() && FRow.compare(FPos, left.size(), left) == 0) {
                    FPos += left.size();
                    FOpenBracket = i;
                    BracketProc();
                    opened = true;
                    break;
                }
            }
        }
        if (!opened)
            ScanByFirstByte();
    }
    // Every token covers at least one byte, so a walk always ends.
    if (FPos <= FTokenStart) {
        FPos = FTokenStart + 1;
        if (FTokenKind == tkNone)
            FTokenKind = tkSymbol;
    }
    // Multi-byte steps near the end may overshoot, so FPos is clamped to stay a valid index for
    // TokenView.
    FPos = std::min(FPos, FLen);
    return FTokenKind;
}

std::string_view TFountainParser::TokenView() const
{
    return std::string_view(FRow).substr(FTokenStart, FPos - FTokenStart);
}

bool TFountainParser::IsWordIn(const TFountainWordList &list) const
{
    // A continuation is only the tail of a word, so it is never looked up as a whole keyword;
    // comments and bracket regions never match either.
    if (FTokenKind == tkNone || FTokenKind == tkBracket || FTokenKind == tkComment || FContinuation)
        return false;
    return list.Contains(TokenView());
}

bool TFountainParser::IsReserveWord() const
{
    return IsWordIn(FFountain.ReserveWordList());
}

bool TFountainParser::ReserveWordToken(TTokenKind &kind) const
{
    if (IsReserveWord()) {
        kind = tkReserveTail;
        return true;
    }
    return false;
}

void TFountainParser::PassChar()
{
    if (FPos >= FLen)
        return;
    // A lead byte is taken as a pair only when a trail byte of 0x40 or above follows; otherwise it
    // counts as one byte.
    if (IsLeadByte(At(FPos)) && At(FPos + 1) >= 0x40)
        FPos += 2;
    else
        FPos += 1;
}

void TFountainParser::SymbolProc()
{
    FTokenKind = tkSymbol;
    if (FPos < FLen)
        ++FPos;
}

void TFountainParser::TabProc()
{
    FTokenKind = tkTab;
    if (FPos < FLen)
        ++FPos;
}

void TFountainParser::WordProc()
{
    FTokenKind = tkWord;
    while (IsWordByte(At(FPos)))
        ++FPos;
}

void TFountainParser::NumberProc()
{
    // Example: "12.5e3" consumes "12", then ".5" because a digit follows the dot, then "e3".
    // "12e+4" skips the fraction and takes the exponent with its sign. In "12.x" the dot is not
    // consumed.
    FTokenKind = tkInteger;
    while (IsDigit(At(FPos)))
        ++FPos;
    bool exponent = false;
    if (At(FPos) == '.') {
        FTokenKind = tkFloat;
        unsigned char next = At(FPos + 1);
        if (IsDigit(next)) {
            ++FPos;
            while (IsDigit(At(FPos)))
                ++FPos;
            exponent = true;
        } else if (next == 'E' || next == 'e') {
            ++FPos;
            exponent = true;
        } else {
            return; // the "." is the next token
        }
    } else {
        exponent = true;
    }
    // The exponent is also accepted right after a dot, so "1.e5" is consumed in full.
    if (exponent && (At(FPos) == 'E' || At(FPos) == 'e')) {
        FTokenKind = tkFloat;
        ++FPos;
        if (At(FPos) == '+' || At(FPos) == '-')
            ++FPos;
        while (IsDigit(At(FPos)))
            ++FPos;
    }
}

void TFountainParser::QuoteScan(unsigned char quote, TTokenKind kind)
{
    FTokenKind = kind;
    while (FPos < FLen) {
        if (At(FPos) == quote) {
            // A doubled quote is an escaped quote inside the string and does not end it. An
            // unterminated string runs to the end of the row.
            if (At(FPos + 1) == quote) {
                FPos += 2;
                continue;
            }
            ++FPos;
            return;
        }
        // Steps over whole double-byte characters so that a trail byte equal to the quote cannot
        // end the string.
        PassChar();
    }
}

void TFountainParser::SingleQuoteProc()
{
    ++FPos;
    QuoteScan(0x27, tkSingleQuoted);
}

void TFountainParser::DoubleQuoteProc()
{
    ++FPos;
    QuoteScan(0x22, tkDoubleQuoted);
}

void TFountainParser::SingleQuoteWrapProc()
{
    QuoteScan(0x27, tkSingleQuoted);
}

void TFountainParser::DoubleQuoteWrapProc()
{
    QuoteScan(0x22, tkDoubleQuoted);
}

void TFountainParser::CommentProc()
{
    FTokenKind = tkComment;
    FPos = FLen;
}

void TFountainParser::WideSymbolProc()
{
    FTokenKind = tkWideSymbol;
    PassChar();
}

void TFountainParser::WideRun(TTokenKind kind, bool (*member)(unsigned char, unsigned char))
{
    FTokenKind = kind;
    FPos += 2; // the first character, checked by the caller
    // Only complete two-byte characters extend the run; a lone trailing byte is left for the next
    // token.
    while (FPos + 1 < FLen && member(At(FPos), At(FPos + 1)))
        FPos += 2;
}

void TFountainParser::Lead82Proc()
{
    unsigned char t = At(FPos + 1);
    if (FPos + 1 < FLen) {
        if (t >= 0x4F && t <= 0x58)
            return WideRun(tkWideDigits, IsWideDigit);
        if ((t >= 0x60 && t <= 0x79) || (t >= 0x81 && t <= 0x9A))
            return WideRun(tkWideLatin, IsWideLatin);
        if (t >= 0x9F && t <= 0xF1)
            return WideRun(tkHiragana, IsHiragana);
    }
    WideSymbolProc();
}

void TFountainParser::Lead83Proc()
{
    unsigned char t = At(FPos + 1);
    if (FPos + 1 < FLen && t >= 0x40 && t <= 0x96)
        return WideRun(tkKatakana, IsKatakana);
    WideSymbolProc();
}

void TFountainParser::KanjiProc()
{
    FTokenKind = tkKanji;
    // A run only continues while the next byte is a kanji lead, so the table of first-byte
    // procedures decides where the run ends.
    while (FPos < FLen && IsKanjiLead(At(FPos))) {
        if (FPos + 1 < FLen && At(FPos + 1) >= 0x40) {
            FPos += 2;
        } else {
            ++FPos; // a lead byte without a trail ends the run
            break;
        }
    }
}

void TFountainParser::HalfPunctProc()
{
    FTokenKind = tkHalfPunct;
    if (FPos < FLen)
        ++FPos;
}

void TFountainParser::HalfKanaProc()
{
    FTokenKind = tkHalfKana;
    while (At(FPos) >= 0xA6 && At(FPos) <= 0xDF)
        ++FPos;
}

void TFountainParser::BracketProc()
{
    FTokenKind = tkBracket;
    FTokenBracket = FOpenBracket;
    // An invalid pair index makes the rest of the row one bracket token and clears the open state.
    if (FOpenBracket < 0 || FOpenBracket >= FFountain.Brackets().Count()) {
        FOpenBracket = -1;
        FPos = FLen;
        return;
    }
    const std::string &right = FFountain.Brackets().Item(FOpenBracket).RightBracket;
    while (FPos < FLen) {
        // The closing text is checked before each character step, so it can end the region at any
        // byte position, including one right after the opening.
        if (!right.empty() && FRow.compare(FPos, right.size(), right) == 0) {
            FPos += right.size();
            FOpenBracket = -1;
            return;
        }
        unsigned char c = At(FPos);
        // An unclosed region stops at a line break and stays open, so the next row continues it.
        if (c == '\r' || c == '\n')
            return;
        PassChar();
    }
}

void TFountainParser::ReserveWrapProc()
{
    ScanByFirstByte();
    // The tail is rescanned by its first byte but reported as tkReserveTail, because the piece
    // alone would not match the keyword list.
    FTokenKind = tkReserveTail;
}

void TFountainParser::WideRunWrapProc()
{
    ScanByFirstByte();
}

std::vector<TWrapRow> TFountainParser::WrapLine(std::string_view line, int width, const TRowState &lineState)
{
    // Row ends: the last character boundary within WIDTH bytes of the row's start.
    std::vector<size_t> ends;
    const size_t len = line.size();
    // Only a line longer than WIDTH is cut; width 0 or less, or a short line, gives a single row.
    if (width > 0 && len > static_cast<size_t>(width)) {
        size_t rowStart = 0, i = 0, lastFit = 0;
        while (i < len) {
            unsigned char c = static_cast<unsigned char>(line[i]);
            size_t step =
                (IsLeadByte(c) && i + 1 < len && static_cast<unsigned char>(line[i + 1]) >= 0x40) ? 2 : 1;
            // A double-byte character never straddles two rows. For example, with width 4 and a
            // double-byte character at bytes 3-4, the row ends at 3 and the character starts the
            // next row.
            if (i + step - rowStart > static_cast<size_t>(width)) {
                // When not even one character fits (lastFit at rowStart), the row takes that
                // character anyway and exceeds WIDTH, so every row holds at least one character.
                size_t end = lastFit > rowStart ? lastFit : i + step;
                ends.push_back(end);
                rowStart = end;
                lastFit = end;
                i = end;
                continue;
            }
            i += step;
            lastFit = i;
        }
    }
    ends.push_back(len);

    std::vector<TWrapRow> rows(ends.size());
    size_t start = 0;
    for (size_t r = 0; r < ends.size(); ++r) {
        rows[r].Start = start;
        rows[r].Length = ends[r] - start;
        start = ends[r];
    }
    // The first row starts in the line's own state; the other rows' states are computed by
    // tokenizing the whole line once.
    rows[0].State = lineState;
    if (rows.size() == 1)
        return rows;

    StartRow(line, lineState);
    size_t next = 1; // the row whose start state is still to be set
    auto setPlain = [&](size_t r, int openBracket) { rows[r].State = TRowState{true, openBracket, 0, 0}; };
    for (;;) {
        int openBefore = FOpenBracket;
        TTokenKind kind = NextToken();
        if (kind == tkNone)
            break;
        size_t tokStart = FTokenStart, tokEnd = FPos;
        // Rows that begin at or before a token's start split no token; they only inherit the
        // bracket open before it.
        while (next < rows.size() && rows[next].Start <= tokStart)
            setPlain(next++, openBefore);
        // Rows that begin strictly inside the current token receive a split state describing that
        // token.
        while (next < rows.size() && rows[next].Start < tokEnd) {
            const size_t b = rows[next].Start;
            const size_t nextEnd = b + rows[next].Length;
            const size_t tailStart = std::min(SkipBlanks(b), tokEnd);
            TRowState st{true, -1, 0, 0};
            if (kind == tkBracket) {
                // The region closes within this row, so the row is told its exact tail length and
                // skips rescanning for the right bracket; a region still open simply starts the
                // row with the pair open.
                if (FOpenBracket < 0 && tokEnd <= nextEnd) {
                    st.SplitKind = tkBracket;
                    st.TailLength = static_cast<int>(tokEnd - tailStart);
                    st.OpenBracket = FTokenBracket;
                    if (st.TailLength == 0) // only blanks were left of the pair
                        st = TRowState{true, -1, 0, 0};
                } else {
                    st.OpenBracket = FTokenBracket;
                }
            } else if (kind == tkComment || kind == tkSingleQuoted || kind == tkDoubleQuoted) {
                st.SplitKind = kind;
            } else {
                // A keyword split by the wrap is marked as a list-1 tail, so its continuation
                // keeps the keyword's kind.
                TTokenKind k = kind;
                ReserveWordToken(k);
                st.SplitKind = k;
                // The tail length is recorded only when the token ends within this row; a longer
                // token passes 0, and each row then rescans with the wrap procedure.
                st.TailLength = tokEnd <= nextEnd ? static_cast<int>(tokEnd - tailStart) : 0;
            }
            rows[next++].State = st;
        }
        if (next >= rows.size())
            break;
    }
    // Rows after the last token start plainly, with whatever bracket remained open at the line's
    // end.
    while (next < rows.size())
        setPlain(next++, FOpenBracket);
    return rows;
}

} // namespace zarn
