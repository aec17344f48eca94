/*
 * Parses a request body once and hands out its fields with their type, range or length checked.
 * The readers go through take(), which notes the name in used_ and gives nothing once problem_ is
 * set, so only the first error survives. A caller reads all the fields it knows first and asks
 * problem() last: asked earlier, it would report fields not read yet as unknown.
 */
#include "service/RequestFields.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace glint::service {

RequestFields::RequestFields(const std::string& body)
{
    QJsonParseError e{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(body), &e);
    if (e.error != QJsonParseError::NoError)
        problem_ = QStringLiteral("请求内容不是有效的JSON：%1").arg(e.errorString());
    else if (!doc.isObject())
        problem_ = QStringLiteral("请求内容应为JSON对象");
    else
        object_ = doc.object();
}

bool RequestFields::take(const char* name, QJsonValue& out)
{
    const QString key = QLatin1String(name);
    // Noted before the early return, so a field that was asked for never counts as unknown. A null
    // value is treated like an absent one: no value and no problem.
    used_.insert(key);
    if (!problem_.isEmpty() || !object_.contains(key) || object_.value(key).isNull())
        return false;
    out = object_.value(key);
    return true;
}

std::optional<int> RequestFields::integer(const char* name, int lo, int hi)
{
    QJsonValue v;
    if (!take(name, v))
        return std::nullopt;
    const double d = v.toDouble();
    // Whole numbers only; a huge one (1e300) is out of range below, never cast first.
    if (!v.isDouble() || std::trunc(d) != d) {
        problem_ = QStringLiteral("字段%1应为整数").arg(QLatin1String(name));
        return std::nullopt;
    }
    if (d < lo || d > hi) {
        problem_ = QStringLiteral("字段%1必须在%2和%3之间").arg(QLatin1String(name)).arg(lo).arg(hi);
        return std::nullopt;
    }
    return int(d);
}

std::optional<bool> RequestFields::boolean(const char* name)
{
    QJsonValue v;
    if (!take(name, v))
        return std::nullopt;
    if (!v.isBool()) {
        problem_ = QStringLiteral("字段%1应为true或false").arg(QLatin1String(name));
        return std::nullopt;
    }
    return v.toBool();
}

std::optional<QString> RequestFields::string(const char* name, int maxLength)
{
    QJsonValue v;
    if (!take(name, v))
        return std::nullopt;
    if (!v.isString()) {
        problem_ = QStringLiteral("字段%1应为字符串").arg(QLatin1String(name));
        return std::nullopt;
    }
    const QString s = v.toString();
    if (s.size() > maxLength) {
        problem_ = QStringLiteral("字段%1最多%2个字符").arg(QLatin1String(name)).arg(maxLength);
        return std::nullopt;
    }
    return s;
}

QString RequestFields::problem() const
{
    if (!problem_.isEmpty())
        return problem_;
    // Reached only when no read failed; one unknown field is named, even if there are more.
    for (auto it = object_.begin(); it != object_.end(); ++it)
        if (!used_.contains(it.key()))
            return QStringLiteral("未知字段%1").arg(it.key());
    return {};
}

} // namespace glint::service
