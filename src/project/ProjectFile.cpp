#include "project/ProjectFile.h"

#include "core/Archive.h"
#include "core/AtomicFile.h"
#include "core/FieldList.h"
#include "core/Paths.h"
#include "core/Localize.h"

#include <QFile>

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
    stripHeadFields().write(w, {node.settings.width, node.settings.height, node.settings.colorMode, int32_t(sets.size())});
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

ProjectLoad decodeProjectInto(ProgramModel& model, const QByteArray& bytes)
{
    ProjectLoad load;
    // The texts of page sets and areas are unpacked into the private temporary directory;
    // without it they would be dropped without a word, and the next save would lose them.
    if (const Status temp = privateTempDirStatus(); !temp) {
        load.outcome = ProjectLoad::Outcome::Unreadable;
        load.message = temp.message;
        return load;
    }
    model.clearAll();
    ArchiveReader r(bytes);
    r.setContext(QStringLiteral("the screen count"));
    const int32_t n = r.readI32();

    // screen: the 0-based screen whose section broke; -1 before the first section.
    auto damaged = [&](int screen) {
        load.outcome = ProjectLoad::Outcome::Damaged;
        const QString where =
            screen < 0 ? QStringLiteral("at its start") : QStringLiteral("in the section of screen %1").arg(screen + 1);
        QString kept;
        if (screen > 0)
            kept = QStringLiteral(" Screens 1 to %1 keep what was loaded; screen %2 and the later screens stay empty.")
                       .arg(screen)
                       .arg(screen + 1);
        else
            kept = QStringLiteral(" No screen was loaded.");
        load.message = QStringLiteral("The project file is damaged %1: %2.%3").arg(where, r.error(), kept);
        return load;
    };
    if (!r.ok())
        return damaged(-1);
    if (n < 0) {
        r.fail(QStringLiteral("the screen count %1 is impossible").arg(n));
        return damaged(-1);
    }
    load.screensInFile = n;
    const int count = std::min<int>(n, model.size());
    for (int e = 0; e < count; ++e) {
        const ScreenNode& node = model.node(e);
        r.setContext(QStringLiteral("the record of screen %1").arg(e + 1));
        const int32_t stored = r.readI32();
        if (!r.ok())
            return damaged(e);
        if (stored != node.settings.model) {
            load.outcome = ProjectLoad::Outcome::ModelMismatch;
            load.message = ProjectDocument::modelMismatchText(e);
            return load;
        }
        if (node.isGraphicText()) {
            const int32_t hasParts = r.readI32();
            if (!r.ok())
                return damaged(e);
            if (hasParts == 1) {
                ProgramEntry entry;
                entry.partMask.value = r.readU32();
                entry.area = std::make_shared<AreaContent>();
                entry.timeTemp = std::make_shared<TimeTempPart>();
                entry.lineText = std::make_shared<LineTextPart>();
                if (entry.partMask.hasTimeTemp()) {
                    r.setContext(QStringLiteral("the time-temperature part of screen %1").arg(e + 1));
                    entry.timeTemp->read(r);
                }
                if (entry.partMask.hasLineText()) {
                    r.setContext(QStringLiteral("the single-line text of screen %1").arg(e + 1));
                    entry.lineText->read(r);
                }
                if (entry.partMask.hasArea()) {
                    r.setContext(QStringLiteral("the graphic-text area of screen %1").arg(e + 1));
                    entry.area->read(r, node.screenIndex());
                }
                if (!r.ok())
                    return damaged(e);
                model.installGraphicEntry(e, std::move(entry));
            }
        } else {
            StripSectionHead head;
            if (!stripHeadFields().read(r, head))
                return damaged(e);
            const int32_t w = head.width, h = head.height, c = head.colorMode, p = head.pageSets;
            if (qint64(p) * kMinPageSetBytes > r.remaining()) {
                r.fail(QStringLiteral("a page set count of %1 does not fit the %2 bytes left").arg(p).arg(r.remaining()));
                return damaged(e);
            }
            std::vector<std::shared_ptr<StripPageSet>> sets;
            for (int i = 0; i < p; ++i) {
                r.setContext(QStringLiteral("page set %1 of screen %2").arg(i + 1).arg(e + 1));
                auto set = std::make_shared<StripPageSet>();
                // The size the pages were made for is the stored one; the screen settings
                // editor brings it up to date when it next closes.
                set->setScreen(node.settings.model, w, h, c);
                if (!set->read(r))
                    return damaged(e);
                sets.push_back(std::move(set));
            }
            model.installPageSets(e, sets);
        }
        load.screensLoaded = e + 1;
    }
    return load;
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
    model_.setModified(false);
}

ProjectLoad ProjectDocument::open(const QString& path)
{
    if (const Status temp = privateTempDirStatus(); !temp) {
        ProjectLoad load;
        load.outcome = ProjectLoad::Outcome::Unreadable;
        load.message = temp.message;
        return load;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ProjectLoad load;
        load.outcome = ProjectLoad::Outcome::Unreadable;
        load.message = QStringLiteral("Cannot open the project file %1: %2").arg(path, f.errorString());
        return load;
    }
    const QByteArray bytes = f.readAll();
    f.close();
    ProjectLoad load = decodeProjectInto(model_, bytes);
    // A damaged file is not made the project path: a plain Save would overwrite what could
    // not be read. A model mismatch keeps it, so the operator can re-edit and save.
    path_ = load.outcome == ProjectLoad::Outcome::Damaged ? QString() : path;
    model_.setModified(load.outcome == ProjectLoad::Outcome::Damaged);
    return load;
}

Status writeProjectFile(const QString& path, const ProgramModel& model)
{
    const Status written = AtomicFile::write(path, encodeProject(model));
    if (!written)
        return Status::failure(ProjectDocument::createFailedText() + QLatin1Char('\n') + written.message);
    return Status::success();
}

Status ProjectDocument::save()
{
    if (path_.isEmpty())
        return Status::failure(createFailedText());
    model_.flushEditors();
    const Status written = writeProjectFile(path_, model_);
    if (!written)
        return written;
    model_.setModified(false);
    return Status::success();
}

Status ProjectDocument::saveAs(const QString& path)
{
    path_ = withProjectExtension(path);
    return save();
}

} // namespace glint
