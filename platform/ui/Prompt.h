#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace zarn {

// One service for every message box, confirmation, input query and file dialog. Tests switch it to
// scripted mode, queue the answers and read back what was asked; nothing then blocks on a modal.
class TPrompt {
public:
    enum class TKind { Information, Warning, Error, Question, Input, OpenFile, SaveFile, Directory };

    struct TAsked {
        TKind Kind;
        QString Title;
        QString Text;
        QStringList Buttons; // button texts of a question, the filter of a file dialog
    };

    static TPrompt &Instance();

    void Information(const QString &title, const QString &text);
    void Warning(const QString &title, const QString &text);
    void Error(const QString &title, const QString &text);
    // Asks with the given button texts; returns the index pressed, or -1 when the box was closed.
    int Ask(const QString &title, const QString &text, const QStringList &buttons, int defaultIndex = 0);
    // Yes/No confirmation with the program's button texts.
    bool YesNo(const QString &title, const QString &text, const QString &yes = QStringLiteral("はい(&Y)"),
               const QString &no = QStringLiteral("いいえ(&N)"), bool defaultYes = true);
    // Input query: VALUE is the start text and receives the answer; false when cancelled.
    bool InputQuery(const QString &title, const QString &prompt, QString &value);
    // File dialogs: the chosen path, or empty when cancelled.
    QString OpenFile(const QString &title, const QString &dir, const QString &filter);
    QString SaveFile(const QString &title, const QString &dir, const QString &filter);
    QString Directory(const QString &title, const QString &dir);

    // Parent of the real dialogs (the main window).
    void SetParent(QWidget *parent) { FParent = parent; }

    // Scripted mode for tests.
    void SetScripted(bool on);
    bool Scripted() const { return FScripted; }
    void QueueAnswer(int buttonIndex);          // for Ask/YesNo: YesNo takes 0 = yes, 1 = no
    void QueueYes() { QueueAnswer(0); }
    void QueueNo() { QueueAnswer(1); }
    void QueueInput(bool ok, const QString &value = QString());
    void QueueFile(const QString &path);        // empty = cancelled
    QList<TAsked> TakeAsked();                  // what was asked since the last call
    const QList<TAsked> &Asked() const { return FAsked; }
    void Clear();

private:
    TPrompt() = default;
    void Record(TKind kind, const QString &title, const QString &text, const QStringList &buttons = {});

    QWidget *FParent = nullptr;
    bool FScripted = false;
    QList<int> FAnswers;
    QList<QPair<bool, QString>> FInputs;
    QStringList FFiles;
    QList<TAsked> FAsked;
};

} // namespace zarn
