/*
 * Shows the program's HTML help in a text browser that follows no link by itself. ShowPage checks
 * and loads a local file and brings the window up, and FollowLink, called from the browser's
 * anchorClicked signal, chooses which clicked links to open.
 */
#include "workspace/HelpWindow.h"

#include "platform/ui/Prompt.h"
#include "platform/ui/WindowPlace.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QVBoxLayout>

// A tool window of the main window: it stays above its owner.
THelpWindow::THelpWindow(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Zarnwick ヘルプ"));
    resize(680, 560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FBrowser = new QTextBrowser(this);
    FBrowser->setOpenLinks(false);
    FBrowser->setOpenExternalLinks(false);
    layout->addWidget(FBrowser);
    connect(FBrowser, &QTextBrowser::anchorClicked, this, &THelpWindow::FollowLink);
}

void THelpWindow::ShowPage(const QString &path)
{
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo(path).isFile()) {
        zarn::TPrompt::Instance().Error(QStringLiteral("Zarnwick"),
                                        QStringLiteral("ヘルプファイルが見つかりません。\n%1").arg(fullPath));
        return;
    }
    // The file is opened only to test that it can be read; the browser loads the page from its
    // URL.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        zarn::TPrompt::Instance().Error(
            QStringLiteral("Zarnwick"),
            QStringLiteral("ヘルプファイルを開けません。\n%1\n%2").arg(fullPath, file.errorString()));
        return;
    }
    file.close();
    const QUrl url = QUrl::fromLocalFile(fullPath);
    // The page already shown is read again, so edits to the file appear.
    if (FBrowser->source() == url)
        FBrowser->reload();
    else
        FBrowser->setSource(url);
    FBrowser->moveCursor(QTextCursor::Start);
    FBrowser->ensureCursorVisible();
    // Only a hidden window is placed; an open one stays where it is.
    if (!isVisible())
        zarn::PlaceOnScreen(this);
    show();
    raise();
    activateWindow();
}

void THelpWindow::FollowLink(const QUrl &url)
{
    if (url.isRelative() && url.path().isEmpty() && url.hasFragment()) {
        FBrowser->scrollToAnchor(url.fragment());
        return;
    }
    // Relative links resolve against the current page; a target that is not an existing local
    // file, such as a web link, is dropped.
    const QUrl target = FBrowser->source().resolved(url);
    if (target.isLocalFile() && QFileInfo(target.toLocalFile()).isFile())
        FBrowser->setSource(target);
}
