/*
 * Turns the arguments of showMessage() and askQuestion() into a UiMessage, which deliver() passes
 * to the installed sink or, when that is empty, to a real QMessageBox. The sink is one value for
 * the whole process, read and replaced under one mutex.
 */
#include "widgets/MessageSink.h"

#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>

namespace glint {
namespace {

QMutex& sinkLock()
{
    static QMutex m;
    return m;
}
MessageSink& currentSink()
{
    static MessageSink s;
    return s;
}

MessageAnswer realBox(const UiMessage& m)
{
    const QString title = QStringLiteral("Glintboard");
    // askYesNo decides before kind does: a question ignores kind, and withCancel counts only here.
    if (m.askYesNo) {
        auto buttons = QMessageBox::Yes | QMessageBox::No;
        if (m.withCancel)
            buttons |= QMessageBox::Cancel;
        switch (QMessageBox::question(m.parent, title, m.text, buttons)) {
        case QMessageBox::Yes: return MessageAnswer::Yes;
        case QMessageBox::No: return MessageAnswer::No;
        default: return MessageAnswer::Cancel;
        }
    }
    QMessageBox box(m.parent);
    box.setWindowTitle(title);
    box.setText(m.text);
    box.setStandardButtons(QMessageBox::Ok);
    switch (m.kind) {
    case MessageKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageKind::Error: box.setIcon(QMessageBox::Critical); break;
    case MessageKind::Question: box.setIcon(QMessageBox::Question); break;
    default: box.setIcon(QMessageBox::Information); break;
    }
    box.exec();
    return MessageAnswer::Ok;
}

MessageAnswer deliver(const UiMessage& m)
{
    MessageSink sink;
    {
        // The sink is copied under the lock and called after its release. The mutex is not
        // recursive, so a sink that shows another message or calls setMessageSink() would
        // otherwise deadlock.
        QMutexLocker l(&sinkLock());
        sink = currentSink();
    }
    return sink ? sink(m) : realBox(m);
}

} // namespace

void setMessageSink(MessageSink sink)
{
    QMutexLocker l(&sinkLock());
    currentSink() = std::move(sink);
}

void showMessage(QWidget* parent, const QString& text, MessageKind kind)
{
    UiMessage m;
    m.parent = parent;
    m.text = text;
    m.kind = kind;
    deliver(m);
}

MessageAnswer askQuestion(QWidget* parent, const QString& text, bool withCancel)
{
    UiMessage m;
    m.parent = parent;
    m.text = text;
    m.kind = MessageKind::Question;
    m.askYesNo = true;
    m.withCancel = withCancel;
    return deliver(m);
}

} // namespace glint
