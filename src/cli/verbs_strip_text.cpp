/*
 * Replaces the text of one page set: a text from the command line or a file goes into a
 * QTextDocument, is converted into the set's text pages, and is stored as the set's own document.
 * The options are laid over a copy of the set's editor settings, which goes into the conversion
 * with the text. Conversion, document file and project file follow in that order, and a failure at
 * one step keeps the later ones from running.
 */
#include "cli/Cli.h"

#include "core/Localize.h"
#include "project/ProgramModel.h"
#include "richtext/Rtf.h"
#include "richtext/TextImport.h"
#include "strip/TextConversion.h"

#include <QTextDocument>

namespace glint::cli {
namespace {

int addText(Context& ctx, Args& args)
{
    bool ok = true;
    const auto rtf = args.option(QStringLiteral("--rtf"));
    const auto txt = args.option(QStringLiteral("--txt"));
    const auto docFile = args.option(QStringLiteral("--doc"));
    const auto text = args.option(QStringLiteral("--text"));
    const auto mode = args.option(QStringLiteral("--mode"));
    const bool singleLine = args.flag(QStringLiteral("--single-line"));
    const auto spacing = rangedOption(ctx, args, QStringLiteral("--spacing"), 0, 64, &ok);
    const auto effectKind = rangedOption(ctx, args, QStringLiteral("--effect-kind"), 0, 1, &ok);
    const auto effectColor = rangedOption(ctx, args, QStringLiteral("--effect-color"), 0, 3, &ok);
    const auto setNumber = args.intOption(QStringLiteral("--set"), &ok);
    if (!ok)
        return BadUsage;
    const auto target = screenTarget(ctx, args, QStringLiteral("strip add-text"), 1,
                                     ui("strip add-text 需要一个节目文件 FILE"));
    if (!target)
        return BadUsage;
    const int screen = target->screen;
    const QString& file = target->rest.front();
    // Adds the four tests as 0 or 1, so both no source and two sources are refused.
    if (int(rtf.has_value()) + int(txt.has_value()) + int(docFile.has_value()) + int(text.has_value()) != 1)
        return usageError(ctx, ui("给出 --rtf F、--txt F、--doc F、--text S 中的一个"));
    if (!setNumber)
        return usageError(ctx, ui("缺少 --set K"));
    if (mode && *mode != QLatin1String("font") && *mode != QLatin1String("graphics"))
        return usageError(ctx, ui("--mode 是 font 或 graphics"));

    ProgramModel model;
    if (!openProject(ctx, file, target->table, model))
        return BadUsage;
    const std::shared_ptr<StripPageSet> set = findPageSet(ctx, model.node(screen), screen, *setNumber);
    if (!set)
        return BadUsage;

    QTextDocument doc;
    richtext::TextImportOptions opt;
    opt.plainTextFace = DefaultFaceName();
    if (text) {
        // A plain text gets what the editor gives typed text: the default face, 12 points,
        // yellow, not bold.
        QString s = *text;
        // The two characters backslash and n, as typed in a shell, become a line break: A\nB gives
        // two lines.
        s.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        richtext::setPlainText(doc, s, opt);
    } else {
        // The file's content decides what it is, whichever option named it, as in the editor.
        const Status imported = richtext::importTextFile(rtf ? *rtf : txt ? *txt : *docFile, doc, opt);
        if (!imported) {
            ctx.err << "glintctl: " << imported.message << "\n";
            return BadUsage;
        }
    }

    StripEditorSettings s = set->editor;
    if (mode)
        s.textMode = *mode == QLatin1String("graphics") ? 1 : 0;
    // Tested after --mode is laid over the stored mode, so --single-line alone is accepted for a
    // set already in graphics mode.
    if (s.textMode == 0 && singleLine)
        return usageError(ctx, ui("--single-line 要和 --mode graphics 一起用"));
    s.singleLine = s.textMode == 1 && singleLine ? 1 : 0;
    if (spacing)
        s.lineSpacing = *spacing;
    if (effectKind)
        s.effectKind = *effectKind;
    if (effectColor)
        s.effectColor = *effectColor;

    // Nothing has been saved by this verb so far, so a text that cannot be converted ends the
    // command before the document and project are written.
    const Status converted = convertImportedText(*set, doc, s);
    if (!converted) {
        ctx.err << "glintctl: " << converted.message << "\n";
        // An empty file is a bad file; a text the card cannot take is the command's failure.
        return isEmptyTextDocument(doc) ? BadUsage : Failed;
    }
    // The document is written before the project that goes with it; if the project cannot be
    // written afterwards, the new document stays in place.
    const Status saved = richtext::saveRtfFile(set->documentPath(), doc);
    if (!saved) {
        ctx.err << "glintctl: " << saved.message << "\n";
        return Failed;
    }
    model.markModified();
    if (const int rc = writeProject(ctx, file, model); rc != Done)
        return rc;
    int textPages = 0;
    for (const StripPage& p : set->pages())
        textPages += p.isTextPage();
    ctx.out << ui("第 %1 屏第 %2 个页面：%3 个文字页").arg(screen + 1).arg(*setNumber).arg(textPages) << "\n";
    return Done;
}

// The spacing is a list position, not a distance: 1 means 0 points, 5 means 4 points and 64 means
// 63 points.
const Verb kAddText("strip add-text", "FILE", "把文字转换成页面的文字页（同文字编辑器的“添 加”），并作为页面的文档",
                    {kScreenOpt, kSetOpt, kRtfOpt, kTxtOpt, kDocOpt, kTextOpt,
                     {"--mode", "font|graphics", "字库方式或图形方式"}, {"--single-line", "", "单行显示（需要 --mode graphics）"},
                     {"--spacing", "I", "行距列表的序号：0 默认，I ≥ 1 为 I−1 点"}, {"--effect-kind", "0|1", "文字特效：0 套色，1 阴影"},
                     {"--effect-color", "0-3", "特效颜色：0 无，1 红，2 绿，3 黄"}},
                    addText);

} // namespace
} // namespace glint::cli
