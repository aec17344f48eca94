/*
 * Recognises Word files by their content and converts them to RTF by running LibreOffice as a
 * child process. The size and signature are checked before a directory is created or a process
 * started. The conversion then works in a temporary directory that lives only as long as the call,
 * so the result is read into memory before returning. The calling thread is blocked until the
 * process ends or the time limit passes.
 */
#include "richtext/WordImport.h"
#include "core/Localize.h"

#include "core/ErrorText.h"
#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <unistd.h>

namespace glint::richtext {
namespace {

constexpr qint64 kMaxWordFile = 64LL * 1024 * 1024;
// Higher than the input limit because RTF can hold pictures as hex text, two characters for each
// byte.
constexpr qint64 kMaxRtfCopy = 256LL * 1024 * 1024;

// Reads four bytes, lowest first: 50 4B 01 02 gives 0x02014B50. The caller must make sure that at
// + 3 is inside b. The uchar casts keep bytes from 0x80 up from being sign-extended into the
// higher bits.
quint32 le32(const QByteArray& b, qsizetype at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16
           | quint32(uchar(b[at + 3])) << 24;
}
quint16 le16(const QByteArray& b, qsizetype at) { return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8); }

// Walks the zip central directory (found through the end record) for word/document.xml.
bool zipHoldsWordDocument(QFile& f)
{
    const qint64 size = f.size();
    // An end record without a comment takes 22 bytes, so a shorter file cannot be a zip archive.
    if (size < 22)
        return false;
    // The end record sits in the last 22 + 65535 bytes (its comment is at most 65535).
    const qint64 tailStart = std::max<qint64>(0, size - (22 + 65535));
    if (!f.seek(tailStart))
        return false;
    const QByteArray tail = f.read(size - tailStart);
    qsizetype eocd = -1;
    // Searches backwards, so the record nearest the end wins. Starting 22 bytes before the end
    // guarantees that the fields read at +12 and +16 lie inside the tail.
    for (qsizetype i = tail.size() - 22; i >= 0; --i)
        if (tail[i] == 'P' && tail[i + 1] == 'K' && tail[i + 2] == 5 && tail[i + 3] == 6) {
            eocd = i;
            break;
        }
    if (eocd < 0)
        return false;
    const quint32 cdSize = le32(tail, eocd + 12);
    const quint32 cdOffset = le32(tail, eocd + 16);
    // The sum is formed in 64 bits, so a large offset plus size cannot wrap round and pass the
    // test. The 16 MB cap bounds the memory taken by the read below.
    if (qint64(cdOffset) + cdSize > size || cdSize > 16 * 1024 * 1024)
        return false;
    if (!f.seek(cdOffset))
        return false;
    const QByteArray cd = f.read(cdSize);
    if (cd.size() != qsizetype(cdSize))
        return false;
    qsizetype at = 0;
    // Each entry has a fixed part of 46 bytes, with the lengths of name, extra field and comment
    // at 28, 30 and 32, followed by those three parts.
    while (at + 46 <= cd.size()) {
        if (!(cd[at] == 'P' && cd[at + 1] == 'K' && cd[at + 2] == 1 && cd[at + 3] == 2))
            return false;
        const int nameLen = le16(cd, at + 28), extraLen = le16(cd, at + 30), commentLen = le16(cd, at + 32);
        if (at + 46 + nameLen > cd.size())
            return false;
        if (cd.mid(at + 46, nameLen) == "word/document.xml")
            return true;
        // Moves on by at least 46 bytes, so the loop ends. An entry at 0 with a 17-byte name and
        // nothing else puts the next one at 63.
        at += 46 + nameLen + extraLen + commentLen;
    }
    return false;
}

// Keeps the last 300 characters, so a long error output still fits into one message and its latest
// lines survive.
QString tail(const QByteArray& bytes)
{
    QString s = QString::fromLocal8Bit(bytes).trimmed();
    if (s.size() > 300)
        s = s.right(300);
    return s;
}

} // namespace

WordSignature wordSignature(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return WordSignature::None;
    const QByteArray head = f.read(8);
    // A file shorter than 8 bytes gives a shorter array and does not match.
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return WordSignature::Ole2;
    // A zip header alone would also fit other archives, so the directory must list the document
    // part. The search seeks for itself and does not depend on the read position left here.
    if (head.startsWith("PK\x03\x04") && zipHoldsWordDocument(f))
        return WordSignature::OfficeOpenXml;
    return WordSignature::None;
}

