#include "results/CsvIO.h"

#include "platform/data/Connection.h"
#include "platform/text/Cp932.h"
#include "platform/text/LineFile.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"
#include "results/CsvLine.h"
#include "results/CopyText.h"
#include "results/ProgressScope.h"

#include <QSaveFile>

namespace zarn
{
namespace
{

void Notice(const QString &text)
{
    TPrompt::Instance().Information(QStringLiteral("情報"), text);
}

// "<n>レコード目で失敗しました", with the cause on the next line unless the run was stopped (the
// progress window's own text is not shown then).
void ReportFailure(int record, bool stopped, const QString &cause)
{
    QString text = QString::number(record) + QStringLiteral("レコード目で失敗しました");
    if (!stopped && !cause.isEmpty())
        text += QLatin1Char('\n') + cause;
    Notice(text);
}

// The visible columns when the command may run: the connection is open, the result set too, and
// 1 to 1000 columns are visible. Otherwise shows why and returns nothing.
std::optional<std::vector<int>> CheckCommand(const TCsvEnv &env, const QString &notOpen,
                                             const QString &tooMany, const QString &none)
{
    if (!env.Connection || !env.Connection->Connected()) {
        Notice(QStringLiteral("接続されてません"));
        return std::nullopt;
    }
    if (!env.DataSet || !env.DataSet->Active()) {
        Notice(notOpen);
        return std::nullopt;
    }
    std::vector<int> fields = VisibleFieldPositions(env.DataSet, env.ColumnVisible);
    if (fields.size() > size_t(CsvMaxColumns)) {
        Notice(tooMany);
        return std::nullopt;
    }
    if (fields.empty()) {
        Notice(none);
        return std::nullopt;
    }
    return fields;
}

// Writes records' lines to a file through a large buffer.
// A character CP932 cannot hold is written as "?"; Replaced then names the first one.
class TCsvWriter {
public:
    explicit TCsvWriter(QSaveFile &file) : FFile(file) {}

    // Adds the current record's line.
    void WriteRecord(const TDataSet *dataSet, const std::vector<int> &fields)
    {
        if (fields.size() > 1 && WriteFieldByField(dataSet, fields))
            return;
        FLine.resize(0);
        if (fields.size() == 1) {
            const QString text = FieldTextForCopy(dataSet->Fields(fields.front()));
            if (text.isEmpty())
                FLine = QStringLiteral("\"\"");
            else
                CsvAppendItem(FLine, text);
        } else {
            for (size_t i = 0; i < fields.size(); ++i) {
                if (i)
                    FLine += QLatin1Char(',');
                CsvAppendItem(FLine, FieldTextForCopy(dataSet->Fields(fields[i])));
            }
        }
        qsizetype bad = -1;
        qsizetype changed = -1;
        if (!Cp932TryEncode(FLine, FBytes, &bad, &changed)) {
            FBytes = Cp932EncodeReplacing(FLine, nullptr, &changed);
            if (Replaced.isEmpty())
                Replaced = Cp932ReplacedMessage(FFile.fileName(), FLine, bad);
        }
        NoteChanged(FLine, changed);
        FBuffer += FBytes;
        FBuffer += "\r\n";
        if (FBuffer.size() >= BufferBytes)
            Flush();
    }

    // The line built field by field: a value whose text is ASCII in its stored bytes (they are its
    // CP932 form) goes from those bytes, the others through their text. Quoting is decided on the
    // CP932 bytes: the characters that need it are single bytes below any trail byte.
    // False, with nothing added, when a character has no CP932 form: the whole line's text then
    // names it.
    bool WriteFieldByField(const TDataSet *dataSet, const std::vector<int> &fields)
    {
        const qsizetype start = FBuffer.size();
        try {
            for (size_t i = 0; i < fields.size(); ++i) {
                if (i)
                    FBuffer += ',';
                const TField *field = dataSet->Fields(fields[i]);
                const qsizetype at = FBuffer.size();
                if (AppendAsciiCopyText(field, FBuffer)) {
                    if (NeedsQuotes(QByteArrayView(FBuffer).sliced(at))) {
                        FBytes = FBuffer.sliced(at);
                        FBuffer.truncate(at);
                        AppendQuoted(FBytes);
                    }
                    continue;
                }
                const QString text = FieldTextForCopy(field);
                qsizetype changed = -1;
                if (!Cp932TryEncode(text, FBytes, nullptr, &changed)) {
                    FBuffer.truncate(start);
                    return false;
                }
                NoteChanged(text, changed);
                if (NeedsQuotes(FBytes))
                    AppendQuoted(FBytes);
                else
                    FBuffer += FBytes;
            }
        } catch (...) {
            FBuffer.truncate(start); // no part of a line that failed
            throw;
        }
        FBuffer += "\r\n";
        if (FBuffer.size() >= BufferBytes)
            Flush();
        return true;
    }

