/*
 * Connects a colouring scheme to Qt's QSyntaxHighlighter. Each block's text is encoded to CP932
 * bytes, walked with the scheme's tokenizer, and each coloured token's byte span is mapped back to
 * character offsets for setFormat. The bracket pair still open at a block's end is stored as the
 * block state and passed to the next block. The highlighter registers as a scheme listener, so a
 * scheme change clears the cached formats and recolours the document. Destruction of the scheme
 * drops the parser and calls the owner's callback.
 */
#include "platform/editor/FountainHighlighter.h"

#include "platform/text/Cp932.h"

namespace zarn
{

QColor ToQColor(TColor color)
{
    // The top byte is forced to full opacity and only the low 24 bits are used, so TColor values
    // map to opaque QColors.
    return QColor(QRgb(0xFF000000u | (color & 0xFFFFFFu)));
}

QTextCharFormat FountainFormat(const TFountainColor &color)
{
    QTextCharFormat f;
    // clNone leaves the property unset, so the editor's own foreground or background shows
    // through.
    if (color.Color() != clNone)
        f.setForeground(ToQColor(color.Color()));
    if (color.BkColor() != clNone)
        f.setBackground(ToQColor(color.BkColor()));
    if (color.Style() & fsBold)
        f.setFontWeight(QFont::Bold);
    if (color.Style() & fsItalic)
        f.setFontItalic(true);
    if (color.Style() & fsUnderline)
        f.setFontUnderline(true);
    if (color.Style() & fsStrikeOut)
        f.setFontStrikeOut(true);
    return f;
}

std::string EncodeForTokens(QStringView text)
{
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    qsizetype pos = 0;
    while (pos < text.size()) {
        QByteArray part;
        qsizetype bad = -1;
        // Encodes as much as possible from POS. On failure, BAD is the offending index relative to
        // POS, and the bytes already encoded are still appended.
        const bool ok = Cp932TryEncode(text.mid(pos), part, &bad);
        bytes.append(part.constData(), static_cast<size_t>(part.size()));
        if (ok)
            break;
        // The replacement width follows Cp932CharBytes for that character (the two-byte
        // replacement or "?"), so token byte positions keep matching the column layout.
        bytes += Cp932CharBytes(text, pos + bad) == 2 ? "\x81\x48" : "?";
        pos += bad + 1;
    }
    return bytes;
}

TFountainHighlighter::TFountainHighlighter(QTextDocument *document, TFountain &fountain,
                                           std::function<void()> onGone)
    : QSyntaxHighlighter(static_cast<QObject *>(nullptr)), FFountain(&fountain),
      FParser(fountain.CreateParser()), FOnGone(std::move(onGone))
{
    // Registered first, so a scheme change during the first pass is already delivered.
    FFountain->AddListener(this);
    // setDocument defers the first pass; run it now so that block states are ready at once.
    setDocument(document);
    rehighlight();
}

TFountainHighlighter::~TFountainHighlighter()
{
    if (FFountain)
        FFountain->RemoveListener(this);
}

void TFountainHighlighter::FountainChanged()
{
    // Cached formats are keyed by colour object and would be stale after a scheme change, so they
    // are rebuilt on demand by the rehighlight.
    FFormats.clear();
    rehighlight();
}

void TFountainHighlighter::FountainDestroyed()
{
    // The parser holds a reference to the scheme, so it is dropped together with the pointer;
    // highlightBlock then returns without colouring.
    FFountain = nullptr;
    FParser.reset();
    if (FOnGone)
        FOnGone();
}

void TFountainHighlighter::highlightBlock(const QString &text)
{
    if (!FFountain || !FParser)
        return;
    const std::string bytes = EncodeForTokens(text);
    // When the byte count equals the UTF-16 length, byte offsets serve directly as character
    // offsets; otherwise TCp932IndexMap converts them.
    const bool identity = bytes.size() == static_cast<size_t>(text.size());
    std::unique_ptr<TCp932IndexMap> map;
    if (!identity)
        map = std::make_unique<TCp932IndexMap>(text);
    auto charOf = [&](qsizetype byte) { return identity ? byte : map->CharOf(byte); };

    TRowState state;
    // Qt reports -1 for the first block or one never highlighted; only the open bracket is carried
    // between blocks, and no wrap state is passed.
    state.OpenBracket = previousBlockState() >= 0 ? previousBlockState() : -1;
    FParser->StartRow(bytes, state);
    while (FParser->NextToken() != tkNone) {
        const TFountainColor *color = FParser->TokenColor();
        // A colour that sets nothing would apply an empty format, so its token is skipped.
        if (!color || (color->Color() == clNone && color->BkColor() == clNone && color->Style() == 0))
            continue;
        const qsizetype from = charOf(FParser->TokenPosition());
        const qsizetype to = charOf(FParser->TokenPosition() + FParser->TokenLength());
        if (to <= from)
            continue;
        // One QTextCharFormat per colour object, built the first time that colour appears.
        auto it = FFormats.find(color);
        if (it == FFormats.end())
            it = FFormats.emplace(color, FountainFormat(*color)).first;
        setFormat(static_cast<int>(from), static_cast<int>(to - from), it->second);
    }
    setCurrentBlockState(FParser->OpenBracket());
}

} // namespace zarn