Result<QByteArray> convertWordToRtf(const QString& path, const WordConverterOptions& opt)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return Status::failure(LocalizeUiText(QStringLiteral("找不到文件%1。")).arg(path));
    if (info.size() > kMaxWordFile)
        return Status::failure(LocalizeUiText(QStringLiteral("文件%1大于%2 MB，不能导入。")).arg(path).arg(kMaxWordFile / (1024 * 1024)));
    if (wordSignature(path) == WordSignature::None)
        return Status::failure(LocalizeUiText(QStringLiteral("%1不是Word文档（.doc或.docx），未导入。")).arg(info.fileName()));

    // A name with a slash is used as given. Otherwise PATH is searched, and an empty result means
    // that nothing was found.
    const QString program = opt.program.contains(QLatin1Char('/')) ? opt.program
                                                                    : QStandardPaths::findExecutable(opt.program);
    // Used twice: when no program is found, and when the process fails to start.
    const QString installHint = QStringLiteral("导入Word文档需要LibreOffice，但找不到程序%1。请安装软件包"
                                               " libreoffice-writer（例如：sudo apt-get install libreoffice-writer）。")
                                    .arg(opt.program);
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        return Status::failure(installHint);

    // Profile and output of this conversion only, inside the private temporary directory:
    // no other LibreOffice instance or user shares them, and everything goes when we return.
    QTemporaryDir work(PrivateTempDir() + QStringLiteral("/word-XXXXXX"));
    if (!work.isValid())
        return Status::failure(LocalizeUiText(QStringLiteral("无法建立临时目录（%1），Word文档未导入。")).arg(reasonInQtMessage(work.errorString(), errnoText(EIO))));
    // Separate directories keep the profile's own files out of the search for the result below.
    const QString outDir = work.path() + QStringLiteral("/out");
    const QString profile = work.path() + QStringLiteral("/profile");
    if (!QDir().mkpath(outDir) || !QDir().mkpath(profile))
        return Status::failure(LocalizeUiText(QStringLiteral("无法建立临时目录%1，Word文档未导入。")).arg(work.path()));

    // Declared after the temporary directory and therefore destroyed before it, so the process is
    // gone when its files are removed.
    QProcess proc;
    proc.setProgram(program);
    // An absolute path never reads as an option or a URL.
    proc.setArguments({QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
                       QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--nologo"),
                       QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"), QStringLiteral("--convert-to"),
                       QStringLiteral("rtf"), QStringLiteral("--outdir"), outDir, info.absoluteFilePath()});
    // Standard error stays apart because it alone is quoted in the failure message.
    proc.setProcessChannelMode(QProcess::SeparateChannels);
    // With the null device as input the child meets end of file at once and cannot wait for an
    // answer.
    proc.setStandardInputFile(QProcess::nullDevice());
    // Its own process group, so a time-out ends the helper processes LibreOffice starts too.
    proc.setChildProcessModifier([] { ::setpgid(0, 0); });
    proc.start();
    if (!proc.waitForStarted(10000))
        return Status::failure(proc.error() == QProcess::FailedToStart
                                   ? installHint
                                   : QStringLiteral("LibreOffice无法启动：%1").arg(reasonInQtMessage(proc.errorString(), LocalizeUiText(QStringLiteral("程序无法启动")))));
    if (!proc.waitForFinished(opt.timeoutMs)) {
        const qint64 pid = proc.processId();
        // A negative number signals the whole process group, whose id equals the child's pid after
        // setpgid(0, 0). The test for pid > 0 matters: kill(0) would hit this program's own group.
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        // Ends the child itself should the group signal not have reached it; the short wait then
        // collects it.
        proc.kill();
        proc.waitForFinished(5000);
        return Status::failure(LocalizeUiText(QStringLiteral("LibreOffice在%1秒内未完成转换，Word文档未导入。")).arg(opt.timeoutMs / 1000));
    }
    const QByteArray err = proc.readAllStandardError();
    // The converter chooses the name of its output, so the directory is listed rather than the
    // name being worked out from the input.
    const QStringList produced = QDir(outDir).entryList({QStringLiteral("*.rtf")}, QDir::Files);
    // An exit code of 0 is not enough: without an RTF file in the directory the conversion counts
    // as failed.
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0 || produced.isEmpty())
        return Status::failure(LocalizeUiText(QStringLiteral("LibreOffice未能把%1转换为RTF%2。"))
                                   .arg(info.fileName(), err.trimmed().isEmpty() ? QString() : QStringLiteral("：") + tail(err)));
    QFile rtf(outDir + QLatin1Char('/') + produced.front());
    if (!rtf.open(QIODevice::ReadOnly))
        return Status::failure(LocalizeUiText(QStringLiteral("无法读取转换结果：%1")).arg(fileErrorText(rtf)));
    if (rtf.size() > kMaxRtfCopy)
        return Status::failure(LocalizeUiText(QStringLiteral("转换结果大于%1 MB，不能导入。")).arg(kMaxRtfCopy / (1024 * 1024)));
    QByteArray bytes = rtf.readAll();
    // Must be noted before close() and remove(), as both can reset the error state.
    const bool readOk = rtf.error() == QFileDevice::NoError;
    rtf.close();
    rtf.remove();
    if (!readOk)
        return Status::failure(LocalizeUiText(QStringLiteral("无法读取转换结果。")));
    return bytes;
}

} // namespace glint::richtext
