/*
 * Brings RTF, plain text and Word files into a QTextDocument. The content decides the kind; Word
 * files are first converted to RTF, while the other two go through loadDocumentFile. The typing
 * format is laid over plain text only, after its content is in place. An imported document ends up
 * marked as modified, since its content has not been saved as a document yet.
 */
#include "richtext/TextImport.h"
#include "core/Localize.h"
#include "core/ErrorText.h"

#include "richtext/Rtf.h"

#include <QFile>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextDocument>


namespace glint::richtext {
namespace {

// Applies to RTF and plain text and is stricter than the limit in loadDocumentFile. Word files are
// measured by convertWordToRtf instead.
constexpr qint64 kMaxTextFile = 32LL * 1024 * 1024;

bool namedLikeWord(const QString& path)
{
    const QString name = QFileInfo(path).fileName().toLower();
    return name.endsWith(QLatin1String(".doc")) || name.endsWith(QLatin1String(".docx"));
}

void formatPlainText(QTextDocument& doc, const TextImportOptions& opt)
{
    if (!opt.plainTextColor.isValid())
        return;
    QTextCharFormat f;
    f.setFontFamilies(QStringList{opt.plainTextFace});
    f.setFontPointSize(opt.plainTextPointSize);
    f.setFontWeight(QFont::Normal);
    f.setForeground(opt.plainTextColor);
    QTextCursor c(&doc);
    c.select(QTextCursor::Document);
    c.mergeCharFormat(f);
    // An empty paragraph has no characters to carry the format, so its block format must hold it;
    // writeRtf reads the size of empty lines from there.
    c.mergeBlockCharFormat(f);
}

} // namespace

void setPlainText(QTextDocument& doc, const QString& text, const TextImportOptions& opt)
{
    doc.setPlainText(text);
    formatPlainText(doc, opt);
}

Result<TextFileKind> classifyTextFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Status::failure(LocalizeUiText(QStringLiteral("无法打开文件%1：%2")).arg(path, fileErrorText(f)));
    // The RTF and NUL tests see just these first 4096 bytes.
    const QByteArray head = f.read(4096);
    if (f.error() != QFileDevice::NoError)
        return Status::failure(LocalizeUiText(QStringLiteral("无法读取文件%1：%2")).arg(path, fileErrorText(f)));
    f.close();
    // Tested before the name, so an RTF file called "a.doc" is accepted as RTF.
    if (looksLikeRtf(head))
        return TextFileKind::Rtf;
    if (wordSignature(path) != WordSignature::None)
        return TextFileKind::Word;
    if (namedLikeWord(path))
        return Status::failure(LocalizeUiText(QStringLiteral("%1不是Word文档（.doc或.docx），未导入。")).arg(QFileInfo(path).fileName()));
    // UTF-16 text is full of NUL bytes ("A" is 41 00 in little endian), so a byte order mark
    // exempts the file from the NUL test.
    const bool utf16 = head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF");
    if (!utf16 && head.contains('\0'))
        return Status::failure(LocalizeUiText(QStringLiteral("%1不是文本文件，也不是RTF或Word文档，未导入。")).arg(QFileInfo(path).fileName()));
    return TextFileKind::PlainText;
}

Status loadConvertedRtf(const QByteArray& rtf, const QString& path, QTextDocument& doc)
{
    // readRtf replaces the content only once the whole RTF has been parsed.
    const Status s = readRtf(rtf, doc);
    if (!s)
        return Status::failure(LocalizeUiText(QStringLiteral("%1转换后的RTF无法读取：%2")).arg(QFileInfo(path).fileName(), s.message));
    doc.setModified(true);
    return Status::success();
}

Status importTextFile(const QString& path, QTextDocument& doc, const TextImportOptions& opt, TextFileKind* kindOut)
{
    const Result<TextFileKind> kind = classifyTextFile(path);
    if (!kind)
        return kind.status();
    // Set before loading, so the caller learns the kind even when the import fails later.
    if (kindOut)
        *kindOut = *kind;
    if (*kind == TextFileKind::Word) {
        const Result<QByteArray> rtf = convertWordToRtf(path, opt.word);
        if (!rtf)
            return rtf.status();
        return loadConvertedRtf(*rtf, path, doc);
    }
    if (QFileInfo(path).size() > kMaxTextFile)
        return Status::failure(LocalizeUiText(QStringLiteral("文件%1大于%2 MB，不是显示屏的文本，未导入。"))
                                   .arg(QFileInfo(path).fileName())
                                   .arg(kMaxTextFile / (1024 * 1024)));
    // loadDocumentFile touches doc only once the file has been read and decoded.
    const Status loaded = loadDocumentFile(path, doc);
    if (!loaded)
        return Status::failure(LocalizeUiText(QStringLiteral("无法导入%1：%2")).arg(QFileInfo(path).fileName(), loaded.message));
    if (*kind == TextFileKind::PlainText)
        formatPlainText(doc, opt);
    doc.setModified(true);
    return Status::success();
}

} // namespace glint::richtext
