#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace glint {

// Every message box of the main program goes through here, so a test can read what the
// user would have been told (and answer questions) instead of blocking on a modal box.
enum class MessageKind { Information, Warning, Error, Question };
enum class MessageAnswer { Ok, Yes, No, Cancel };

struct UiMessage {
    QWidget* parent = nullptr;
    QString text;
    MessageKind kind = MessageKind::Information;
    bool askYesNo = false;   // a question with "是"/"否"
    bool withCancel = false; // … and "取消"
};

using MessageSink = std::function<MessageAnswer(const UiMessage&)>;
// An empty sink restores the real message boxes.
void setMessageSink(MessageSink sink);

// Shows text (already localised by the caller) with an OK button.
void showMessage(QWidget* parent, const QString& text, MessageKind kind = MessageKind::Information);
// Asks a yes/no (or yes/no/cancel) question.
MessageAnswer askQuestion(QWidget* parent, const QString& text, bool withCancel = false);

} // namespace glint