    static bool NeedsQuotes(QByteArrayView bytes)
    {
        for (const char b : bytes) {
            const unsigned char c = static_cast<unsigned char>(b);
            if (c <= 32 || c == '"' || c == ',')
                return true;
        }
        return false;
    }

    // Adds BYTES as a quoted item, its double quotes doubled.
    void AppendQuoted(QByteArrayView bytes)
    {
        FBuffer += '"';
        qsizetype from = 0;
        for (qsizetype q; (q = bytes.indexOf('"', from)) >= 0; from = q + 1) {
            FBuffer.append(bytes.sliced(from, q + 1 - from));
            FBuffer += '"';
        }
        FBuffer.append(bytes.sliced(from));
        FBuffer += '"';
    }

    // Writes the buffered lines to the file.
    void Flush()
    {
        if (FBuffer.isEmpty())
            return;
        const qsizetype size = FBuffer.size();
        const qint64 wrote = FFile.write(FBuffer);
        FBuffer.resize(0);
        if (wrote != size)
            throw WriteError();
    }

    // What the user is told of the written text: the first character written as "?", and each
    // character written with the code of another one (the JIS forms), which the file gives back
    // as that other one.
    QString Replaced;
    QString Changed;

    QString Message() const
    {
        QString text;
        if (!Replaced.isEmpty())
            text += QLatin1Char('\n') + Replaced;
        if (!Changed.isEmpty())
            text += QLatin1Char('\n') + Cp932ChangedMessage(FFile.fileName(), Changed);
        return text;
    }

private:
    // Adds the characters of TEXT from FROM on that read back as others (FROM -1: none).
    void NoteChanged(QStringView text, qsizetype from)
    {
        if (from < 0)
            return;
        for (qsizetype i = from; i < text.size(); ++i)
            if (!Cp932ReadsBackAs(text[i]).isNull() && !Changed.contains(text[i]))
                Changed += text[i];
    }

    EZarnError WriteError() const
    {
        return EZarnError(
            QStringLiteral("ファイル「%1」に書き込めません。(%2)").arg(FFile.fileName(), FFile.errorString()));
    }

