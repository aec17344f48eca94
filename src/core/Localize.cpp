/*
 * Turns simplified Chinese interface text into traditional characters through OpenCC when a
 * replaceable system check says so, and picks font face names with the help of the same check.
 * LocalizeUiText() first asks the check, then converts; on any failure it hands back the text it
 * was given. One mutex guards both the stored check and the shared converter.
 */
#include "core/Localize.h"

#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <memory>
#include <opencc/opencc.h>

namespace glint {
namespace {

QMutex& lock()
{
    static QMutex m;
    return m;
}

std::function<bool()>& check()
{
    static std::function<bool()> c = [] {
        const QLocale sys = QLocale::system();
        return sys.language() == QLocale::Chinese && sys.territory() == QLocale::Taiwan;
    };
    return c;
}

// OpenCC converter, opened once; null when its data files are missing.
opencc_t converter()
{
    // The configurations are tried in order, Taiwan forms before plain traditional ones, and the
    // first that opens is kept. Failure is the value -1, as opencc_open() reports it, so callers
    // compare with that.
    static opencc_t cc = [] {
        for (const char* cfg : {"s2tw.json", "s2t.json", "/usr/share/opencc/s2tw.json", "/usr/share/opencc/s2t.json"}) {
            opencc_t c = opencc_open(cfg);
            if (c != reinterpret_cast<opencc_t>(-1))
                return c;
        }
        return reinterpret_cast<opencc_t>(-1);
    }();
    return cc;
}

} // namespace

void setTraditionalChineseCheck(std::function<bool()> c)
{
    QMutexLocker l(&lock());
    // An empty function becomes a check that answers false, because calling an empty std::function
    // would throw.
    check() = c ? std::move(c) : std::function<bool()>([] { return false; });
}

bool isTraditionalChineseSystem()
{
    QMutexLocker l(&lock());
    // The check runs while the lock is held, so it must not call back into LocalizeUiText() or the
    // other functions that lock here.
    return check()();
}

QString LocalizeUiText(const QString& text)
{
    if (text.isEmpty() || !isTraditionalChineseSystem())
        return text;
    // Locked only now, since isTraditionalChineseSystem() takes and releases the same
    // non-recursive mutex.
    QMutexLocker l(&lock());
    opencc_t cc = converter();
    if (cc == reinterpret_cast<opencc_t>(-1))
        return text;
    const QByteArray utf8 = text.toUtf8();
    char* out = opencc_convert_utf8(cc, utf8.constData(), static_cast<size_t>(utf8.size()));
    if (!out)
        return text;
    QString result = QString::fromUtf8(out);
    opencc_convert_utf8_free(out);
    return result;
}

QString DefaultFaceName()
{
    return isTraditionalChineseSystem() ? QString() : QStringLiteral("宋体");
}

bool isDefaultFaceName(const QString& face)
{
    // With the names a Traditional Chinese system gives the same faces.
    static const QStringList names{QStringLiteral("宋体"), QStringLiteral("新宋体"), QStringLiteral("SimSun"),
                                   QStringLiteral("NSimSun"), QStringLiteral("宋体-方正超大字符集"),
                                   QStringLiteral("宋體"), QStringLiteral("新宋體")};
    // An empty face counts because DefaultFaceName() returns one on a Traditional Chinese system;
    // substituteFaceName() thus gives the same face for both defaults.
    if (face.trimmed().isEmpty())
        return true;
    for (const QString& n : names)
        if (face.compare(n, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString substituteFaceName(const QString& face)
{
    // GNU Unifont at 12 pt and 96 dpi is the cards' 16-dot face: 8-dot Latin, 16-dot Chinese cells.
    return isDefaultFaceName(face) ? QStringLiteral("Unifont") : face;
}

} // namespace glint
