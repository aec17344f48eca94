#include "link/PortMap.h"
#include "core/Localize.h"

#include "core/Paths.h"
#include "core/UserConfig.h"
#include "link/Rfc2217SerialPort.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <QHash>

#include <algorithm>

namespace glint {

namespace {

QString configPath(const QString& file) { return file.isEmpty() ? UserConfigFile() : file; }

// The slash makes QSettings put the entry under [ports] in the INI file.
QString key(int n) { return QStringLiteral("ports/COM%1").arg(n); }

// A port that cannot be used: virtual without a line behind it.
class UnavailablePort final : public SerialPort {
public:
    UnavailablePort(int n, QString why) : port_(n), why_(std::move(why)) {}
    void setPort(int n) override { port_ = n; }
    int port() const override { return port_; }
    Status open() override { return Status::failure(why_); }
    void close() override {}
    bool isOpen() const override { return false; }
    // Succeeds so that the reason comes from open or write, where a caller expects a port to fail.
    Status applySettings(const QString&) override { return Status::success(); }
    int pending() override { return 0; }
    QByteArray read() override { return {}; }
    Status write(const QByteArray&) override { return Status::failure(why_); }
    void setRts(bool) override {}
    // Returns at once instead of waiting the time out, since no byte can arrive.
    bool waitReadable(int64_t) override { return false; }

private:
    int port_;
    QString why_;
};

} // namespace

// COM numbers count from one and ttyS nodes from zero: COM1 is /dev/ttyS0.
QString PortMap::defaultDevice(int n) { return QStringLiteral("/dev/ttyS%1").arg(n - 1); }

PortMap PortMap::load(const QString& file)
{
    PortMap map;
    const QString path = configPath(file);
    if (!QFileInfo::exists(path))
        return map;
    QSettings s(path, QSettings::IniFormat);
    for (int n = 1; n <= kMaxPort; ++n) {
        // setDevice drops a value equal to the default, so a file that spells out /dev/ttyS0 for
        // COM1 loads as not overridden.
        const QString dev = s.value(key(n)).toString().trimmed();
        if (!dev.isEmpty())
            map.setDevice(n, dev);
    }
    return map;
}

Status PortMap::save(const QString& file) const
{
    // Through the one writer of the user's configuration: 0600 from the first byte, and a
    // full disk keeps the old file instead of leaving half of it.
    return UserConfig::update(
        [this](QSettings& s) {
            // Ports without an override have their key removed; otherwise an old entry would come
            // back at the next load.
            for (int n = 1; n <= kMaxPort; ++n) {
                if (devices_.contains(n))
                    s.setValue(key(n), devices_.value(n));
                else
                    s.remove(key(n));
            }
        },
        configPath(file));
}

// A number outside 1..kMaxPort has no entry but still gets a computed name: 25 gives /dev/ttyS24.
QString PortMap::deviceFor(int n) const { return devices_.value(n, defaultDevice(n)); }

void PortMap::setDevice(int n, const QString& device)
{
    if (n < 1 || n > kMaxPort)
        return;
    const QString d = device.trimmed();
    // Storing the default as no entry keeps one form for one meaning, which isOverridden and
    // operator== rely on: " /dev/ttyS2 " for COM3 removes the entry.
    if (d.isEmpty() || d == defaultDevice(n))
        devices_.remove(n);
    else
        devices_[n] = d;
}

void PortMap::applyOverrides(const QMap<int, QString>& overrides)
{
    // An override with an empty device takes the stored one away, so that port falls back to its
    // default.
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        setDevice(it.key(), it.value());
}

QString PortMap::deviceProblem(const QString& device)
{
    const QString d = device.trimmed();
    if (d.isEmpty())
        return QStringLiteral("没有指定设备");
    // Only network addresses are checked here; a path or "virtual" passes.
    if (isRfc2217Url(d) && !parseRfc2217Url(d))
        return QStringLiteral("\"%1\" 不是有效的网络串口地址 (应为 rfc2217://主机:端口, 端口 1..65535)").arg(d);
    return {};
}

QString SerialDeviceEntry::label() const
{
    if (sameDevice.isEmpty())
        return path;
    return QStringLiteral("%1 (%2)").arg(path, sameDevice.join(QStringLiteral(", ")));
}

QList<SerialDeviceEntry> listSerialDeviceEntries(const QString& byIdDir, const QString& devDir)
{
    // Stable names first, each followed by the node it points at now: a by-id name
    // survives re-plugging, the node name is what most people know.
    QList<SerialDeviceEntry> nodes;
    const QDir dev(devDir);
    for (const char* pattern : {"ttyUSB*", "ttyACM*", "ttyS*"}) {
        // QDir::System is needed because device nodes are not regular files and QDir::Files alone
        // would leave them out.
        QStringList names = dev.entryList({QString::fromLatin1(pattern)}, QDir::System | QDir::Files, QDir::NoSort);
        // ttyS10 after ttyS9.
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        for (const QString& n : names)
            nodes.push_back({dev.absoluteFilePath(n), {}});
    }
    // Keyed by the resolved path, because that is what a by-id link is resolved to below.
    QHash<QString, int> nodeIndex;
    for (int i = 0; i < nodes.size(); ++i)
        nodeIndex.insert(QFileInfo(nodes[i].path).canonicalFilePath(), i);

    QList<QList<SerialDeviceEntry>> linksOf(nodes.size());
    QList<SerialDeviceEntry> strayLinks;
    const QDir byId(byIdDir);
    for (const QFileInfo& fi : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        // Empty for a link whose target is gone; such an entry is listed without a node name.
        const QString target = fi.canonicalFilePath();
        SerialDeviceEntry link{fi.absoluteFilePath(), {}};
        if (!target.isEmpty())
            link.sameDevice << target;
        const auto at = nodeIndex.constFind(target);
        if (at != nodeIndex.constEnd()) {
            // The relation is kept on both sides: the link holds the node's full path, the node
            // the link's bare name.
            linksOf[*at].push_back(link);
            nodes[*at].sameDevice << fi.fileName();
        } else {
            strayLinks.push_back(link);
        }
    }
    // Links to a device that none of the three patterns found come first, so they can still be
    // chosen.
    QList<SerialDeviceEntry> out = strayLinks;
    for (int i = 0; i < nodes.size(); ++i) {
        out += linksOf[i];
        out.push_back(nodes[i]);
    }
    return out;
}

QStringList listSystemSerialDevices()
{
    QStringList out;
    for (const SerialDeviceEntry& e : listSerialDeviceEntries())
        out << e.path;
    return out;
}

QString networkDeviceUrl(const std::array<uint8_t, 4>& ip, int port)
{
    return QStringLiteral("rfc2217://%1.%2.%3.%4:%5").arg(ip[0]).arg(ip[1]).arg(ip[2]).arg(ip[3]).arg(port);
}

std::optional<std::array<uint8_t, 4>> parseIpv4(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    std::array<uint8_t, 4> ip{};
    for (int i = 0; i < 4; ++i) {
        const QString& p = parts[i];
        // split keeps empty parts, so "1..2.3" has four of them and fails here. Three digits at
        // most also keep toInt from overflowing.
        if (p.isEmpty() || p.size() > 3)
            return std::nullopt;
        // Compared with the ASCII digits, so signs, spaces inside and digits of other scripts are
        // refused.
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        const int v = p.toInt();
        if (v > 255)
            return std::nullopt;
        ip[size_t(i)] = uint8_t(v);
    }
    return ip;
}

std::unique_ptr<SerialPort> makePortForDevice(int n, const QString& dev, VirtualLine* virtualLine)
{
    if (dev == PortMap::virtualDevice()) {
        if (virtualLine)
            return std::make_unique<BusSerialPort>(n, *virtualLine);
        return std::make_unique<UnavailablePort>(
            n, LocalizeUiText(QStringLiteral("COM%1 (virtual)：没有连接虚拟控制卡（运行 glintsim，"
                                             "把 COM%1 映射到它打印的伪终端）"))
                   .arg(n));
    }
    if (isRfc2217Url(dev)) {
        const auto endpoint = parseRfc2217Url(dev);
        if (!endpoint || endpoint->port == 0)
            return std::make_unique<UnavailablePort>(n, QStringLiteral("COM%1: %2").arg(n).arg(PortMap::deviceProblem(dev)));
        if (endpoint->host == QLatin1String("0.0.0.0"))
            return std::make_unique<UnavailablePort>(
                n, QStringLiteral("COM%1 (%2): 没有设置网络串口服务器的地址").arg(n).arg(dev));
        return std::make_unique<Rfc2217SerialPort>(n, *endpoint);
    }
    return std::make_unique<TermiosSerialPort>(n, dev);
}

PortFactory makePortFactory(PortMap map, VirtualLine* virtualLine)
{
    // The factory keeps its own copy of the map, so later changes to the caller's map need a new
    // factory. virtualLine is held as a bare pointer and must stay alive while the factory is
    // used.
    return [map = std::move(map), virtualLine](int n) -> std::unique_ptr<SerialPort> {
        return makePortForDevice(n, map.deviceFor(n), virtualLine);
    };
}

} // namespace glint
