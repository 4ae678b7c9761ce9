#pragma once
#include <QStringList>

namespace zarn
{
class TConnection;
}

// The translating session of the Oracle stand-in: attached to a connection of the data layer, it
// records every SQL text the program sends (as the program wrote it, in Oracle SQL) and hands the
// driver the PostgreSQL text the stand-in runs (OraTranslate.h).
namespace ZarnOra
{

class TOraSession
{
public:
    // Attaches to CONNECTION until destroyed. With TRANSLATE false the texts are only recorded and
    // go to PostgreSQL unchanged.
    explicit TOraSession(zarn::TConnection &connection, bool translate = true);
    ~TOraSession();
    TOraSession(const TOraSession &) = delete;
    TOraSession &operator=(const TOraSession &) = delete;

    // The texts sent so far, as the program wrote them, and as the driver received them.
    const QStringList &Sent() const { return FSent; }
    const QStringList &Translated() const { return FTranslated; }
    // The last text sent (empty when none) and forgetting what was recorded.
    QString LastSent() const { return FSent.isEmpty() ? QString() : FSent.last(); }
    void Clear();

private:
    zarn::TConnection &FConnection;
    bool FTranslate;
    QStringList FSent;
    QStringList FTranslated;
};

} // namespace ZarnOra
