#include "platform/editor/FountainParser.h"

namespace zarn {

TFountainParser::TFountainParser(const TFountain &fountain) : FFountain(fountain)
{
    for (auto &p : FProcTable)
        p = &TFountainParser::NullProc;
    for (auto &p : FWrapProcTable)
        p = &TFountainParser::NullProc;
}

void TFountainParser::StartRow(std::string_view row, const TRowState &state, size_t rowEnd)
{
    if (!FTablesBuilt) {
        InitMethodTable();
        FTablesBuilt = true;
    }
    FRow.assign(row);
    FLen = FRow.size();
    FRowEnd = rowEnd < FLen ? rowEnd : FLen;
    FPos = FTokenStart = 0;
    FTokenKind = tkNone;
    FOpenBracket = state.OpenBracket;
}

TTokenKind TFountainParser::NextToken()
{
    return tkNone;
}

std::string_view TFountainParser::TokenView() const
{
    return std::string_view(FRow).substr(FTokenStart, FPos - FTokenStart);
}

bool TFountainParser::IsReserveWord() const
{
    return IsWordIn(FFountain.ReserveWordList());
}

bool TFountainParser::IsWordIn(const TFountainWordList &list) const
{
    return list.Contains(TokenView());
}

bool TFountainParser::ReserveWordToken(TTokenKind &) const
{
    return false;
}

std::vector<TWrapRow> TFountainParser::WrapLine(std::string_view, int, const TRowState &)
{
    return {};
}

void TFountainParser::InitMethodTable() {}
void TFountainParser::PassChar() {}
void TFountainParser::SymbolProc() {}
void TFountainParser::TabProc() {}
void TFountainParser::WordProc() {}
void TFountainParser::NumberProc() {}
void TFountainParser::SingleQuoteProc() {}
void TFountainParser::DoubleQuoteProc() {}
void TFountainParser::CommentProc() {}
void TFountainParser::WideSymbolProc() {}
void TFountainParser::Lead82Proc() {}
void TFountainParser::Lead83Proc() {}
void TFountainParser::KanjiProc() {}
void TFountainParser::HalfPunctProc() {}
void TFountainParser::HalfKanaProc() {}
void TFountainParser::BracketProc() {}
void TFountainParser::ReserveWrapProc() {}
void TFountainParser::WideRunWrapProc() {}
void TFountainParser::NullProc() {}
void TFountainParser::QuoteScan(unsigned char) {}
void TFountainParser::WideRun(bool (*)(unsigned char, unsigned char)) {}

} // namespace zarn
