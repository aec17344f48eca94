#include "app/CLedMainDlg.h"

#include "app/AppEditorFactory.h"
#include "app/CScreenPreviewWnd.h"
#include "app/CSmallDialogs.h"
#include "app/VirtualCardHost.h"
#include "app/VirtualDisplayWnd.h"
#include "app/Icons.h"
#include "core/Localize.h"
#include "core/Paths.h"
#include "core/UserConfig.h"
#include "project/ui/CProgramTreeDlg.h"
#include "transmit/CardView.h"
#include "widgets/MessageSink.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>

// Construction, the tree and the status bar. The rest of the window lives beside it, one
// file a seam, so work on one seam does not collide with work on another: building
// (CLedMainDlgBuild), command dispatch and enabling (CLedMainDlgCommands), dialogs and
// configurators (CLedMainDlgTools), the project file (CLedMainDlgProject) and the link
// (CLedMainDlgLink).

namespace glint {

namespace {

QString ui(const QString& s) { return LocalizeUiText(s); }

} // namespace

CLedMainDlg::CLedMainDlg(QWidget* parent) : CLedMainDlg(Options{}, parent) {}

CLedMainDlg::CLedMainDlg(const Options& options, QWidget* parent) : QMainWindow(parent), options_(options)
{
    setWindowTitle(QStringLiteral("Glintboard"));
    setWindowIcon(programIcon());
    buildActions();
    buildMenus();
    buildToolBar();
    preview_ = new CScreenPreviewWnd(this);
    preview_->hide();
    // The preview shows the dots the card lights, not the smoother picture the editors drew.
    preview_->setDotFilter([this](const QImage& picture) {
        const int n = currentScreen();
        if (n < 0 || n >= screens_.size() || n >= model_.size())
            return picture;
        const ProgramEntry* e = model_.node(n).graphicEntry();
        return CardView::screen(picture, screens_.at(n), e ? e->partMask.value : 0);
    });
    restorePreviewPlace();
    doc_ = std::make_unique<ProjectDocument>(model_);
    programSource_ = [this](int screen) {
        std::vector<StripPageSet> sets;
        if (screen >= 0 && screen < model_.size())
            for (const StripPageSet* set : model_.node(screen).pageSets())
                sets.push_back(*set);
        return sets;
    };
    buildPanes();
    buildStatusBar();
    connect(&model_, &ProgramModel::modifiedChanged, this, &CLedMainDlg::updateTitle);
    // A part added or deleted changes the whole screen (the area may have been emptied):
    // the preview starts again from what the screen now holds.
    connect(&model_, &ProgramModel::childAdded, this, &CLedMainDlg::redrawPreviewFromContent);
    connect(&model_, &ProgramModel::childRemoved, this, &CLedMainDlg::redrawPreviewFromContent);
    connect(&model_, &ProgramModel::areaContentReset, this, &CLedMainDlg::redrawPreviewFromContent);

    loadSettings();
    tellTemporaryDirectoryFailure();
    if (options_.attachLink)
        attachLink();
    syncTree();
    // The first screen is the current one from the start, so "增加页面" and the send
    // panel work at once.
    if (!screens_.empty())
        selectScreen(0);
    showInvalidEntries();
    startAnimation();
    updateCommandStates();
    resize(900, 600);
}

CLedMainDlg::~CLedMainDlg()
{
    // With closing_ set, updateCommandStates() returns at once, so a signal that arrives during
    // teardown does not touch actions or panels. The tree pane is deleted by hand below because Qt
    // would delete it as a child only after the members of this class, the model among them, are
    // gone.
    closing_ = true;
    link_.reset(); // ends the worker (after its job) before the panes go
    // The editors hold references into the model's records: they go while it still lives.
    delete treePane_;
    treePane_ = nullptr;
}

void CLedMainDlg::loadSettings()
{
    const QString path = options_.settingsPath.isEmpty() ? SettingsFile::defaultPath() : options_.settingsPath;
    SettingsFile::LoadResult r = SettingsFile::load(path);
    settingsOutcome_ = r.outcome;
    switch (r.outcome) {
    case SettingsFile::LoadOutcome::Loaded:
        screens_ = std::move(r.table);
        break;
    case SettingsFile::LoadOutcome::Missing:
        screens_.clear();
        // Said once, with what to do next: the settings editor does not say it again.
        showMessage(this, SettingsFile::missingFileText(path, r.detail), MessageKind::Error);
        settingsMissingTold_ = true;
        break;
    case SettingsFile::LoadOutcome::Damaged:
        screens_ = std::move(r.table);
        // The user learns what is wrong before anything can be saved over the file.
        showMessage(this,
                    SettingsFile::loadErrorText() + QStringLiteral("\n\n") + path + QStringLiteral("\n") + r.detail
                        + QStringLiteral("\n\n") + SettingsFile::partialTableNotice(screens_.size()),
                    MessageKind::Warning);
        break;
    }
}

void CLedMainDlg::showInvalidEntries()
{
    // Entries the rules refuse are kept and marked in the tree; the status line says why.
    const QString invalid = AppSession::invalidEntriesStatus(screens_);
    if (!invalid.isEmpty())
        setStatusText(invalid);
}

bool CLedMainDlg::confirmWriteFromCutTable()
{
    if (settingsOutcome_ != SettingsFile::LoadOutcome::Damaged)
        return true;
    return askQuestion(this, SettingsFile::partialTableQuestion(screens_.size()), false) == MessageAnswer::Yes;
}

void CLedMainDlg::tellTemporaryDirectoryFailure()
{
    // Without it no page text can be edited or sent: better known now than at the first
    // page that fails.
    if (const Status temp = privateTempDirStatus(); !temp)
        showMessage(this, temp.message, MessageKind::Error);
}

// ---- tree ---------------------------------------------------------------------------

void CLedMainDlg::syncTree()
{
    // The model adapts to the table first, because the loop below passes each editor the settings
    // held in the model's nodes. Call this after any change to the screen table.
    model_.syncWithTable(screens_);
    // Every page list learns its screen's settings again, changed or not: a list kept
    // across a settings change shows its pages at the screen's size from now on.
    for (int i = 0; i < model_.size(); ++i) {
        const ScreenNode& node = model_.node(i);
        for (const ChildItem& c : node.children)
            if (QWidget* editor = treePane_->editorOf(c.id))
                factory_->screenChanged(editor, c.kind, node.settings);
    }
    // Marks are keyed by screen index. When five screens shrink to three, keys 3 and 4 are erased
    // and 0 to 2 stay. erase() already returns the next position, so std::next() is used only when
    // an entry stays.
    for (auto it = marks_.begin(); it != marks_.end();)
        it = it.key() >= screens_.size() ? marks_.erase(it) : std::next(it);
    if (link_)
        link_->setScreens(screens_);
    treePane_->refresh();
    // With no screen selected the handler is called directly, so the pane, the info text and the
    // commands are brought up to date whether or not the tree has signalled a change.
    if (currentScreen() < 0)
        onCurrentScreenChanged(-1);
}

QTreeWidget* CLedMainDlg::tree() const { return treePane_->tree(); }

int CLedMainDlg::currentScreen() const { return treePane_->currentScreen(); }

int CLedMainDlg::commandScreen() const
{
    // With three screens and nothing selected the answer is 0, so the card commands act on the
    // first screen; -1 comes back only for an empty table. A result of 0 or more is therefore a
    // valid index into screens_.
    const int n = currentScreen();
    if (n >= 0 && n < screens_.size())
        return n;
    return screens_.empty() ? -1 : 0;
}

void CLedMainDlg::selectScreen(int screen) { treePane_->selectScreen(screen); }

QWidget* CLedMainDlg::rightPaneWidget() const
{
    QWidget* w = rightPane_->currentWidget();
    return w == placeholder_ ? nullptr : w;
}

void CLedMainDlg::showInRightPane(QWidget* widget)
{
    if (!widget) {
        rightPane_->setCurrentWidget(placeholder_);
        return;
    }
    if (rightPane_->indexOf(widget) < 0)
        rightPane_->addWidget(widget); // the stack lets go of it when the tree deletes it
    rightPane_->setCurrentWidget(widget);
    widget->show();
}

void CLedMainDlg::onCurrentScreenChanged(int n)
{
    if (n < 0 || n >= screens_.size()) {
        showInRightPane(nullptr);
        statusInfo_->setText(ui(QStringLiteral("显示信息:")));
        updateCommandStates();
        return;
    }
    const ScreenConfig& c = screens_.at(n);
    // A width of 128 gives 8 characters at 16 columns each. For other models the count stays as it
    // was.
    if (c.model == 0)
        statusStrip_->setIndicatorCharacters(c.width / 16);
    // The strip indicator means nothing for a graphic-text screen.
    statusStrip_->setVisible(!isGraphicTextModel(c.model));
    updateCommandStates();
}

// Where the user last put the floating preview, for the next run.
void CLedMainDlg::restorePreviewPlace()
{
    QSettings s(UserConfigFile(), QSettings::IniFormat);
    const QStringList xy = s.value(QStringLiteral("preview/position")).toString().split(QLatin1Char(','));
    bool okX = false, okY = false;
    if (xy.size() == 2) {
        const QPoint p(xy[0].toInt(&okX), xy[1].toInt(&okY));
        if (okX && okY)
            preview_->restoreUserPlace(p);
    }
}

void CLedMainDlg::savePreviewPlace()
{
    const std::optional<QPoint> p = preview_->userPlace();
    const QString value = p ? QStringLiteral("%1,%2").arg(p->x()).arg(p->y()) : QString();
    QSettings current(UserConfigFile(), QSettings::IniFormat);
    if (current.value(QStringLiteral("preview/position")).toString() == value)
        return;
    const Status saved = UserConfig::update([&](QSettings& s) {
        if (value.isEmpty())
            s.remove(QStringLiteral("preview/position"));
        else
            s.setValue(QStringLiteral("preview/position"), value);
    });
    if (!saved)
        qWarning("glintboard: %s", qPrintable(saved.message));
}

void CLedMainDlg::redrawPreviewFromContent(int screen)
{
    if (screen < 0 || screen >= model_.size() || !model_.node(screen).isGraphicText())
        return;
    if (screen != currentScreen() && currentScreen() >= 0)
        return;
    preview_->setPicture(graphicTextPicture(model_.node(screen), QDateTime::currentDateTimeUtc()));
}

void CLedMainDlg::markScreen(int screen, int mark)
{
    if (screen < 0 || screen >= screens_.size())
        return;
    const ScreenMark m = mark == 1 ? ScreenMark::Success : mark == 2 ? ScreenMark::Error : ScreenMark::None;
    marks_[screen] = m;
    treePane_->setScreenMark(screen, m);
}

// ---- status and state ---------------------------------------------------------------

void CLedMainDlg::setStatusText(const QString& text) { statusText_->setText(text); }

void CLedMainDlg::showProgress(int percent, const QString& text)
{
    // The text is shown in any case, the percentage only while busy, so a late signal does not
    // move the bar. Setting the range to 0..100 ends the moving look that startLinkCommand() gave
    // it with 0..0; a percent of 120 is clamped to 100.
    statusText_->setText(text);
    if (isBusy()) {
        progress_->setRange(0, 100);
        progress_->setValue(std::clamp(percent, 0, 100));
    }
}

QWidget* CLedMainDlg::virtualDisplay() const { return virtual_ ? virtual_->window() : nullptr; }
emu::VirtualCardSet* CLedMainDlg::virtualCards() const { return virtual_ ? &virtual_->cards() : nullptr; }

void CLedMainDlg::updateTitle()
{
    // A changed project saved as "/tmp/demo" shows as "Glintboard - demo *". One that has no path
    // yet shows the bare program name, with no asterisk even if it was changed.
    QString title = QStringLiteral("Glintboard");
    if (!doc_->path().isEmpty())
        title += QStringLiteral(" - ") + QFileInfo(doc_->path()).fileName() + (doc_->isModified() ? QStringLiteral(" *") : QString());
    setWindowTitle(title);
}

void CLedMainDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // Linux windows have no system menu: the About entry lives in the window's own menu.
    QMenu menu(this);
    QAction* about = menu.addAction(ui(QStringLiteral("关于 Glintboard(&A)...")));
    if (menu.exec(event->globalPos()) == about)
        openAbout();
}

void CLedMainDlg::closeEvent(QCloseEvent* event)
{
    if (isBusy()) {
        // Closing in the middle of a transfer would leave the card half programmed.
        showMessage(this, ui(QStringLiteral("正在与显示屏通讯，请等待结束后再退出。")), MessageKind::Warning);
        event->ignore();
        return;
    }
    if (!confirmDiscardOrSave()) {
        event->ignore();
        return;
    }
    closing_ = true;
    if (iconTimer_)
        iconTimer_->stop();
    removeTemporaryPageDocuments();
    saveVirtualCards();
    savePreviewPlace();
    preview_->hide();
    event->accept();
}

} // namespace glint
