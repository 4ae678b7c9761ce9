#pragma once
#include <QWidget>

class QTextBrowser;

// The program's help: one window showing the HTML help page of the program folder. Links inside the
// page and to other local pages beside it are followed; other links are ignored.
class THelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit THelpWindow(QWidget *parent = nullptr);

    // Shows PATH from its start and brings the window to the front. A missing or unreadable file
    // is reported and leaves the window as it was.
    void ShowPage(const QString &path);
    QTextBrowser *Browser() const { return FBrowser; }

private:
    void FollowLink(const QUrl &url);

    QTextBrowser *FBrowser;
};
