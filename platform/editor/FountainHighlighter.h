#pragma once
// Colours the blocks of a document from a colouring scheme's tokenizer. A block's state is the
// bracket pair open at its end (-1 none), so a "/*" spanning lines colours every line it covers.
#include "platform/editor/Fountain.h"
#include "platform/editor/FountainParser.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <functional>
#include <memory>
#include <unordered_map>

namespace zarn
{

class TFountainHighlighter : public QSyntaxHighlighter, public TFountainListener
{
    Q_OBJECT
public:
    // ONGONE runs when the scheme is destroyed (the owner then drops the highlighter).
    TFountainHighlighter(QTextDocument *document, TFountain &fountain, std::function<void()> onGone);
    ~TFountainHighlighter() override;

    TFountain &Fountain() const { return *FFountain; }
    void FountainChanged() override;
    void FountainDestroyed() override;

protected:
    void highlightBlock(const QString &text) override;

private:
    TFountain *FFountain;
    std::unique_ptr<TFountainParser> FParser;
    std::function<void()> FOnGone;
    std::unordered_map<const TFountainColor *, QTextCharFormat> FFormats; // built on first use
};

// QTextCharFormat of a colour object; empty when it sets nothing.
QTextCharFormat FountainFormat(const TFountainColor &color);
QColor ToQColor(TColor color);

// CP932 bytes of TEXT for walkers that must not fail: a character CP932 cannot represent becomes
// "?" (or a double-byte "？" where it is wide), so byte counts stay the text's width in columns.
std::string EncodeForTokens(QStringView text);

} // namespace zarn
