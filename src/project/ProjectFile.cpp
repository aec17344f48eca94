#include "project/ProjectFile.h"
#include "core/ErrorText.h"

#include "core/Archive.h"
#include "core/AtomicFile.h"
#include "core/FieldList.h"
#include "core/Paths.h"
#include "core/Localize.h"
#include "screens/ScreenRules.h"

#include <QFile>
#include <algorithm>

namespace glint {
namespace {

// The smallest page-set record: size, editor, no document, no pages, the time block with an
// empty text, its template, the temperature block and its template.
constexpr qint64 kMinPageSetBytes = 2 * 4 + 5 * 4 + 4 + 4 + (22 * 4 + 1) + (4 + 400) + (3 * 4 + 1) + (4 + 400);
// No card drives more than 1536 dots across or 128 down; a stored size far beyond that is
// damage, and believing it would size every image drawn for the set.
constexpr int kMaxStoredDots = 4096;

// The head of a strip screen's section: the size and colour the page sets were made for.
struct StripSectionHead {
    int32_t width = 0;
    int32_t height = 0;
    int32_t colorMode = 0;
    int32_t pageSets = 0;
};

// One list serves both writing and reading, so the field order of the two cannot drift apart.
// Width, height and the page-set count carry bounds; colorMode has none. As a function-local
// static it is built once, even when two threads ask for it together.
const FieldList<StripSectionHead>& stripHeadFields()
{
    static const auto list = FieldList<StripSectionHead>()
                                 .i32("width", &StripSectionHead::width, 1, kMaxStoredDots)
                                 .i32("height", &StripSectionHead::height, 1, kMaxStoredDots)
                                 .i32("colorMode", &StripSectionHead::colorMode)
                                 .i32("pageSets", &StripSectionHead::pageSets, 0, INT32_MAX);
    return list;
}

void writeSection(ArchiveWriter& w, const ScreenNode& node)
{
    // A screen whose entry is invalid keeps its section as read.
    if (node.kept) {
        w.writeBytes(node.kept->bytes);
        return;
    }
    w.writeI32(node.settings.model);
    if (node.isGraphicText()) {
        const ProgramEntry* e = node.graphicEntry();
        if (!e) {
            w.writeI32(0);
            return;
        }
        w.writeI32(1);
        w.writeU32(e->partMask.value);
        if (e->partMask.hasTimeTemp())
            (e->timeTemp ? *e->timeTemp : TimeTempPart()).write(w);
        if (e->partMask.hasLineText())
            (e->lineText ? *e->lineText : LineTextPart()).write(w);
        if (e->partMask.hasArea())
            (e->area ? *e->area : AreaContent()).write(w, node.screenIndex());
        return;
    }
    const auto sets = node.pageSets();
    // An invalid entry's size may be anything; its (empty) section must still read back.
    const auto dots = [](int32_t v) { return std::clamp<int32_t>(v, 1, kMaxStoredDots); };
    stripHeadFields().write(w, {dots(node.settings.width), dots(node.settings.height), node.settings.colorMode,
                                int32_t(sets.size())});
    for (const StripPageSet* set : sets)
        set->write(w);
}

} // namespace

QByteArray encodeProject(const ProgramModel& model)
{
    ArchiveWriter w;
    w.writeI32(model.size());
    for (const ScreenNode& node : model.nodes())
        writeSection(w, node);
    return w.data();
}

std::vector<ScreenConfig> projectShape(const ProgramModel& model)
{
    std::vector<ScreenConfig> shape;
    shape.reserve(size_t(model.size()));
    for (const ScreenNode& node : model.nodes())
        shape.push_back(node.settings);
    return shape;
}

DecodedProject decodeProject(const std::vector<ScreenConfig>& screens, const QByteArray& bytes,
                             const ProjectProgress& progress)
{
    DecodedProject out;
    ProjectLoad& load = out.load;
    // The texts of page sets and areas are unpacked into the private temporary directory;
    // without it they would be dropped without a word, and the next save would lose them.
    if (const Status temp = privateTempDirStatus(); !temp) {
        load.outcome = ProjectLoad::Outcome::Unreadable;
        load.message = temp.message;
        return out;
    }
    ArchiveReader r(bytes);
    const qint64 total = bytes.size();
    auto report = [&] {
        if (progress)
            progress(total - r.remaining(), total);
    };
    r.setContext(QStringLiteral("屏数"));
    const int32_t n = r.readI32();

    // screen: the 0-based screen whose section broke; -1 before the first section.
    auto damaged = [&](int screen) {
        load.outcome = ProjectLoad::Outcome::Damaged;
        load.message = damagedProjectText(screen, r.error());
        return out;
    };
    if (!r.ok())
        return damaged(-1);
    if (n < 0) {
        r.fail(QStringLiteral("屏数%1不可能").arg(n));
        return damaged(-1);
    }
    load.screensInFile = n;
    const int count = std::min<int>(n, int(screens.size()));
    // The rest of a section once its model is read, for the screen as given: the configured
    // one, or for a kept section the model it was saved for.
    auto readBody = [&](int e, const ScreenConfig& settings, DecodedProject::Screen& screen) {
        if (isGraphicTextModel(settings.model)) {
            const int32_t hasParts = r.readI32();
            if (!r.ok())
                return false;
            if (hasParts == 1) {
                ProgramEntry entry;
                entry.partMask.value = r.readU32();
                entry.area = std::make_shared<AreaContent>();
                entry.timeTemp = std::make_shared<TimeTempPart>();
                entry.lineText = std::make_shared<LineTextPart>();
                if (entry.partMask.hasTimeTemp()) {
                    r.setContext(QStringLiteral("第%1号显示屏的时间温度").arg(e + 1));
                    entry.timeTemp->read(r);
                }
                if (entry.partMask.hasLineText()) {
                    r.setContext(QStringLiteral("第%1号显示屏的单行文本").arg(e + 1));
                    entry.lineText->read(r);
                }
                if (entry.partMask.hasArea()) {
                    r.setContext(QStringLiteral("第%1号显示屏的图文区").arg(e + 1));
                    entry.area->read(r, settings.address);
                }
                if (!r.ok())
                    return false;
                screen.graphic = std::move(entry);
            }
            return true;
        }
        StripSectionHead head;
        if (!stripHeadFields().read(r, head))
            return false;
        const int32_t w = head.width, h = head.height, c = head.colorMode, p = head.pageSets;
        if (qint64(p) * kMinPageSetBytes > r.remaining()) {
            r.fail(QStringLiteral("页面数%1超出剩余的%2字节").arg(p).arg(r.remaining()));
            return false;
        }
        for (int i = 0; i < p; ++i) {
            r.setContext(QStringLiteral("第%2号显示屏的第%1个页面").arg(i + 1).arg(e + 1));
            auto set = std::make_shared<StripPageSet>();
            // The size the pages were made for is the stored one; the screen settings
            // editor brings it up to date when it next closes.
            set->setScreen(settings.model, w, h, c);
            if (!set->read(r))
                return false;
            screen.pageSets.push_back(std::move(set));
            report();
        }
        return true;
    };
    for (int e = 0; e < count; ++e) {
        const ScreenConfig& settings = screens[size_t(e)];
        DecodedProject::Screen screen;
        r.setContext(QStringLiteral("第%1号显示屏的记录").arg(e + 1));
        const qsizetype start = r.pos();
        const int32_t stored = r.readI32();
        if (!r.ok())
            return damaged(e);
        if (ScreenRules::entryProblem(settings)) {
            // The entry cannot be used: the section is read by the model it was saved for,
            // only to keep it whole for the next save.
            if (stored < 0 || stored > 3) {
                r.fail(QStringLiteral("节目的型号%1无法识别").arg(stored));
                return damaged(e);
            }
            ScreenConfig asStored = settings;
            asStored.model = stored;
            asStored.address = e;
            DecodedProject::Screen held;
            if (!readBody(e, asStored, held))
                return damaged(e);
            screen.kept = KeptSection{stored, bytes.mid(start, r.pos() - start), std::move(held.pageSets),
                                      std::move(held.graphic)};
        } else {
            if (stored != settings.model) {
                load.outcome = ProjectLoad::Outcome::ModelMismatch;
                load.message = ProjectDocument::modelMismatchText(e);
                return out;
            }
            if (!readBody(e, settings, screen))
                return damaged(e);
        }
        out.screens.push_back(std::move(screen));
        load.screensLoaded = e + 1;
        report();
    }
    return out;
}

void installDecodedProject(ProgramModel& model, DecodedProject& decoded)
{
    // Unreadable leaves the model as it was; every other outcome replaces what it held.
    if (decoded.load.outcome == ProjectLoad::Outcome::Unreadable)
        return;
    model.clearAll();
    for (int e = 0; e < int(decoded.screens.size()) && e < model.size(); ++e) {
        DecodedProject::Screen& screen = decoded.screens[size_t(e)];
        if (screen.kept) {
            model.keepSection(e, std::move(*screen.kept));
        } else if (model.node(e).isGraphicText()) {
            if (screen.graphic)
                model.installGraphicEntry(e, std::move(*screen.graphic));
        } else {
            model.installPageSets(e, screen.pageSets);
        }
    }
    decoded.screens.clear();
}

ProjectLoad decodeProjectInto(ProgramModel& model, const QByteArray& bytes)
{
    DecodedProject decoded = decodeProject(projectShape(model), bytes);
    installDecodedProject(model, decoded);
    return decoded.load;
}

// For screen 2 the text names screen 3 as broken, 1 to 2 as kept and 3 onward as empty. Both -1
// and 0 say that nothing was loaded.
QString damagedProjectText(int screen, const QString& why)
{
    const QString where =
        screen < 0 ? QStringLiteral("项目文件已损坏（文件开头）") : QStringLiteral("项目文件已损坏（第%1号显示屏部分）").arg(screen + 1);
    QString kept;
    if (screen > 0)
        kept = QStringLiteral("第1至第%1号显示屏保留已读入的节目，第%2号及以后的显示屏为空。").arg(screen).arg(screen + 1);
    else
        kept = QStringLiteral("没有读入任何显示屏的节目。");
    // The three-string arg() replaces all markers in one pass, so a percent sign inside the reason
    // is not taken for a marker.
    return LocalizeUiText(QStringLiteral("%1：%2。%3").arg(where, why, kept));
}

QString withProjectExtension(const QString& path)
{
    return path.contains(QStringLiteral(".kvl")) ? path : path + QStringLiteral(".kvl");
}

QString ProjectDocument::modelMismatchText(int screen)
{
    return LocalizeUiText(QStringLiteral("%1号显示屏的节目和控制卡的型号不一致,请重新编辑!").arg(screen + 1));
}

QString ProjectDocument::createFailedText() { return QStringLiteral("Unable to Create file"); }

QString ProjectDocument::saveChangesQuestion() { return LocalizeUiText(QStringLiteral("是否保存对项目的修改?")); }

void ProjectDocument::newProject()
{
    model_.clearAll();
    path_.clear();
    // Comes last, so a change mark left by emptying the model does not survive.
    model_.setModified(false);
}

DecodedProject ProjectDocument::readProjectFile(const QString& path, const std::vector<ScreenConfig>& screens,
                                               const ProjectProgress& progress)
{
    if (const Status temp = privateTempDirStatus(); !temp) {
        DecodedProject out;
        out.load.outcome = ProjectLoad::Outcome::Unreadable;
        out.load.message = temp.message;
        return out;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        DecodedProject out;
        out.load.outcome = ProjectLoad::Outcome::Unreadable;
        out.load.message = LocalizeUiText(QStringLiteral("无法打开项目文件%1：%2")).arg(path, fileErrorText(f));
        return out;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        DecodedProject out;
        out.load.outcome = ProjectLoad::Outcome::Unreadable;
        out.load.message = LocalizeUiText(QStringLiteral("无法读取项目文件%1：%2")).arg(path, fileErrorText(f));
        return out;
    }
    f.close();
    return decodeProject(screens, bytes, progress);
}

ProjectLoad ProjectDocument::installOpened(const QString& path, DecodedProject decoded)
{
    // A file that cannot be read changes nothing, the path included.
    if (decoded.load.outcome == ProjectLoad::Outcome::Unreadable)
        return decoded.load;
    installDecodedProject(model_, decoded);
    const ProjectLoad& load = decoded.load;
    // A damaged file is not made the project path: a plain Save would overwrite what could
    // not be read. A model mismatch keeps it, so the operator can re-edit and save.
    path_ = load.outcome == ProjectLoad::Outcome::Damaged ? QString() : path;
    // Set after the install, which changes the model. Damaged counts as modified, since what the
    // model then holds matches no file; Loaded and ModelMismatch start unmodified.
    model_.setModified(load.outcome == ProjectLoad::Outcome::Damaged);
    return load;
}

ProjectLoad ProjectDocument::open(const QString& path)
{
    return installOpened(path, readProjectFile(path, projectShape(model_)));
}

// Encodes the model as it stands: unlike save(), it neither flushes editors nor touches a
// document's path or modified flag.
Status writeProjectFile(const QString& path, const ProgramModel& model)
{
    return ProjectDocument::writeProjectBytes(path, encodeProject(model));
}

Status ProjectDocument::writeProjectBytes(const QString& path, const QByteArray& bytes)
{
    const Status written = AtomicFile::write(path, bytes);
    if (!written)
        return Status::failure(createFailedText() + QLatin1Char('\n') + written.message);
    return Status::success();
}

Status ProjectDocument::prepareSave(QByteArray& bytes)
{
    if (path_.isEmpty())
        return Status::failure(createFailedText());
    // Must precede the encoding: values still sitting in editor controls would be missing from the
    // bytes. The path is checked first, so a save without one leaves bytes and editors alone.
    model_.flushEditors();
    bytes = encodeProject(model_);
    return Status::success();
}

// Clears the modified flag only on success; after a failed write the project still counts as
// unsaved.
Status ProjectDocument::finishSave(const Status& written)
{
    if (written)
        model_.setModified(false);
    return written;
}

Status ProjectDocument::save()
{
    QByteArray bytes;
    if (const Status ready = prepareSave(bytes); !ready)
        return ready;
    return finishSave(writeProjectBytes(path_, bytes));
}

Status ProjectDocument::saveAs(const QString& path)
{
    setPath(path);
    return save();
}

} // namespace glint
