// The main window's favourites menu (text files of the "popup" folder) and files dropped on the SQL
// editor.
#include "platform/editor/Editor.h"
#include "platform/text/LineFile.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"
#include "workspace/MainWindow.h"

#include <QAction>
#include <QCollator>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace
{

constexpr int MaxFavoriteCount = 100; // entries stop once the count is above this (101 made)
const char *const TagProperty = "Tag";
const char *const FavoritePathProperty = "FavoritePath";
const QString Caption = QStringLiteral("Zarnwick");

// Sorts without regard to letter case in the user's locale. Names that differ only in case (two
// files on this file system) are both kept, the upper-case one first.
void SortNames(QStringList &names)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(), [&collator](const QString &a, const QString &b) {
        const int c = collator.compare(a, b);
        return c != 0 ? c < 0 : a < b;
    });
}

// A menu caption showing NAME as it is ("&" is not a shortcut mark).
QString MenuCaption(const QString &name)
{
    QString caption = name;
    return caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QAction *EntryAt(QMenu *menu, int index)
{
    const QList<QAction *> actions = menu->actions();
    return index < actions.size() ? actions.at(index) : nullptr;
}

QStringList DroppedLocalFiles(const QMimeData *mime)
{
    QStringList files;
    if (mime && mime->hasUrls())
        for (const QUrl &url : mime->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

QString UnreadableSqlFileMessage(const QString &path, qsizetype line)
{
    return QStringLiteral("ファイル「%1」の%2行目に、Shift-JISとしてもUTF-8としても読めない文字があります。")
        .arg(path)
        .arg(line);
}

// Reads the SQL file PATH into LINES (zarn::ReadSqlFile); where its encoding cannot be told, the
// user chooses it, seeing the first line that differs in both readings (closing the box reads
// UTF-8). BAD receives the first line holding bytes of neither encoding. False when the user
// cancelled. Raises EZarnError when the file
// cannot be read.
bool ReadUserSqlFile(const QString &path, QStringList &lines, qsizetype &bad)
{
    zarn::TSqlFileText file = zarn::ReadSqlFile(path);
    bad = file.BadLine;
    if (file.Doubtful) {
        qsizetype i = 0;
        while (i < file.Lines.size() && i < file.Cp932Lines.size() && file.Lines[i] == file.Cp932Lines[i])
            ++i;
        const auto sample = [i](const QStringList &lines) {
            const QString line = zarn::OneLineText(lines.value(i).trimmed());
            return line.size() > 60 ? line.left(60) + QStringLiteral("…") : line;
        };
        const int answer = zarn::TPrompt::Instance().Ask(
            Caption,
            QStringLiteral("ファイル「%1」の文字コードを判別できません。どちらとして読み込みますか？\n"
                           "UTF-8: %2\nShift-JIS: %3")
                .arg(path, sample(file.Lines), sample(file.Cp932Lines)),
            {QStringLiteral("UTF-8"), QStringLiteral("Shift-JIS"), QStringLiteral("キャンセル")});
        // Closing the box takes the first choice, as the rule without a doubt would.
        if (answer == 1)
            file.Lines = std::move(file.Cp932Lines);
        else if (answer == 2)
            return false;
    }
    lines = std::move(file.Lines);
    return true;
}

} // namespace

void TForm1::BuildFavoritesMenu()
{
    FFavoriteCount = 0;
    if (QFileInfo(FPopupDir).isDir())
        AddFavoriteFiles(1, PopUserMenu, FPopupDir);
    if (FFavoriteCount > 0) {
        PopUser->setVisible(true);
        popLine->setVisible(true);
    }
}

void TForm1::AddFavoriteFiles(int level, QMenu *menu, const QString &folder)
{
    // Folders named "*.txt" are listed too, as the item of a missing file.
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("*.txt")},
                          QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QStringList names;
    for (const QFileInfo &entry : entries)
        if (entry.fileName().size() > 4)
            names << entry.fileName();
    SortNames(names);
    const QString relFolder = QDir(FPopupDir).relativeFilePath(folder);
    for (int i = 0; i < names.size(); ++i) {
        if (FFavoriteCount > MaxFavoriteCount)
            return;
        ++FFavoriteCount;
        auto *item = new QAction(MenuCaption(names[i].chopped(4)), menu);
        item->setProperty(TagProperty, level);
        item->setProperty(FavoritePathProperty,
                          relFolder == QLatin1String(".") ? names[i] : relFolder + '/' + names[i]);
        connect(item, &QAction::triggered, this,
                [this, item] { zarn::Guarded([&] { FavoriteClick(item); }); });
        menu->insertAction(EntryAt(menu, i), item);
    }
    AddFavoriteFolders(level, menu, folder);
}

void TForm1::AddFavoriteFolders(int level, QMenu *menu, const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    SortNames(names);
    for (int i = 0; i < names.size(); ++i) {
        if (FFavoriteCount > MaxFavoriteCount)
            return;
        ++FFavoriteCount;
        auto *sub = new QMenu(MenuCaption(names[i]), menu);
        sub->menuAction()->setProperty(TagProperty, level);
        menu->insertMenu(EntryAt(menu, i), sub);
        AddFavoriteFiles(level + 1, sub, folder + names[i] + '/');
    }
}

void TForm1::FavoriteClick(QAction *sender)
{
    const QString path = FPopupDir + sender->property(FavoritePathProperty).toString();
    if (!QFileInfo(path).isFile()) {
        zarn::TPrompt::Instance().Warning(Caption,
                                          QStringLiteral("サンプルファイルが見つかりません\r  file=") +
                                              QDir::toNativeSeparators(path));
        return;
    }
    qsizetype bad = 0;
    QStringList lines;
    if (!ReadUserSqlFile(path, lines, bad))
        return;
    if (bad > 0) {
        zarn::TPrompt::Instance().Warning(Caption, UnreadableSqlFileMessage(path, bad));
        return;
    }
    Memo->SetLines(lines);
}

void TForm1::LoadDroppedFiles(const QStringList &paths)
{
    QStringList text;
    QStringList badFiles;
    int loaded = 0;
    try {
        for (const QString &path : paths) {
            const QFileInfo info(path);
            if (!info.isFile())
                continue;
            qsizetype bad = 0;
            try {
                if (!ReadUserSqlFile(path, FWorkList, bad))
                    continue; // the user chose not to load it
            } catch (const zarn::EZarnError &) {
                continue; // unreadable files are skipped without a message
            }
            if (bad > 0) {
                badFiles << UnreadableSqlFileMessage(path, bad);
                continue;
            }
            ++loaded;
            if (loaded > 1)
                text << QStringLiteral("/") << QString();
            text << QStringLiteral("-- ") + zarn::OneLineText(info.fileName());
            text += FWorkList;
        }
    } catch (...) {
        FWorkList.clear();
        Memo->SetModified(true);
        throw;
    }
    FWorkList.clear();
    if (loaded > 0)
        Memo->SetLines(text);
    Memo->SetModified(true);
    if (!badFiles.isEmpty())
        zarn::TPrompt::Instance().Warning(
            Caption, badFiles.join('\n') + QStringLiteral("\nこのファイルは読み込みませんでした。"));
}

bool TForm1::AppMessage(QObject *watched, QEvent *event)
{
    // Local files dragged onto the SQL editor's text area; everything else passes on.
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    // The text area takes drops; the editor itself gets them when the text area lets them pass.
    if (!Memo || (watched != Memo->viewport() && watched != Memo))
        return false;
    auto *drop = static_cast<QDropEvent *>(event);
    const QStringList files = DroppedLocalFiles(drop->mimeData());
    if (files.isEmpty())
        return false;
    drop->acceptProposedAction();
    if (type == QEvent::Drop)
        LoadDroppedFiles(files);
    return true;
}
