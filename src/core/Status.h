#pragma once
#include <QString>
#include <optional>
#include <utility>

namespace glint {

// Outcome of an operation that reports instead of throwing. The message is meant for
// the user ("the file ends inside entry 3") and is empty on success.
struct Status {
    bool ok = true;
    QString message;

    static Status success() { return {}; }
    static Status failure(QString why) { return {false, std::move(why)}; }
    explicit operator bool() const { return ok; }
};

// The image a command leaves on the screen's tree node. Commands report it, the program
// tree shows it: it lives here so the tree needs nothing of the link to show one.
enum class ScreenMark { None, Success, Error };

// A value or the reason there is none.
template <typename T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Status failure) : status_(std::move(failure)) {}
    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return &*value_; }
    T* operator->() { return &*value_; }
    const Status& status() const { return status_; }
    const QString& error() const { return status_.message; }

private:
    std::optional<T> value_;
    Status status_ = Status::failure(QStringLiteral("no value"));
};

} // namespace glint
