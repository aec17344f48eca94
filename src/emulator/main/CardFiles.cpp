/*
 * Writes the cards' JSON, PNG and memory files from one background thread. Requests only set flags
 * under the mutex and wake serve(), which takes the whole set at once and does the slow work with
 * the lock released. Maps keyed by screen number remember what was last written, so unchanged
 * cards are skipped unless the request is forced. restoreMemory() has to run before the first
 * request, because it fills savedRevision_ without the lock.
 */
#include "emulator/main/CardFiles.h"

#include "core/AtomicFile.h"
#include "emulator/CardMemory.h"
#include "emulator/StateJson.h"
#include "emulator/main/PtyServer.h"

#include <QBuffer>
#include <QDir>
#include <QJsonDocument>

#include <cstdio>
#include <utility>

namespace glint::emu::glintsim {

CardFiles::CardFiles(std::vector<std::shared_ptr<VirtualCard>> cards, QString stateDir, QString memoryDir)
    : cards_(std::move(cards)), stateDir_(std::move(stateDir)), memoryDir_(std::move(memoryDir)),
      writer_([this] { serve(); })
{
}

CardFiles::~CardFiles() { finish(); }

// Runs the change under the lock and notifies after releasing it, so the woken writer doesn't run
// straight into a held mutex.
void CardFiles::post(const std::function<void(Requests&)>& add)
{
    {
        std::lock_guard l(mutex_);
        add(requests_);
    }
    wake_.notify_one();
}

void CardFiles::requestState(bool force)
{
    post([force](Requests& r) {
        r.state = true;
        // Force sticks until the writer takes the request: a forced call followed by a plain one
        // is still written in full.
        r.stateForced = r.stateForced || force;
    });
}

void CardFiles::requestMemory(bool force)
{
    post([force](Requests& r) {
        r.memory = true;
        r.memoryForced = r.memoryForced || force;
    });
}

void CardFiles::requestDisplays()
{
    post([](Requests& r) { r.displays = true; });
}

// May be called again, as the destructor does after an explicit call: once joined, the thread is
// no longer joinable and the second call passes through.
void CardFiles::finish()
{
    {
        std::lock_guard l(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (writer_.joinable())
        writer_.join();
}

void CardFiles::serve()
{
    std::unique_lock l(mutex_);
    for (;;) {
        // The condition is tested before sleeping, so a request posted during the last write is
        // picked up even though its notification found nobody waiting. Pending requests also win
        // over stopping_, which is what lets finish() flush them.
        wake_.wait(l, [this] { return requests_.any() || stopping_; });
        if (!requests_.any())
            return; // stopping, and everything asked for is written
        // Taken and cleared in one step under the lock; whatever is posted from here on belongs to
        // the next round.
        const Requests r = std::exchange(requests_, Requests{});
        l.unlock();
        if (r.state)
            writeState(r.stateForced);
        else if (r.displays)
            writeDisplays();
        if (r.memory)
            saveMemory(r.memoryForced);
        l.lock();
    }
}

void CardFiles::writeState(bool force)
{
    if (stateDir_.isEmpty())
        return;
    QDir().mkpath(stateDir_);
    for (auto& card : cards_) {
        const CardState s = card->snapshot();
        const int screen = s.initialAddress + 1;
        // count() tells a card not yet written from one written at revision 0, which the map's
        // default value would make look the same.
        if (!force && writtenRevision_.count(screen) && writtenRevision_[screen] == s.revision)
            continue;
        // The revision recorded is the snapshot's. If the card changes while its pages are
        // rendered below, its revision no longer matches and the next request writes it again.
        writtenRevision_[screen] = s.revision;
        const QString jsonPath = QStringLiteral("%1/card-%2.json").arg(stateDir_).arg(screen);
        if (const Status st = AtomicFile::write(jsonPath, QJsonDocument(cardStateToJson(s)).toJson(QJsonDocument::Indented)); !st)
            std::fprintf(stderr, "glintsim: %s\n", qPrintable(st.message));
        // The display changes with the program, the parameters, the fonts and the clock.
        const QString display = QStringLiteral("%1/%2/%3/%4/%5/%6/%7/%8/%9")
                                    .arg(s.programs)
                                    .arg(s.partMask)
                                    .arg(s.lineTextData.size() + s.timeTempData.size())
                                    .arg(s.width)
                                    .arg(s.height)
                                    .arg(s.colorMode)
                                    .arg(s.fontDownloads)
                                    .arg(s.clock.toString(Qt::ISODate))
                                    .arg(s.pages.size());
        // A new revision with the same key refreshes the JSON alone and leaves the images as they
        // are. A first visit finds an empty string, which never equals a key with its slashes.
        if (!force && writtenDisplay_[screen] == display)
            continue;
        writtenDisplay_[screen] = display;
        const auto images = card->renderPages(nowUs() / 1000);
        for (size_t k = 0; k < images.size(); ++k) {
            savePng(images[k], QStringLiteral("%1/card-%2-page-%3.png").arg(stateDir_).arg(screen).arg(k + 1));
        }
        // Removes pages the program no longer has: after 3 pages, a program with 1 deletes the
        // files for pages 2 and 3.
        for (int k = static_cast<int>(images.size()) + 1; k <= writtenPages_[screen]; ++k)
            QFile::remove(QStringLiteral("%1/card-%2-page-%3.png").arg(stateDir_).arg(screen).arg(k));
        writtenPages_[screen] = static_cast<int>(images.size());
        // A graphic-text card: the whole screen once each area page has entered.
        const auto screens = s.model == Kv1200_3 ? card->screenImages(nowUs() / 1000) : std::vector<QImage>{};
        for (size_t k = 0; k < screens.size(); ++k)
            savePng(screens[k], QStringLiteral("%1/card-%2-screen-%3.png").arg(stateDir_).arg(screen).arg(k + 1));
        for (int k = static_cast<int>(screens.size()) + 1; k <= writtenScreens_[screen]; ++k)
            QFile::remove(QStringLiteral("%1/card-%2-screen-%3.png").arg(stateDir_).arg(screen).arg(k));
        writtenScreens_[screen] = static_cast<int>(screens.size());
    }
    writeDisplays();
}

void CardFiles::restoreMemory()
{
    if (memoryDir_.isEmpty())
        return;
    const int64_t now = nowUs() / 1000;
    for (auto& card : cards_) {
        const int screen = card->snapshot().initialAddress + 1;
        const QString path = cardMemoryPath(memoryDir_, screen);
        if (!QFile::exists(path))
            continue;
        QString why;
        const auto m = loadCardMemory(path, &why);
        if (!m)
            std::fprintf(stderr, "glintsim: %s\n", qPrintable(why));
        else if (m->screen != screen || !card->restore(*m, now))
            std::fprintf(stderr, "glintsim: %s\n", say("%1 保存的是另一块卡；第 %2 屏从空白开始", {path, QString::number(screen)}).c_str());
        // Marks the card as saved in its present state, so a plain saveMemory() leaves the file
        // alone until the card changes. This holds after a refused restore too, which keeps the
        // refused file in place meanwhile. Cards without a file get no entry and are written at
        // the first request.
        savedRevision_[screen] = card->revision();
    }
}

void CardFiles::saveMemory(bool force)
{
    if (memoryDir_.isEmpty())
        return;
    const int64_t now = nowUs() / 1000;
    for (auto& card : cards_) {
        const CardState s = card->snapshot();
        const int screen = s.initialAddress + 1;
        if (!force && savedRevision_.count(screen) && savedRevision_[screen] == s.revision)
            continue;
        savedRevision_[screen] = s.revision;
        // The memory is read after the snapshot, so it can be newer than the recorded revision but
        // not older; a change in between only leads to one more save.
        const Status st = saveCardMemory(memoryDir_, card->memory(now));
        if (!st)
            std::fprintf(stderr, "glintsim: %s\n", qPrintable(st.message));
    }
}

void CardFiles::savePng(const QImage& image, const QString& path)
{
    // Encoded in memory first, so a failed encoding leaves the file already on disk untouched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        std::fprintf(stderr, "glintsim: %s\n", say("无法编码 %1", {path}).c_str());
        return;
    }
    if (const Status st = AtomicFile::write(path, bytes); !st)
        std::fprintf(stderr, "glintsim: %s\n", qPrintable(st.message));
}

void CardFiles::writeDisplays()
{
    if (stateDir_.isEmpty())
        return;
    const int64_t now = nowUs() / 1000;
    for (auto& card : cards_) {
        const int screen = card->snapshot().initialAddress + 1;
        const QImage frame = card->displayFrame(now);
        // Compares the pictures themselves, not revisions, since a display moves on with time
        // while the card's state stays the same.
        if (writtenFrame_[screen] == frame)
            continue;
        writtenFrame_[screen] = frame;
        // A frame is thrown away a second later: renamed into place, not synced to disk.
        const QString path = QStringLiteral("%1/card-%2-display.png").arg(stateDir_).arg(screen);
        // The temporary file sits in the same directory, so the rename stays within one file
        // system and a reader finds either the old picture or the new one. The format is named in
        // save() because the ending .new doesn't tell Qt which to use.
        const QString tmp = path + QStringLiteral(".new");
        if (!frame.save(tmp, "PNG") || std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0)
            std::fprintf(stderr, "glintsim: %s\n", say("无法写入 %1", {path}).c_str());
    }
}

} // namespace glint::emu::glintsim
