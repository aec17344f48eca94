#pragma once
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <optional>

namespace glint::service {

// The fields of a JSON request body, read with their types checked. The first problem is
// kept (in the operator's words) and every later read gives nothing; fields never read
// are named by unknown().
class RequestFields {
public:
    // The body as an object; problem() says why when it is none.
    explicit RequestFields(const std::string& body);

    std::optional<int> integer(const char* name, int lo, int hi);
    std::optional<bool> boolean(const char* name);
    std::optional<QString> string(const char* name, int maxLength);
    bool has(const char* name) const { return object_.contains(QLatin1String(name)); }

    // A problem so far, or a field nobody asked for.
    QString problem() const;

private:
    bool take(const char* name, QJsonValue& out);
    QJsonObject object_;
    QSet<QString> used_;
    QString problem_;
};

} // namespace glint::service
