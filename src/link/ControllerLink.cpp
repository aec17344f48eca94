/*
 * Chooses the line and protocol for a card and selects that card before frames or packets are
 * sent. The link mode set during selection decides the later behaviour: mode 3 selects with a
 * KV1300 packet, other modes with a KV1200 selection. A successful selection leaves the port open
 * for the commands that follow.
 */
#include "link/ControllerLink.h"

namespace glint {

// Members are built in declaration order, so port_, params_ and sinks_ exist before frames_ and
// packets_ receive them; keep that order in the class.
ControllerLink::ControllerLink(PortFactory factory, Clock& clock, LinkParameters params)
    : params_(params), port_(std::move(factory), clock), frames_(port_, params_, sinks_), packets_(port_, sinks_)
{
    port_.setLine({1, 9600, false, {}});
}

ControllerLink::~ControllerLink() { releasePort(); }

void ControllerLink::setTarget(const LinkTarget& target)
{
    if (target.address >= 0 && target.address < targetCount())
        targets_[static_cast<size_t>(target.address)] = target;
}

const LinkTarget* ControllerLink::target(int address) const
{
    return address >= 0 && address < targetCount() ? &targets_[static_cast<size_t>(address)] : nullptr;
}

void ControllerLink::chooseTarget(int a)
{
    if (a == kHardwareToolsAddress) {
        // The line stays as it is, so setCurrentPort must have picked it beforehand.
        linkMode_ = 3;
        return;
    }
    if (const LinkTarget* t = target(a)) {
        linkMode_ = t->linkMode;
        port_.setLine(t->line);
    } else {
        linkMode_ = 0;
        port_.setLine({1, 115200, false, {}});
    }
}

void ControllerLink::setCurrentPort(int comPort, int rate, bool pause, QString netDevice)
{
    port_.setLine({comPort, rate, pause, std::move(netDevice)});
}

void ControllerLink::WriteRawBytes(const QByteArray& data)
{
    port_.write(data);
    port_.pause();
}

bool ControllerLink::ConnectScreen(int a)
{
    chooseTarget(a);
    if (!selectPort())
        return false;
    if (linkMode_ == 3) {
        if (!applySettings(currentRate(), 'N'))
            return false;
        QByteArray tag("KV1300");
        // Addresses count from 0 here but from 1 on the wire: 0 is sent as 1, and 0xC7 as 200.
        tag.append(static_cast<char>((a + 1) & 0xFF));
        tag.append('\0');
        const bool ok = SendKv13Command(a + 1, 0x8001, tag);
        if (!ok) {
            // A missing acknowledgement to the selection itself means the card did not answer, so
            // the error kind is changed to say that.
            if (port_.lastError() == LinkError::NoAcknowledgement)
                port_.setLastError(LinkError::NoAnswer);
            releasePort();
        }
        return ok;
    }
    return selectKv12Screen(a, kv12ModelByte(linkMode_));
}

bool ControllerLink::selectKv12Screen(int a, uint8_t modelByte)
{
    frames_.reset();
    return kv12::selectScreen(port_, a, modelByte);
}

bool ControllerLink::ConnectCard(int address, uint8_t modelByte)
{
    // The mode must follow the model byte, because checksumInAck() expects the checksum echo only
    // in mode 2.
    linkMode_ = modelByte == 0xC0 ? 0 : modelByte == 0xC2 ? 1 : 2;
    switch (params_.selection) {
    case SelectionRule::Outdoor:
        return kv12::selectOutdoor(port_, address, modelByte);
    case SelectionRule::AddressSearch:
        return kv12::selectAddressSearch(port_, address, modelByte);
    case SelectionRule::Screen:
        break;
    }
    if (!selectPort())
        return false;
    return selectKv12Screen(address, modelByte);
}

} // namespace glint
