/*
 * Loads the font files from disk and sends them to a card. The card's link mode picks the route:
 * KV1300 cards get each file in its own packet command within a fixed sequence, while the others
 * get one combined, bit-reversed image sent as blocks. Both routes read their files before
 * selecting the card, so a file problem ends the job without traffic. Failures come back as a
 * CommandResult with an error mark, and the port is released once the transfer ends.
 */
#include "link/FontDownload.h"
#include "core/ErrorText.h"

#include "core/Localize.h"
#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <optional>

namespace glint {

// Mirrors the bit order by swapping nibbles, then pairs, then neighbours: 0x12 becomes 0x21, then
// 0x84, then 0x48.
uint8_t reverseBits(uint8_t b)
{
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
    return b;
}

QByteArray kv1200FontImage(const QByteArray& asc16, const QByteArray& hzk16)
{
    // Short files leave zero bytes, so HZK16 still starts where the card expects it.
    QByteArray image(kKv1200FontImageBytes, '\0');
    // The minimum caps a long file at its own area, so ASC16 cannot run into HZK16 and HZK16
    // cannot run past the image. This needs kKv1200FontImageBytes to be at least the sum of both
    // areas.
    std::copy_n(asc16.constData(), std::min<qsizetype>(asc16.size(), kAsc16Bytes), image.data());
    std::copy_n(hzk16.constData(), std::min<qsizetype>(hzk16.size(), kHzk16Bytes), image.data() + kAsc16Bytes);
    // Zero padding is unchanged by the reversal.
    for (char& c : image)
        c = static_cast<char>(reverseBits(static_cast<uint8_t>(c)));
    return image;
}

Result<QByteArray> readFontFile(const QString& name)
{
    const QString path = findDataFile(name);
    QFile f(path);
    if (!f.exists())
        return Status::failure(LocalizeUiText(QStringLiteral("找不到字库文件 %1").arg(path)));
    // Path and system error text are filled in after localizing, so they appear as they are.
    if (!f.open(QIODevice::ReadOnly))
        return Status::failure(LocalizeUiText(QStringLiteral("无法读取字库文件 %1：%2")).arg(path, fileErrorText(f)));
    // The size is checked before readAll, so an oversized file is not pulled into memory.
    if (f.size() > kMaxFontFileBytes)
        return Status::failure(
            LocalizeUiText(QStringLiteral("字库文件 %1 有 %2 字节，太大，不是字库文件").arg(path).arg(f.size())));
    QByteArray data = f.readAll();
    // readAll returns whatever it got before an error, so only this check tells a partial read
    // from a full one.
    if (f.error() != QFileDevice::NoError)
        return Status::failure(LocalizeUiText(QStringLiteral("无法读取字库文件 %1：%2")).arg(path, fileErrorText(f)));
    return data;
}

namespace {

// The status names the file the card needs and where it goes: ASC16 and HZK16 come with
// the program, but EN.dat (KV1300) has no layout of ours to make it from, so on a fresh
// install it is the one file an operator must bring.
CommandResult fontFileError(ControllerLink& link, int n, const QString& name, const Status& why)
{
    CommandResult r;
    r.screen = n;
    r.mark = ScreenMark::Error;
    r.detail = why.message;
    const QString where = QDir::toNativeSeparators(ProgramDirectory());
    const QString hint = name == QLatin1String("EN.dat")
        ? QStringLiteral("缺少 KV1300 字库文件 EN.dat（随控制卡提供）：请把它复制到 %1").arg(where)
        : QStringLiteral("缺少字库文件 %1：请把它复制到 %2，或重新安装本程序").arg(name, where);
    // The first part is the card's own wording, shown as stored.
    r.status = QStringLiteral("状态:字库数据错误！") + LocalizeUiText(hint);
    link.status(r.status);
    return r;
}

// Reads one font file; on failure the status says which one is missing.
std::optional<QByteArray> readFontOrReport(ControllerLink& link, int n, const QString& name, CommandResult& error)
{
    // On failure the status has already gone to the sink and error holds the finished result, so
    // callers just return it.
    auto data = readFontFile(name);
    if (!data) {
        error = fontFileError(link, n, name, data.status());
        return std::nullopt;
    }
    return std::move(data).value();
}

CommandResult connectError(ControllerLink& link, int n)
{
    CommandResult r;
    r.screen = n;
    r.mark = ScreenMark::Error;
    // A non-empty port error means the port itself failed; otherwise the text blames the screen,
    // numbered from 1 for the operator.
    r.portFailure = !link.portError().isEmpty();
    r.status = r.portFailure ? link.portError()
                             : LocalizeUiText(QStringLiteral("状态: 连接--%1号显示屏错误(代码01),请重试!").arg(n + 1));
    link.releasePort();
    link.status(r.status);
    return r;
}

CommandResult downloadKv1300(ControllerLink& link, int n)
{
    CommandResult failed;
    const auto hzk = readFontOrReport(link, n, QStringLiteral("HZK16"), failed);
    if (!hzk)
        return failed;
    // Both files are read before anything is sent, so a missing EN.dat does not leave a
    // card with half a library.
    const auto en = readFontOrReport(link, n, QStringLiteral("EN.dat"), failed);
    if (!en)
        return failed;

    // The destructor switches the wait back on at every return below, including a failed
    // connection. It sets the wait to on and does not restore an earlier value.
    struct ShortWaitOff {
        ControllerLink& link;
        explicit ShortWaitOff(ControllerLink& l) : link(l) { link.setShortWait(false); }
        ~ShortWaitOff() { link.setShortWait(true); }
    } shortWaitOff(link);

    link.status(QStringLiteral("状态：正在发送字库数据..."));
    if (!link.ConnectScreen(n))
        return connectError(link, n);
    // Packets carry the 1-based address, the same one ConnectScreen used to select the card.
    const int b = n + 1;
    struct Step {
        uint16_t code;
        const QByteArray* data;
    };
    // The steps hold pointers to avoid copying the fonts, so this empty payload, hzk and en must
    // outlive the loop.
    const QByteArray none;
    const Step steps[] = {{0x8010, &none}, {0x8011, &*hzk}, {0x8013, &none},
                          {0x8014, &*en},  {0x8015, &none}, {0x80F0, &none}};
    CommandResult r;
    r.screen = n;
    for (const Step& s : steps) {
        // The first command that fails ends the sequence, since the later steps build on the
        // earlier ones. The port error outlives the release because a successful selectPort is
        // what clears it.
        if (!link.SendKv13Command(b, s.code, *s.data)) {
            link.releasePort();
            r.mark = ScreenMark::Error;
            r.portFailure = !link.portError().isEmpty();
            // The code is padded to four hex digits, so 0x8011 reads as 0x8011 in the text.
            r.detail = r.portFailure ? link.portError()
                                     : LocalizeUiText(QStringLiteral("命令 0x%1 没有得到确认")).arg(s.code, 4, 16, QLatin1Char('0'));
            return r;
        }
    }
    link.releasePort();
    r.ok = true;
    r.mark = ScreenMark::Success;
    r.status = QStringLiteral("状态：发送字库成功！");
    link.status(r.status);
    return r;
}

CommandResult downloadKv1200(ControllerLink& link, int n)
{
    CommandResult failed;
    const auto asc = readFontOrReport(link, n, QStringLiteral("ASC16"), failed);
    if (!asc)
        return failed;
    const auto hzk = readFontOrReport(link, n, QStringLiteral("HZK16"), failed);
    if (!hzk)
        return failed;
    const QByteArray image = kv1200FontImage(*asc, *hzk);
    if (!link.ConnectScreen(n))
        return connectError(link, n);
    CommandResult r;
    r.screen = n;
    // SendBlocks has already closed the port when it reports failure; the releasePort below closes
    // only an open port, so it serves both outcomes.
    if (link.SendBlocks(0x54, image) != 0) {
        r.mark = ScreenMark::Error;
        r.portFailure = !link.portError().isEmpty();
        r.status = r.portFailure ? link.portError()
                                 : LocalizeUiText(QStringLiteral("状态: %1号显示屏发送数据错误!").arg(n + 1));
        link.status(r.status);
    } else {
        r.ok = true;
        r.mark = ScreenMark::Success;
        r.status = LocalizeUiText(QStringLiteral("状态: 发送完成"));
    }
    link.releasePort();
    return r;
}

} // namespace

CommandResult downloadFontLibrary(ControllerLink& link, int n)
{
    const LinkTarget* t = link.target(n);
    // A screen without a target takes the KV1200 route, matching the link mode 0 that chooseTarget
    // gives it.
    if (t && t->linkMode == 3)
        return downloadKv1300(link, n);
    return downloadKv1200(link, n);
}

} // namespace glint
