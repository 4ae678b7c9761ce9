#pragma once
// The SQL colouring scheme and its tokenizer.
#include "platform/editor/Fountain.h"
#include "platform/editor/FountainParser.h"

#include <memory>

class TSqlFountain;

// Tokenizer of SQL rows: hexadecimal literals, "--" comments, quoted strings, keyword lists 2 and 3
// and the split-keyword kinds 30 and 31 on top of the base walk.
class TSqlFountainParser : public zarn::TFountainParser
{
public:
    explicit TSqlFountainParser(const TSqlFountain &fountain);

    // Colour object of the current token: keyword lists 1, 2, 3, then by kind; nullptr for none.
    const zarn::TFountainColor *TokenColor() const override;
    // KIND becomes 8, 30 or 31 when the current token is in list 1, 2 or 3.
    bool ReserveWordToken(zarn::TTokenKind &kind) const override;
    // Keyword tests of the current token against lists 2 and 3.
    virtual bool IsReserveWord2() const;
    virtual bool IsReserveWord3() const;

protected:
    void InitMethodTable() override;
    virtual void ZeroProc();         // token beginning with "0": hexadecimal literal or number
    virtual void HexProc();          // hexadecimal digits, kind 50
    virtual void MinusProc();        // "--" comment or "-" symbol
    virtual void Reserve2WrapProc(); // continues kind 30
    virtual void Reserve3WrapProc(); // continues kind 31

private:
    const TSqlFountain &Sql() const;
};

// The SQL colouring scheme: three keyword lists, a colour object per kind of token, bracket pairs.
class TSqlFountain : public zarn::TFountain
{
public:
    TSqlFountain();
    ~TSqlFountain() override;

    // Colour objects; callers may change them in place. Each Set* copies the given colour.
    zarn::TFountainColor &Ank() { return *FAnk; }           // words
    zarn::TFountainColor &Comment() { return *FComment; }   // "--" comments
    zarn::TFountainColor &DBCS() { return *FDBCS; }         // double-byte and half-width kana text
    zarn::TFountainColor &Int() { return *FInt; }           // numbers and hexadecimal literals
    zarn::TFountainColor &Str() { return *FStr; }           // quoted strings
    zarn::TFountainColor &Symbol() { return *FSymbol; }     // one-character symbols
    zarn::TFountainColor &Reserve2() { return *FReserve2; } // keyword list 2
    zarn::TFountainColor &Reserve3() { return *FReserve3; } // keyword list 3
    const zarn::TFountainColor &Ank() const { return *FAnk; }
    const zarn::TFountainColor &Comment() const { return *FComment; }
    const zarn::TFountainColor &DBCS() const { return *FDBCS; }
    const zarn::TFountainColor &Int() const { return *FInt; }
    const zarn::TFountainColor &Str() const { return *FStr; }
    const zarn::TFountainColor &Symbol() const { return *FSymbol; }
    const zarn::TFountainColor &Reserve2() const { return *FReserve2; }
    const zarn::TFountainColor &Reserve3() const { return *FReserve3; }
    void SetAnk(const zarn::TFountainColor &value) { FAnk->Assign(value); }
    void SetComment(const zarn::TFountainColor &value) { FComment->Assign(value); }
    void SetDBCS(const zarn::TFountainColor &value) { FDBCS->Assign(value); }
    void SetInt(const zarn::TFountainColor &value) { FInt->Assign(value); }
    void SetStr(const zarn::TFountainColor &value) { FStr->Assign(value); }
    void SetSymbol(const zarn::TFountainColor &value) { FSymbol->Assign(value); }
    void SetReserve2(const zarn::TFountainColor &value) { FReserve2->Assign(value); }
    void SetReserve3(const zarn::TFountainColor &value) { FReserve3->Assign(value); }

    // Keyword lists 2 and 3; filling them directly also notifies the editors.
    zarn::TFountainWordList &ReserveWordList2() { return *FReserveWordList2; }
    zarn::TFountainWordList &ReserveWordList3() { return *FReserveWordList3; }
    const zarn::TFountainWordList &ReserveWordList2() const { return *FReserveWordList2; }
    const zarn::TFountainWordList &ReserveWordList3() const { return *FReserveWordList3; }
    void SetReserveWordList2(const std::vector<std::string> &words) { FReserveWordList2->Assign(words); }
    void SetReserveWordList3(const std::vector<std::string> &words) { FReserveWordList3->Assign(words); }

    std::unique_ptr<zarn::TFountainParser> CreateParser() const override;

protected:
    void InitFileExtList() override;
    void CreateFountainColors() override;
    void InitBracketItems() override;
    void InitReserveWordList() override;
    virtual void InitReserveWordList2();
    virtual void InitReserveWordList3();

private:
    std::unique_ptr<zarn::TFountainColor> FAnk, FComment, FDBCS, FInt, FStr, FSymbol, FReserve2, FReserve3;
    std::unique_ptr<zarn::TFountainWordList> FReserveWordList2, FReserveWordList3;
};

// The default keyword lists (110, 164 and 93 words).
const std::vector<std::string> &SqlDefaultReserveWords();
const std::vector<std::string> &SqlDefaultReserveWords2();
const std::vector<std::string> &SqlDefaultReserveWords3();

// Gives a scheme the values the main window stores for its instance SqlFountain1: the "/*" "*/"
// pair in teal bold, the program's colours, list 1 without IF and WHEN and with SYSDATE (109 words),
// list 2 (164) and list 3 with IF and WHEN (95).
void SetupSqlFountain1(TSqlFountain &scheme);
