#pragma once
// glintsim's files: each card's state as JSON with its pages and screens as PNG, what each
// display shows, and what the cards keep when switched off. They are written on a thread of
// their own: rendering the pages and syncing the files takes tens of milliseconds, longer
// on a busy machine, and a card that went deaf for that long in the middle of an exchange
// would miss the host's 180 ms. A real card answers whatever else it does.
#include "emulator/VirtualCard.h"

#include <QImage>
#include <QString>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace glint::emu::glintsim {

class CardFiles {
public:
    // No state directory: no state or display files; no memory directory: no memory.
    CardFiles(std::vector<std::shared_ptr<VirtualCard>> cards, QString stateDir, QString memoryDir);
    ~CardFiles();
    CardFiles(const CardFiles&) = delete;
    CardFiles& operator=(const CardFiles&) = delete;

    bool writesDisplays() const { return !stateDir_.isEmpty(); }
    // What the cards kept at the last run; on the caller's thread, before the line is served.
    void restoreMemory();

    // Requests for the writer, which takes them up in turn; those made while it writes are
    // done together once it is free. Without force only what changed is written.
    void requestState(bool force = false); // the state files, then the displays
    void requestMemory(bool force = false);
    void requestDisplays();
    // Writes everything asked for so far, then stops the writer.
    void finish();

private:
    struct Requests {
        bool state = false, stateForced = false;
        bool memory = false, memoryForced = false;
        bool displays = false;
        bool any() const { return state || memory || displays; }
    };
    void post(const std::function<void(Requests&)>& add);
    void serve();

    // On the writer's thread alone, with the maps below (restoreMemory comes before it starts
    // taking requests).
    void writeState(bool force);
    // What each display shows now, "card-<n>-display.png"; rewritten every second while
    // the line is quiet, so clocks tick and pages play.
    void writeDisplays();
    void savePng(const QImage& image, const QString& path);
    void saveMemory(bool force);

    const std::vector<std::shared_ptr<VirtualCard>> cards_;
    const QString stateDir_;
    const QString memoryDir_;
    std::map<int, uint64_t> savedRevision_;
    std::map<int, uint64_t> writtenRevision_;
    std::map<int, QString> writtenDisplay_;
    std::map<int, int> writtenPages_;
    std::map<int, int> writtenScreens_;
    std::map<int, QImage> writtenFrame_;

    std::mutex mutex_;
    std::condition_variable wake_;
    Requests requests_;
    bool stopping_ = false;
    std::thread writer_; // last: started once everything above is there
};

} // namespace glint::emu::glintsim
