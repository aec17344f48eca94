#pragma once
// glintsim's line: the cards behind a pseudo-terminal, served until a signal comes.
#include "emulator/VirtualCard.h"
#include "emulator/main/CardFiles.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace glint::emu::glintsim {

int64_t nowUs();
// A text of glintsim in the user's language, as UTF-8 for the C streams; the template is
// localized before values are put in.
std::string say(const char* text, const QStringList& values = {});
// A system call failed: "glintsim: what：why" in our words.
void systemError(const char* what);

// Replies on their way out, paced at the line rate.
struct Outgoing {
    int64_t dueUs;
    uint8_t byte;
};

class Server {
public:
    Server(std::vector<std::shared_ptr<VirtualCard>> cards, QString stateDir, int lineRate, QString memoryDir)
        : cards_(std::move(cards)), byteUs_(lineRate > 0 ? 11LL * 1000000 / lineRate : 0),
          files_(cards_, std::move(stateDir), std::move(memoryDir))
    {
    }
    // What the cards kept at the last run.
    void restoreMemory() { files_.restoreMemory(); }

    int run(int master, int slave, int sigFd);

private:
    void incoming(const uint8_t* bytes, ssize_t n, int slave);
    void flushDue(int master);

    std::vector<std::shared_ptr<VirtualCard>> cards_;
    int64_t byteUs_;
    // A host's UART holds back what the line cannot carry yet; a pty does not. Bytes that
    // would reach the cards more than this after they were written are lost (an overrun),
    // so a host writing faster than the line does not pile up their answers here.
    static constexpr int64_t kMaxBacklogUs = 2000000;
    int64_t rxFreeUs_ = 0;
    int64_t txFreeUs_ = 0;
    std::deque<Outgoing> out_;
    int64_t lastRxUs_ = 0;
    int64_t displayDueUs_ = -1;
    int64_t stateDueUs_ = -1;
    CardFiles files_;
};

} // namespace glint::emu::glintsim
