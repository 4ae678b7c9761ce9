/*
 * Each dialog method first records what it asks in FAsked. Then it either shows a real modal
 * dialog parented on FParent or, in scripted mode, takes the next queued answer: button indexes
 * from FAnswers, input pairs from FInputs, paths from FFiles, each queue read from the front. An
 * empty queue answers as though the user had cancelled or closed the box. Tests read the record
 * with Asked or TakeAsked and reset queues and record with Clear.
 */
#include "platform/ui/Prompt.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace zarn {

TPrompt &TPrompt::Instance()
{
    // One instance for the process, created on first use, so every caller and test shares the same
    // mode and queues.
    static TPrompt prompt;
    return prompt;
}

void TPrompt::Record(TKind kind, const QString &title, const QString &text, const QStringList &buttons)
{
    FAsked.append({kind, title, text, buttons});
}

namespace {
void Box(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // A message may hold what the user typed (a record that could not be stored): it can be copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}
} // namespace

void TPrompt::Information(const QString &title, const QString &text)
{
    Record(TKind::Information, title, text);
    if (!FScripted)
        Box(FParent, QMessageBox::Information, title, text);
}

void TPrompt::Warning(const QString &title, const QString &text)
{
    Record(TKind::Warning, title, text);
    if (!FScripted)
        Box(FParent, QMessageBox::Warning, title, text);
}

void TPrompt::Error(const QString &title, const QString &text)
{
    Record(TKind::Error, title, text);
    if (!FScripted)
        Box(FParent, QMessageBox::Critical, title, text);
}

int TPrompt::Ask(const QString &title, const QString &text, const QStringList &buttons, int defaultIndex)
{
    Record(TKind::Question, title, text, buttons);
    // With no queued answer the result is -1, the same as a box closed without a button.
    if (FScripted)
        return FAnswers.isEmpty() ? -1 : FAnswers.takeFirst();
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, FParent);
    QList<QPushButton *> pushed;
    // Each button's position in PUSHED equals its index in BUTTONS, which is what the caller gets
    // back.
    for (const QString &b : buttons)
        pushed.append(box.addButton(b, QMessageBox::ActionRole));
    if (defaultIndex >= 0 && defaultIndex < pushed.size())
        box.setDefaultButton(pushed[defaultIndex]);
    box.exec();
    // clickedButton is null when the box was closed without a button, and indexOf then gives -1.
    return pushed.indexOf(static_cast<QPushButton *>(box.clickedButton()));
}

bool TPrompt::YesNo(const QString &title, const QString &text, const QString &yes, const QString &no,
                    bool defaultYes)
{
    // Yes is button 0 and no button 1, so a closed box (-1) counts as no.
    return Ask(title, text, {yes, no}, defaultYes ? 0 : 1) == 0;
}

bool TPrompt::InputQuery(const QString &title, const QString &prompt, QString &value)
{
    Record(TKind::Input, title, prompt);
    if (FScripted) {
        if (FInputs.isEmpty())
            return false;
        // A queued pair whose flag is false is a cancel and leaves VALUE as it was.
        auto [ok, answer] = FInputs.takeFirst();
        if (ok)
            value = answer;
        return ok;
    }
    bool ok = false;
    // VALUE is the dialog's start text and is overwritten only when the user confirms.
    QString answer = QInputDialog::getText(FParent, title, prompt, QLineEdit::Normal, value, &ok);
    if (ok)
        value = answer;
    return ok;
}

QString TPrompt::OpenFile(const QString &title, const QString &dir, const QString &filter)
{
    // For file dialogs the record's Text holds the start folder and Buttons the filter.
    Record(TKind::OpenFile, title, dir, {filter});
    if (FScripted)
        return FFiles.isEmpty() ? QString() : FFiles.takeFirst();
    return QFileDialog::getOpenFileName(FParent, title, dir, filter);
}

QString TPrompt::SaveFile(const QString &title, const QString &dir, const QString &filter)
{
    Record(TKind::SaveFile, title, dir, {filter});
    if (FScripted)
        return FFiles.isEmpty() ? QString() : FFiles.takeFirst();
    return QFileDialog::getSaveFileName(FParent, title, dir, filter);
}

QString TPrompt::Directory(const QString &title, const QString &dir)
{
    Record(TKind::Directory, title, dir);
    if (FScripted)
        return FFiles.isEmpty() ? QString() : FFiles.takeFirst();
    // Directory records no filter, so its Buttons stay empty.
    return QFileDialog::getExistingDirectory(FParent, title, dir);
}

void TPrompt::SetScripted(bool on) { FScripted = on; }
void TPrompt::QueueAnswer(int buttonIndex) { FAnswers.append(buttonIndex); }
void TPrompt::QueueInput(bool ok, const QString &value) { FInputs.append({ok, value}); }
void TPrompt::QueueFile(const QString &path) { FFiles.append(path); }

QList<TPrompt::TAsked> TPrompt::TakeAsked()
{
    QList<TAsked> asked;
    // Swapping hands back the record and leaves it empty, so the next call returns only what was
    // asked after this one.
    asked.swap(FAsked);
    return asked;
}

void TPrompt::Clear()
{
    // Neither scripted mode nor the parent changes here.
    FAnswers.clear();
    FInputs.clear();
    FFiles.clear();
    FAsked.clear();
}

} // namespace zarn
