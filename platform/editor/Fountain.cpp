/*
 * Holds the shared settings of a colouring scheme (colour objects, sorted keyword lists and
 * bracket pairs) and turns every change to them into a call to the owner's change handler.
 * TFountain wires each of its own parts to NotifyChange, which calls every registered listener
 * unless BeginUpdate/EndUpdate batching is open. In that case a single pending flag records the
 * change and the outermost EndUpdate sends one notification. TFountainWordList has the same
 * batching of its own, so a batched list still reports at most once to the scheme.
 */
#include "platform/editor/Fountain.h"

#include <algorithm>

namespace zarn
{

// ---- TFountainColor

TFountainColor::TFountainColor(TColor color, TColor bkColor, TFontStyles style)
    : FColor(color), FBkColor(bkColor), FStyle(style)
{
}

// Notifications pass through here so that a colour with no handler (not yet wired) changes
// silently.
void TFountainColor::Changed()
{
    if (FOnChange)
        FOnChange();
}

void TFountainColor::SetColor(TColor value)
{
    if (FColor == value)
        return;
    FColor = value;
    Changed();
}

void TFountainColor::SetBkColor(TColor value)
{
    if (FBkColor == value)
        return;
    FBkColor = value;
    Changed();
}

void TFountainColor::SetStyle(TFontStyles value)
{
    if (FStyle == value)
        return;
    FStyle = value;
    Changed();
}

void TFountainColor::Assign(const TFountainColor &source)
{
    if (&source == this)
        return;
    // Equal values return before Changed, so assigning an identical colour raises no notification.
    if (FColor == source.FColor && FBkColor == source.FBkColor && FStyle == source.FStyle)
        return;
    FColor = source.FColor;
    FBkColor = source.FBkColor;
    FStyle = source.FStyle;
    Changed();
}

// ---- TFountainWordList

static inline unsigned char FoldAscii(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Case-insensitive only for ASCII letters; other bytes, including CP932 double-byte pairs, compare
// as unsigned bytes. For example "abc" against "ABD" folds to "ABC" and "ABD" and gives -1, and
// "ab" against "ABC" ties on the common prefix and the shorter one gives -1.
int TFountainWordList::Compare(std::string_view a, std::string_view b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = FoldAscii(static_cast<unsigned char>(a[i]));
        unsigned char y = FoldAscii(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Heterogeneous predicate for std::lower_bound, so a string_view can be searched without building
// a std::string.
static bool LessWord(const std::string &a, std::string_view b)
{
    return TFountainWordList::Compare(a, b) < 0;
}

int TFountainWordList::IndexOf(std::string_view word) const
{
    // Finds the first element not less than WORD; a match is confirmed by Compare, because
    // lower_bound alone only proves the element is not smaller.
    auto it = std::lower_bound(FWords.begin(), FWords.end(), word, LessWord);
    if (it != FWords.end() && Compare(*it, word) == 0)
        return static_cast<int>(it - FWords.begin());
    return -1;
}

bool TFountainWordList::Add(std::string_view word)
{
    auto it = std::lower_bound(FWords.begin(), FWords.end(), word, LessWord);
    if (it != FWords.end() && Compare(*it, word) == 0)
        return false;
    // Inserting at the lower_bound position keeps FWords sorted. The stored spelling is that of
    // the first add, since later case variants are refused above.
    FWords.insert(it, std::string(word));
    Changed();
    return true;
}

bool TFountainWordList::Remove(std::string_view word)
{
    int i = IndexOf(word);
    if (i < 0)
        return false;
    FWords.erase(FWords.begin() + i);
    Changed();
    return true;
}

void TFountainWordList::Clear()
{
    if (FWords.empty())
        return;
    FWords.clear();
    Changed();
}

void TFountainWordList::Assign(const std::vector<std::string> &words)
{
    std::vector<std::string> sorted(words);
    // stable_sort keeps case variants in their input order, so the unique call after it keeps the
    // first spelling given. For example {"end", "BEGIN", "End"} becomes {"BEGIN", "end"}.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::string &a, const std::string &b) { return Compare(a, b) < 0; });
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [](const std::string &a, const std::string &b) { return Compare(a, b) == 0; }),
                 sorted.end());
    // This comparison is byte-exact, so the same words spelled in a different case still replace
    // the content and notify.
    if (sorted == FWords)
        return;
    FWords = std::move(sorted);
    Changed();
}

// Blank lines become empty-string words, e.g. "a\n\nb" yields "a", "", "b". A trailing line break
// adds no empty word because the loop stops at the text's end.
void TFountainWordList::SetText(std::string_view text)
{
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = i;
        while (j < text.size() && text[j] != '\r' && text[j] != '\n')
            ++j;
        lines.emplace_back(text.substr(i, j - i));
        // A CR directly followed by LF is one separator; a lone CR or LF also ends a line.
        if (j < text.size() && text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n')
            ++j;
        i = j + 1;
    }
    Assign(lines);
}

// Inverse of SetText for lists without empty words: SetText(Text()) gives back the same list.
std::string TFountainWordList::Text() const
{
    std::string s;
    for (const std::string &w : FWords) {
        s += w;
        s += "\r\n";
    }
    return s;
}

void TFountainWordList::BeginUpdate()
{
    ++FUpdateCount;
}

void TFountainWordList::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored, so the count never goes negative.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FPendingChange) {
        FPendingChange = false;
        if (FOnChange)
            FOnChange();
    }
}

