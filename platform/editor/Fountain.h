#pragma once
// Colouring scheme base: colour objects, keyword lists, bracket pairs, the change notification and
// the token model shared by every walker of the tokenizer. Qt-free: texts are CP932 bytes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zarn
{

class TFountainParser;

// A colour as 0xRRGGBB; clNone means "no colour of its own: the editor's colour applies".
using TColor = std::uint32_t;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clGray = 0x808080;
constexpr TColor clTeal = 0x008080;
constexpr TColor clRed = 0xFF0000;
constexpr TColor clBlue = 0x0000FF;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clNavy = 0x000080;
constexpr TColor clGreen = 0x008000;

// Font styles as a bit set.
using TFontStyles = std::uint8_t;
constexpr TFontStyles fsBold = 1;
constexpr TFontStyles fsItalic = 2;
constexpr TFontStyles fsUnderline = 4;
constexpr TFontStyles fsStrikeOut = 8;

// Token kinds; the numbers are an interface (mark drawing and the formatter compare them).
enum TTokenKind : std::uint8_t {
    tkNone = 0,          // the row has no further token
    tkSymbol = 1,        // one single-byte character
    tkInteger = 3,       // integer number
    tkFloat = 4,         // number with a fraction or an exponent
    tkBracket = 6,       // bracket region ("/*" ... "*/") or its part on this row
    tkComment = 7,       // "--" to the end of the row
    tkReserveTail = 8,   // tail of a list-1 keyword split by word wrap
    tkTab = 9,           // one TAB
    tkWord = 11,         // ASCII letters, digits and "_"
    tkWideSymbol = 12,   // one double-byte symbol (the full-width space among them)
    tkWideDigits = 14,   // run of full-width digits
    tkWideLatin = 15,    // run of full-width Latin letters
    tkHiragana = 16,     // run of hiragana
    tkKatakana = 17,     // run of full-width katakana
    tkKanji = 18,        // run of kanji
    tkHalfPunct = 19,    // one half-width punctuation byte (0xA1-0xA5)
    tkHalfKana = 20,     // run of half-width katakana
    tkSingleQuoted = 24, // '...'
    tkDoubleQuoted = 25, // "..."
    tkReserve2Tail = 30, // tail of a list-2 keyword split by word wrap
    tkReserve3Tail = 31, // tail of a list-3 keyword split by word wrap
    tkHex = 50,          // "0x" and the hexadecimal digits after it
};

// The state in which a row begins; the editor keeps one per row and walkers hand it to StartRow.
struct TRowState {
    bool WrapContinues = false; // the row continues the previous row by word wrap
    int OpenBracket = -1;       // bracket pair open at the row's start, -1 when none
    std::uint8_t SplitKind = 0; // kind of the token the wrap split, 0 when none
    int TailLength = 0;         // byte length of that token's tail on this row; 0: continue by rescanning

    bool operator==(const TRowState &) const = default;
};

// Colour, background colour and style of one kind of token. A change raises the owner's notification.
class TFountainColor
{
public:
    TFountainColor() = default;
    TFountainColor(TColor color, TColor bkColor, TFontStyles style);
    TFountainColor(const TFountainColor &) = delete;
    TFountainColor &operator=(const TFountainColor &) = delete;

    TColor Color() const { return FColor; }
    TColor BkColor() const { return FBkColor; }
    TFontStyles Style() const { return FStyle; }
    // Each setter notifies only when the value changes.
    void SetColor(TColor value);
    void SetBkColor(TColor value);
    void SetStyle(TFontStyles value);
    // Copies colour, background colour and style (one notification).
    void Assign(const TFountainColor &source);
    // Called after every change; set by the owning scheme.
    void SetOnChange(std::function<void()> handler) { FOnChange = std::move(handler); }

private:
    void Changed();
    TColor FColor = clNone;
    TColor FBkColor = clNone;
    TFontStyles FStyle = 0;
    std::function<void()> FOnChange;
};

// Sorted word list without duplicates, compared without regard to ASCII letter case. Lookups are
// binary searches with the same comparator that sorts.
class TFountainWordList
{
public:
    // The one comparator: ASCII letters folded to upper case, then byte order.
    static int Compare(std::string_view a, std::string_view b);

    int Count() const { return static_cast<int>(FWords.size()); }
    const std::string &operator[](int index) const { return FWords[static_cast<size_t>(index)]; }
    const std::vector<std::string> &Words() const { return FWords; }
    // Adds WORD unless the list holds it in any letter case; true when added.
    bool Add(std::string_view word);
    bool Remove(std::string_view word);
    // Index of WORD (any letter case), -1 when absent.
    int IndexOf(std::string_view word) const;
    bool Contains(std::string_view word) const { return IndexOf(word) >= 0; }
    void Clear();
    // Replaces the content: sorted, one of each word whatever its case (one notification).
    void Assign(const std::vector<std::string> &words);
    void Assign(const TFountainWordList &source) { Assign(source.FWords); }
    // Replaces the content by the lines of TEXT (CR LF, LF or CR separated).
    void SetText(std::string_view text);
    // Lines joined with CR LF, each line ended.
    std::string Text() const;
    // Batches changes: one notification at the outermost EndUpdate when anything changed.
    void BeginUpdate();
    void EndUpdate();
    void SetOnChange(std::function<void()> handler) { FOnChange = std::move(handler); }

private:
    void Changed();
    std::vector<std::string> FWords;
    std::function<void()> FOnChange;
    int FUpdateCount = 0;
    bool FPendingChange = false;
};

// One bracket pair: a text region from LeftBracket to RightBracket is one bracket token.
class TFountainBracketItem
{
public:
    std::string LeftBracket;
    std::string RightBracket;
    TFountainColor ItemColor;
};

// Bracket pairs in collection order (the first pair whose opening matches wins).
class TFountainBracketCollection
{
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TFountainBracketItem &Item(int index) { return *FItems[static_cast<size_t>(index)]; }
    const TFountainBracketItem &Item(int index) const { return *FItems[static_cast<size_t>(index)]; }
    // Appends a pair; its colour is wired to the scheme's notification.
    TFountainBracketItem &Add(std::string left, std::string right);
    void Clear();
    void SetOnChange(std::function<void()> handler) { FOnChange = std::move(handler); }

private:
    std::vector<std::unique_ptr<TFountainBracketItem>> FItems;
    std::function<void()> FOnChange;
};

// Told when a scheme changes (an editor redraws) and when it is destroyed (an editor lets go).
class TFountainListener
{
public:
    virtual ~TFountainListener() = default;
    virtual void FountainChanged() = 0;
    virtual void FountainDestroyed() = 0;
};

// Colouring scheme base. Derived schemes call Initialize() from their constructor, which runs the
// Init*/Create* steps in order with the derived overrides.
class TFountain
{
public:
    TFountain(const TFountain &) = delete;
    TFountain &operator=(const TFountain &) = delete;
    virtual ~TFountain();

    TFountainWordList &FileExtList() { return FFileExtList; }
    const TFountainWordList &FileExtList() const { return FFileExtList; }
    TFountainBracketCollection &Brackets() { return FBrackets; }
    const TFountainBracketCollection &Brackets() const { return FBrackets; }
    // Colour of keyword list 1; callers may change it in place.
    TFountainColor &Reserve() { return FReserve; }
    const TFountainColor &Reserve() const { return FReserve; }
    // Copies the given colour into Reserve.
    void SetReserve(const TFountainColor &value) { FReserve.Assign(value); }
    // Keyword list 1; filling it directly also notifies the editors.
    TFountainWordList &ReserveWordList() { return FReserveWordList; }
    const TFountainWordList &ReserveWordList() const { return FReserveWordList; }
    void SetReserveWordList(const std::vector<std::string> &words) { FReserveWordList.Assign(words); }

    // A tokenizer of the scheme's parser class bound to this scheme; the caller owns it.
    virtual std::unique_ptr<TFountainParser> CreateParser() const = 0;

    // Change notification.
    void AddListener(TFountainListener *listener);
    void RemoveListener(TFountainListener *listener);
    void NotifyChange();
    // Batches notifications of several changes into one.
    void BeginUpdate();
    void EndUpdate();

protected:
    TFountain();
    void Initialize();
    virtual void InitFileExtList() {}
    virtual void InitBracketItems() {}
    virtual void InitReserveWordList() {}
    virtual void CreateFountainColors() {}
    // Wires a colour object or word list owned by a derived scheme to the notification.
    void Wire(TFountainColor &color);
    void Wire(TFountainWordList &list);

private:
    TFountainWordList FFileExtList;
    TFountainBracketCollection FBrackets;
    TFountainColor FReserve;
    TFountainWordList FReserveWordList;
    std::vector<TFountainListener *> FListeners;
    int FUpdateCount = 0;
    bool FPendingChange = false;
};

} // namespace zarn