    static constexpr qsizetype BufferBytes = 256 * 1024;
    QSaveFile &FFile;
    QString FLine;
    QByteArray FBytes;
    QByteArray FBuffer;
};

} // namespace

TCsvResult CsvExport(const TCsvEnv &env, const TCsvSaveDialog &saveDialog)
{
    TCsvResult result;
    const auto fields = CheckCommand(env, QStringLiteral("ファイルへ出力するデータがありません"),
                                     QStringLiteral("1000項目以上は出力できません。"),
                                     QStringLiteral("出力する項目がありません。"));
    if (!fields)
        return result;
    const TCsvSaveChoice choice = saveDialog ? saveDialog() : TCsvSaveChoice();
    if (choice.FileName.isEmpty())
        return result;
    result.Started = true;

    TDataSet *dataSet = env.DataSet;
    int counter = 0;
    int written = 0;
    // The file replaces the old one only when it is committed; lines written before a failure are
    // committed too.
    QSaveFile file(choice.FileName);
    const int total = choice.SelectedOnly ? (env.Selection ? env.Selection->Count() : 0) : 0;
    TProgressScope progress(env.Progress, QStringLiteral("CSVファイルへ出力中"), total);
    TControlsDisabled hold(dataSet);
    TCsvWriter writer(file);
    try {
        if (IsReadOnlyFile(choice.FileName))
            throw EZarnError(
                QStringLiteral("ファイル「%1」を作成できません。(読み取り専用のファイルです)").arg(choice.FileName));
        if (!file.open(QIODevice::WriteOnly))
            throw EZarnError(QStringLiteral("ファイル「%1」を作成できません。(%2)")
                                 .arg(choice.FileName, file.errorString()));
        if (!choice.SelectedOnly) {
            TReadAhead ahead(dataSet);
            dataSet->First();
            while (!dataSet->Eof()) {
                writer.WriteRecord(dataSet, *fields);
                ++written;
                ++counter;
                progress.Step(counter);
                dataSet->Next();
            }
        } else {
            for (int i = 0; i < total; ++i) {
                dataSet->GotoBookmark(env.Selection->Items().at(i));
                writer.WriteRecord(dataSet, *fields);
                ++written;
                progress.Step(i + 1);
                counter = i + 1;
            }
        }
        writer.Flush();
        if (!file.commit())
            throw EZarnError(QStringLiteral("ファイル「%1」を保存できません。(%2)")
                                 .arg(choice.FileName, file.errorString()));
    } catch (...) {
        const QString cause = CurrentExceptionMessage();
        if (file.isOpen()) {
            try {
                writer.Flush();
            } catch (...) {
                // The commit below then fails, and nothing counts as written.
            }
            if (!file.commit())
                written = 0;
        }
        progress.End();
        result.Records = written;
        ReportFailure(counter + 1, progress.Stopped(), cause);
        return result;
    }
    progress.End();
    result.Ok = true;
    result.Records = written;
    Notice(QString::number(counter) + QStringLiteral("件出力しました") + writer.Message());
    return result;
}

TCsvResult CsvExport(const TCsvEnv &env, const QString &fileName, bool selectedOnly)
{
    return CsvExport(env, [&] { return TCsvSaveChoice{fileName, selectedOnly}; });
}

TCsvResult CsvImport(const TCsvEnv &env, const TCsvOpenDialog &openDialog)
{
    TCsvResult result;
    const auto fields = CheckCommand(env, QStringLiteral("挿入先のテーブルがありません"),
                                     QStringLiteral("1000項目以上は読み込めません。"),
                                     QStringLiteral("挿入先に項目がありません。"));
    if (!fields)
        return result;
    const QString fileName = openDialog ? openDialog() : QString();
    if (fileName.isEmpty())
        return result;
    result.Started = true;

    TDataSet *dataSet = env.DataSet;
    int counter = 1;
    TCsvLineReader reader(fileName);
    std::optional<TProgressScope> progress;
    TControlsDisabled hold(dataSet);
    try {
        reader.Open();
        progress.emplace(env.Progress, QStringLiteral("CSV取込中"), 0);
        QStringList items;
        while (!reader.AtEnd()) {
            CsvSplitLine(reader.ReadLine(), items);
            dataSet->Append();
            for (int k : *fields) {
                if (k >= items.size())
                    throw EZarnError(QStringLiteral("データ項目数が足りません。(%1項目必要ですが%2項目です)")
                                         .arg(fields->back() + 1)
                                         .arg(items.size()));
                dataSet->Fields(k)->SetAsString(items.at(k));
            }
            items.clear(); // the record holds the values: a long line is not kept twice
            dataSet->Post();
            ++counter;
            progress->Step(counter);
        }
    } catch (...) {
        const QString cause = CurrentExceptionMessage();
        if (progress)
            progress->End();
        try {
            dataSet->Cancel();
        } catch (...) {
            // The failure being reported matters more than a failed clean-up.
        }
        result.Records = counter - 1;
        ReportFailure(counter, progress && progress->Stopped(), cause);
        return result;
    }
    progress->End();
    result.Ok = true;
    result.Records = counter - 1;
    Notice(QStringLiteral("終了しました"));
    return result;
}

TCsvResult CsvImport(const TCsvEnv &env, const QString &fileName)
{
    return CsvImport(env, [&] { return fileName; });
}

} // namespace zarn
