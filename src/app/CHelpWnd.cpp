/*
 * Displays a local document in a text browser with back, forward and contents actions. open()
 * picks the form by file suffix: HTML is loaded by URL and remembered in first_ as the target of
 * the contents action, while other files are decoded to plain text and leave first_ invalid, which
 * disables that action. Clicked links arrive in follow(), which loads them here or passes them to
 * the desktop.
 */
#include "app/CHelpWnd.h"

#include "core/Localize.h"
#include "core/TextCodec.h"

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

namespace glint {

namespace {

QString ui(const QString& s) { return LocalizeUiText(s); }

bool isHtml(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("html") || suffix == QLatin1String("htm");
}

// A text file as written: UTF-8, else the GBK of older notes.
QString textOf(const QByteArray& bytes)
{
    // The decoder works lazily, so the conversion to QString has to come before hasError() is
    // asked. The GBK bytes D6 D0, for example, fail as UTF-8 because D0 cannot continue the
    // sequence D6 starts, and the text is then read as GBK.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    return utf8.hasError() ? fromGbk(bytes) : text;
}

} // namespace

CHelpWnd::CHelpWnd(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(ui(QStringLiteral("Glintboard 使用说明")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    back_ = bar->addAction(ui(QStringLiteral("后退")));
    forward_ = bar->addAction(ui(QStringLiteral("前进")));
    home_ = bar->addAction(ui(QStringLiteral("目录")));
    layout->addWidget(bar);
    browser_ = new QTextBrowser(this);
    // Every link comes here first: pages of the manual stay in the window, the web goes out.
    browser_->setOpenLinks(false);
    layout->addWidget(browser_, 1);
    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(back_, &QAction::triggered, browser_, &QTextBrowser::backward);
    connect(forward_, &QAction::triggered, browser_, &QTextBrowser::forward);
    connect(home_, &QAction::triggered, this, [this] {
        // Before the first open() the action is enabled but there is no first page yet.
        if (first_.isValid())
            browser_->setSource(first_);
    });
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::anchorClicked, this, &CHelpWnd::follow);
    // At most nine tenths of the available desktop: 1280x720 allows 1152x648, so the window
    // becomes 900x648.
    QSize size(900, 700);
    if (const QScreen* s = QGuiApplication::primaryScreen())
        size = size.boundedTo(s->availableGeometry().size() * 9 / 10);
    resize(size);
}

bool CHelpWnd::open(const QString& path)
{
    QFile f(path);
    // HTML is opened here too, although the browser loads it by itself: an unreadable file is
    // noticed before the window changes.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    if (isHtml(path)) {
        f.close();
        browser_->clearHistory();
        browser_->setSource(url, QTextDocument::HtmlResource);
        first_ = url;
    } else {
        first_ = QUrl();
        browser_->clearHistory();
        browser_->setPlainText(textOf(f.readAll()));
    }
    home_->setEnabled(first_.isValid());
    return true;
}

QUrl CHelpWnd::shown() const { return browser_->source(); }

void CHelpWnd::follow(const QUrl& link)
{
    // Links in a page are mostly relative, so the current page's URL supplies the folder.
    const QUrl target = browser_->source().resolved(link);
    if (target.isLocalFile() || target.scheme().isEmpty()) {
        browser_->setSource(target); // the same page with an anchor only scrolls
        return;
    }
    QDesktopServices::openUrl(target);
}

} // namespace glint
