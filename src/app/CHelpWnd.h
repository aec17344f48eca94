#pragma once
#include <QUrl>
#include <QWidget>

class QAction;
class QTextBrowser;

namespace glint {

// The manual in a window of the program, for a desktop with no browser to open it: its
// pages and pictures, links between them followed, back, forward and the first page.
// Links to the web go to the desktop, which may open them. A plain-text document (the
// upgrade notes) is shown as its text.
class CHelpWnd : public QWidget {
    Q_OBJECT
public:
    explicit CHelpWnd(QWidget* parent = nullptr);

    // Shows a local document; false (and the window as it was) when it cannot be read.
    bool open(const QString& path);
    QTextBrowser* browser() const { return browser_; }
    QUrl shown() const;

private:
    void follow(const QUrl& link);

    QTextBrowser* browser_ = nullptr;
    QAction* back_ = nullptr;
    QAction* forward_ = nullptr;
    QAction* home_ = nullptr;
    QUrl first_;
};

} // namespace glint
