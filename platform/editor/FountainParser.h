#pragma once
// Tokenizer base: walks one row of CP932 bytes and returns its tokens. Qt-free.
#include "platform/editor/Fountain.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zarn
{

// One display row of a wrapped line: its byte range in the line and the state it begins in.
struct TWrapRow {
    size_t Start = 0;
    size_t Length = 0;
    TRowState State;
};

// Calling order: StartRow, then NextToken until it returns tkNone, reading the token after each call.
// No scan step reads past the row's end, whatever the bytes are.
class TFountainParser
{
public:
    static constexpr size_t npos = std::string_view::npos;

    explicit TFountainParser(const TFountain &fountain);
    TFountainParser(const TFountainParser &) = delete;
    TFountainParser &operator=(const TFountainParser &) = delete;
    virtual ~TFountainParser() = default;

    // Sets the row to walk (copied) and the state it begins in. Tokens that begin at or after
    // ROWEND are not returned (a wrapped row is walked with the next row's text appended).
    void StartRow(std::string_view row, const TRowState &state = {}, size_t rowEnd = npos);
    // Moves to the next token and returns its kind; tkNone at the row's end.
    TTokenKind NextToken();

    TTokenKind TokenKind() const { return FTokenKind; }
    // Text of the current token (bytes).
    std::string TokenString() const { return std::string(TokenView()); }
    std::string_view TokenView() const;
    // 0-based byte offset of the token in the row, and its length in bytes.
    int TokenPosition() const { return static_cast<int>(FTokenStart); }
    int TokenLength() const { return static_cast<int>(FPos - FTokenStart); }
    // Bracket pair of the current bracket token (-1 for other tokens).
    int TokenBracket() const { return FTokenBracket; }
    // Bracket pair open after the last token, i.e. at the next row's start when the row is done.
    int OpenBracket() const { return FOpenBracket; }
    // True while the current token is the tail of a token that word wrap split.
    bool Continuation() const { return FContinuation; }

    // Colour object of the current token; nullptr for the editor's own colours.
    virtual const TFountainColor *TokenColor() const = 0;
    // Keyword test of the current token against keyword list 1.
    bool IsReserveWord() const;
    // Wrap bookkeeping: turns KIND into the split-keyword kind when the current token is a keyword;
    // true when a list matched.
    virtual bool ReserveWordToken(TTokenKind &kind) const;

    // When off, bracket pairs are not recognised (token selection by double click).
    void SetBracketsEnabled(bool on) { FBracketsEnabled = on; }

    // Wrap bookkeeping: cuts LINE into rows of at most WIDTH bytes (a double-byte character is not
    // cut) and gives each row the state it begins in. LINESTATE is the state at the line's start.
    std::vector<TWrapRow> WrapLine(std::string_view line, int width, const TRowState &lineState = {});

protected:
    using TScanProc = void (TFountainParser::*)();

    // Fills the two dispatch tables; derived parsers call the base first, then change entries.
    virtual void InitMethodTable();
    // Keyword test of the current token against LIST (the rules shared by all lists).
    bool IsWordIn(const TFountainWordList &list) const;

    const TFountain &Fountain() const { return FFountain; }
    // Byte at I, or 0 at and beyond the row's end.
    unsigned char At(size_t i) const { return i < FLen ? static_cast<unsigned char>(FRow[i]) : 0; }
    static bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
    // Passes one character at FPos (two bytes for a double-byte one), never beyond the row's end.
    void PassChar();
    // Runs the first-byte procedure for the byte at FPos.
    void ScanByFirstByte() { (this->*FProcTable[At(FPos)])(); }

    // Scanning procedures of the base.
    void SymbolProc();
    void TabProc();
    void WordProc();
    void NumberProc();
    void SingleQuoteProc();
    void DoubleQuoteProc();
    void SingleQuoteWrapProc(); // continues a string without its opening quote
    void DoubleQuoteWrapProc();
    void CommentProc(); // to the end of the row, kind 7
    void WideSymbolProc();
    void Lead82Proc();
    void Lead83Proc();
    void KanjiProc();
    void HalfPunctProc();
    void HalfKanaProc();
    void BracketProc();
    void ReserveWrapProc();
    void WideRunWrapProc(); // continues kinds 14 to 17

    // Dispatch tables: by a token's first byte, and by a split token's kind at a row's start.
    TScanProc FProcTable[256];
    TScanProc FWrapProcTable[256];

    // Current token.
    size_t FPos = 0;
    size_t FTokenStart = 0;
    TTokenKind FTokenKind = tkNone;
    int FTokenBracket = -1;

private:
    void QuoteScan(unsigned char quote, TTokenKind kind);
    void WideRun(TTokenKind kind, bool (*member)(unsigned char, unsigned char));
    size_t SkipBlanks(size_t i) const;

    const TFountain &FFountain;
    bool FTablesBuilt = false;
    bool FBracketsEnabled = true;
    std::string FRow;
    size_t FLen = 0;
    size_t FRowEnd = 0;
    int FOpenBracket = -1;
    bool FContinuation = false;
    std::uint8_t FPendingKind = 0;
    int FPendingTail = 0;
    bool FPending = false;
};

} // namespace zarn
