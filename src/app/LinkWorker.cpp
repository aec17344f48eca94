#include "app/LinkWorker.h"

#include <QEventLoop>
#include <QPointer>

namespace glint {

// Lives on the worker thread with the link it drives.
class LinkWorker::Inner : public QObject {
public:
    Inner(PortFactory factory, Clock& clock)
        : link(std::move(factory), clock), commands(link),
          sender(link, [this](int screen) {
              std::vector<const StripPageSet*> sets;
              if (screen >= 0 && static_cast<size_t>(screen) < programs.size())
                  for (const StripPageSet& s : programs[static_cast<size_t>(screen)])
                      sets.push_back(&s);
              return sets;
          })
    {
        sender.setGraphicTextSource([this](int screen) -> std::optional<GraphicTextProgram> {
            if (screen < 0 || size_t(screen) >= graphicText.size())
                return std::nullopt;
            return graphicText[size_t(screen)].program();
        });
    }
    ControllerLink link;
    ControllerCommands commands;
    ProgramSender sender;
    std::vector<std::vector<StripPageSet>> programs;
    std::vector<GraphicTextCopy> graphicText;
};

LinkWorker::LinkWorker(PortFactory factory, Clock& clock, QObject* parent) : QObject(parent)
{
    qRegisterMetaType<std::vector<glint::CommandResult>>("std::vector<glint::CommandResult>");
    inner_ = new Inner(std::move(factory), clock);
    inner_->moveToThread(&thread_);
    QPointer<LinkWorker> self(this);
    inner_->link.setStatusSink([this](const QString& text) {
        QMetaObject::invokeMethod(this, [this, text] { Q_EMIT statusText(text); }, Qt::QueuedConnection);
    });
    inner_->link.setProgressSink([this](int percent, const QString& text) {
        QMetaObject::invokeMethod(this, [this, percent, text] { Q_EMIT progress(percent, text); }, Qt::QueuedConnection);
    });
    inner_->sender.onTargetDone([this](int screen) {
        QMetaObject::invokeMethod(this, [this, screen] { Q_EMIT screenVisited(screen); }, Qt::QueuedConnection);
    });
    inner_->sender.onMark([this](int screen, ScreenMark mark) {
        QMetaObject::invokeMethod(this, [this, screen, mark] { Q_EMIT screenMarked(screen, int(mark)); },
                                  Qt::QueuedConnection);
    });
    connect(&thread_, &QThread::finished, inner_, &QObject::deleteLater);
    thread_.start();
}

LinkWorker::~LinkWorker()
{
    // A running job finishes first: the card must not be left in the middle of a frame.
    thread_.quit();
    thread_.wait();
}

void LinkWorker::setScreens(const ScreenTable& table)
{
    QMetaObject::invokeMethod(inner_, [in = inner_, table] { in->sender.setScreens(table); }, Qt::QueuedConnection);
}

void LinkWorker::setPrograms(std::vector<std::vector<StripPageSet>> programs)
{
    auto shared = std::make_shared<std::vector<std::vector<StripPageSet>>>(std::move(programs));
    QMetaObject::invokeMethod(inner_, [in = inner_, shared] { in->programs = std::move(*shared); },
                              Qt::QueuedConnection);
}

void LinkWorker::setGraphicText(std::vector<GraphicTextCopy> copies)
{
    auto shared = std::make_shared<std::vector<GraphicTextCopy>>(std::move(copies));
    QMetaObject::invokeMethod(inner_, [in = inner_, shared] { in->graphicText = std::move(*shared); },
                              Qt::QueuedConnection);
}

bool LinkWorker::start(Job job)
{
    if (busy_)
        return false;
    busy_ = true;
    Q_EMIT busyChanged(true);
    QMetaObject::invokeMethod(
        inner_,
        [this, in = inner_, job = std::move(job)] {
            Tools tools{in->link, in->commands, in->sender, [this](int screen) {
                            QMetaObject::invokeMethod(
                                this, [this, screen] { Q_EMIT screenVisited(screen); }, Qt::QueuedConnection);
                        }};
            std::vector<CommandResult> results = job(tools);
            QMetaObject::invokeMethod(
                this,
                [this, results = std::move(results)] {
                    busy_ = false;
                    Q_EMIT busyChanged(false);
                    Q_EMIT jobFinished(results);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

ControllerLink* LinkWorker::lendLink()
{
    if (busy_)
        return nullptr;
    // Whatever was queued (new screens, programs) runs first, on the worker.
    QMetaObject::invokeMethod(inner_, [] {}, Qt::BlockingQueuedConnection);
    busy_ = true;
    lent_ = true;
    Q_EMIT busyChanged(true);
    return &inner_->link;
}

void LinkWorker::takeLinkBack()
{
    if (!lent_)
        return;
    lent_ = false;
    busy_ = false;
    Q_EMIT busyChanged(false);
}

std::vector<CommandResult> LinkWorker::runAndWait(Job job)
{
    std::vector<CommandResult> out;
    bool done = false;
    QEventLoop loop;
    auto c = connect(this, &LinkWorker::jobFinished, &loop, [&](const std::vector<CommandResult>& r) {
        out = r;
        done = true;
        loop.quit();
    });
    if (!start(std::move(job))) {
        disconnect(c);
        return out;
    }
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(c);
    return out;
}

} // namespace glint
