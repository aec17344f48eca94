#pragma once
#include "link/LinkParameters.h"
#include "link/LinkPort.h"

#include <QByteArray>
#include <cstdint>

namespace glint {

// Acknowledged KV1200 frames and the blocks cut into them. A card that acknowledges a
// copy of a frame after it was resent may hold the frame twice: the frames count the
// copies and the acknowledgements, and such a transfer does not pass for a success.
// Part of ControllerLink.
class Kv12Frames {
public:
    Kv12Frames(LinkPort& port, const LinkParameters& params, const LinkSinks& sinks)
        : port_(port), params_(params), sinks_(sinks)
    {
    }

    // A new transfer (a selection) starts: no copies, no doubt.
    void reset()
    {
        resends_ = 0;
        duplicate_ = false;
    }
    // Retries needed (0..frameSends-1), or frameSends when no acknowledgement came.
    // checkSum: byte 1 of the acknowledgement must be the checksum's low byte.
    int send(uint8_t command, const QByteArray& data, bool checkSum);
    // 0, or -1 when a frame was not acknowledged or may be stored twice (the port is then
    // released).
    int sendBlocks(uint8_t command, const QByteArray& data, bool checkSum);
    bool duplicateSuspected() const { return duplicate_; }
    // Data bytes of every frame acknowledged so far.
    qint64 bytesAcknowledged() const { return acked_; }

private:
    // Acknowledgements in bytes that came when none was awaited.
    static int strayAcks(const QByteArray& bytes);
    // After a block whose frames were resent: the copies' late acknowledgements arrive
    // within the retry span; any that does means the card took a frame twice.
    void collectLateAcks();
    // Reads until the line has been quiet for a while, so late answers of this transfer
    // are not taken for the answers of the next command.
    void drainLine();
    void framePause();

    LinkPort& port_;
    const LinkParameters& params_;
    const LinkSinks& sinks_;
    int resends_ = 0;        // frame copies resent since the block (or selection) began
    bool duplicate_ = false; // see duplicateSuspected()
    int64_t lastAckMs_ = 0;
    qint64 acked_ = 0;
};

} // namespace glint