// Inside a batch, only the flag is raised; EndUpdate turns it into one call.
void TFountainWordList::Changed()
{
    if (FUpdateCount > 0) {
        FPendingChange = true;
        return;
    }
    if (FOnChange)
        FOnChange();
}

// ---- TFountainBracketCollection

TFountainBracketItem &TFountainBracketCollection::Add(std::string left, std::string right)
{
    auto item = std::make_unique<TFountainBracketItem>();
    item->LeftBracket = std::move(left);
    item->RightBracket = std::move(right);
    // The item's colour reports through the collection's handler, which TFountain points at
    // NotifyChange. Items live behind unique_ptr, so the returned reference stays valid when later
    // Adds grow the vector.
    item->ItemColor.SetOnChange([this] {
        if (FOnChange)
            FOnChange();
    });
    FItems.push_back(std::move(item));
    if (FOnChange)
        FOnChange();
    return *FItems.back();
}

void TFountainBracketCollection::Clear()
{
    if (FItems.empty())
        return;
    FItems.clear();
    if (FOnChange)
        FOnChange();
}

// ---- TFountain

TFountain::TFountain()
{
    // Connects the scheme's own parts so that editing any of them reaches the listeners; derived
    // schemes use Wire for parts they add.
    Wire(FFileExtList);
    Wire(FReserve);
    Wire(FReserveWordList);
    FBrackets.SetOnChange([this] { NotifyChange(); });
}

TFountain::~TFountain()
{
    // The list is swapped out first, so a listener that calls RemoveListener from
    // FountainDestroyed works on an empty vector, and each listener is told exactly once.
    std::vector<TFountainListener *> listeners;
    listeners.swap(FListeners);
    for (TFountainListener *l : listeners)
        l->FountainDestroyed();
}

void TFountain::Initialize()
{
    // Quiet while the defaults are filled: nobody listens yet, and the order matches a form load.
    BeginUpdate();
    InitFileExtList();
    InitBracketItems();
    InitReserveWordList();
    CreateFountainColors();
    // The count is lowered directly instead of calling EndUpdate, so the defaults filled above
    // never produce a notification.
    FPendingChange = false;
    --FUpdateCount;
}

void TFountain::Wire(TFountainColor &color)
{
    color.SetOnChange([this] { NotifyChange(); });
}

void TFountain::Wire(TFountainWordList &list)
{
    list.SetOnChange([this] { NotifyChange(); });
}

void TFountain::AddListener(TFountainListener *listener)
{
    // Null pointers and repeat registrations are ignored, so a listener is called at most once per
    // change.
    if (listener && std::find(FListeners.begin(), FListeners.end(), listener) == FListeners.end())
        FListeners.push_back(listener);
}

void TFountain::RemoveListener(TFountainListener *listener)
{
    // Removing a listener that is not registered does nothing.
    FListeners.erase(std::remove(FListeners.begin(), FListeners.end(), listener), FListeners.end());
}

void TFountain::NotifyChange()
{
    if (FUpdateCount > 0) {
        FPendingChange = true;
        return;
    }
    // A listener may detach while being told; walk a copy and skip the ones gone.
    std::vector<TFountainListener *> listeners = FListeners;
    for (TFountainListener *l : listeners)
        if (std::find(FListeners.begin(), FListeners.end(), l) != FListeners.end())
            l->FountainChanged();
}

void TFountain::BeginUpdate()
{
    ++FUpdateCount;
}

void TFountain::EndUpdate()
{
    // NotifyChange runs with the count already back at zero, so it reaches the listeners instead
    // of deferring again.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FPendingChange) {
        FPendingChange = false;
        NotifyChange();
    }
}

} // namespace zarn
