#include "link/PortMap.h"

#include "core/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace glint {

namespace {

QString configPath(const QString& file) { return file.isEmpty() ? UserConfigFile() : file; }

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
    Status applySettings(const QString&) override { return Status::success(); }
    int pending() override { return 0; }
    QByteArray read() override { return {}; }
    Status write(const QByteArray&) override { return Status::failure(why_); }
    void setRts(bool) override {}
    bool waitReadable(int64_t) override { return false; }

private:
    int port_;
    QString why_;
};

} // namespace

QString PortMap::defaultDevice(int n) { return QStringLiteral("/dev/ttyS%1").arg(n - 1); }

PortMap PortMap::load(const QString& file)
{
    PortMap map;
    const QString path = configPath(file);
    if (!QFileInfo::exists(path))
        return map;
    QSettings s(path, QSettings::IniFormat);
    for (int n = 1; n <= kMaxPort; ++n) {
        const QString dev = s.value(key(n)).toString().trimmed();
        if (!dev.isEmpty())
            map.setDevice(n, dev);
    }
    return map;
}

Status PortMap::save(const QString& file) const
{
    const QString path = configPath(file);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings s(path, QSettings::IniFormat);
    for (int n = 1; n <= kMaxPort; ++n) {
        if (devices_.contains(n))
            s.setValue(key(n), devices_.value(n));
        else
            s.remove(key(n));
    }
    s.sync();
    if (s.status() != QSettings::NoError)
        return Status::failure(QStringLiteral("%1: 无法保存串口设置").arg(path));
    return Status::success();
}

QString PortMap::deviceFor(int n) const { return devices_.value(n, defaultDevice(n)); }

void PortMap::setDevice(int n, const QString& device)
{
    if (n < 1 || n > kMaxPort)
        return;
    const QString d = device.trimmed();
    if (d.isEmpty() || d == defaultDevice(n))
        devices_.remove(n);
    else
        devices_[n] = d;
}

void PortMap::applyOverrides(const QMap<int, QString>& overrides)
{
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        setDevice(it.key(), it.value());
}

QStringList listSystemSerialDevices()
{
    QStringList out;
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo& fi : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        out << fi.absoluteFilePath();
    const QDir dev(QStringLiteral("/dev"));
    for (const char* pattern : {"ttyUSB*", "ttyACM*", "ttyS*"}) {
        QStringList names = dev.entryList({QString::fromLatin1(pattern)}, QDir::System | QDir::Files, QDir::NoSort);
        // ttyS10 after ttyS9.
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        for (const QString& n : names)
            out << dev.absoluteFilePath(n);
    }
    return out;
}

PortFactory makePortFactory(PortMap map, VirtualLine* virtualLine)
{
    return [map = std::move(map), virtualLine](int n) -> std::unique_ptr<SerialPort> {
        const QString dev = map.deviceFor(n);
        if (dev == PortMap::virtualDevice()) {
            if (virtualLine)
                return std::make_unique<BusSerialPort>(n, *virtualLine);
            return std::make_unique<UnavailablePort>(
                n, QStringLiteral("COM%1 (virtual): 没有连接虚拟控制卡 (no virtual cards are attached here; "
                                  "run glintsim and map COM%1 to the pty it prints)")
                       .arg(n));
        }
        return std::make_unique<TermiosSerialPort>(n, dev);
    };
}

} // namespace glint
