/*
 * Builds the Telnet byte sequences for a device server and takes the server's stream apart again.
 * The set and purge helpers pack a value and pass it through comPortCommand() to subnegotiation(),
 * the one place that frames and escapes it. Decoder::feed() works the other way, byte by byte
 * through a state machine whose members carry a half-read command into the next call.
 */
#include "link/TelnetCodec.h"

namespace glint::telnet {

QByteArray escapeData(const QByteArray& data)
{
    const qsizetype extra = data.count(char(IAC));
    if (extra == 0)
        return data;
    QByteArray out;
    // Counting the 0xFF bytes first makes the reservation exact: 10 bytes with two 0xFF among them
    // grow to 12.
    out.reserve(data.size() + extra);
    for (char c : data) {
        out.append(c);
        if (uint8_t(c) == IAC)
            out.append(c);
    }
    return out;
}

QByteArray negotiation(uint8_t verb, uint8_t option)
{
    QByteArray out(3, '\0');
    out[0] = char(IAC);
    out[1] = char(verb);
    out[2] = char(option);
    return out;
}

QByteArray subnegotiation(uint8_t option, const QByteArray& payload)
{
    QByteArray out;
    out.reserve(payload.size() + 6);
    out.append(char(IAC)).append(char(SB)).append(char(option));
    out.append(escapeData(payload));
    out.append(char(IAC)).append(char(SE));
    return out;
}

QByteArray comPortCommand(ComPortCommand command, const QByteArray& value)
{
    return subnegotiation(OptComPort, QByteArray(1, char(command)) + value);
}

QByteArray setBaudRate(uint32_t rate)
{
    // High byte first whatever the host's order: 9600 is 0x2580 and gives 00 00 25 80. A 0xFF
    // among the four is doubled later, in subnegotiation().
    QByteArray v(4, '\0');
    v[0] = char(rate >> 24);
    v[1] = char(rate >> 16);
    v[2] = char(rate >> 8);
    v[3] = char(rate);
    return comPortCommand(ComPortCommand::SetBaudRate, v);
}

QByteArray setDataSize(uint8_t bits) { return comPortCommand(ComPortCommand::SetDataSize, QByteArray(1, char(bits))); }

QByteArray setParity(ComParity parity)
{
    return comPortCommand(ComPortCommand::SetParity, QByteArray(1, char(parity)));
}

QByteArray setStopSize(ComStopSize size)
{
    return comPortCommand(ComPortCommand::SetStopSize, QByteArray(1, char(size)));
}

QByteArray setControl(ComControl value)
{
    return comPortCommand(ComPortCommand::SetControl, QByteArray(1, char(value)));
}

QByteArray purgeData(ComPurge which) { return comPortCommand(ComPortCommand::PurgeData, QByteArray(1, char(which))); }

void Decoder::feed(const char* bytes, qsizetype n, QByteArray& data, std::vector<Event>& events)
{
    for (qsizetype i = 0; i < n; ++i) {
        const uint8_t c = uint8_t(bytes[i]);
        switch (state_) {
        case State::Data:
            if (c == IAC)
                state_ = State::Iac;
            else
                data.append(char(c));
            break;
        case State::Iac:
            if (c == IAC) {
                data.append(char(c));
                state_ = State::Data;
            } else if (c == WILL || c == WONT || c == DO || c == DONT) {
                verb_ = c;
                state_ = State::Verb;
            } else if (c == SB) {
                sb_.clear();
                sbHaveOption_ = false;
                state_ = State::Sb;
            } else {
                state_ = State::Data; // NOP, GA, DM, AYT, ...: nothing to do for a serial line
            }
            break;
        case State::Verb:
            // data may already hold bytes from earlier feeds, so dataAt is a position in the
            // caller's buffer, not in this feed.
            events.push_back({Event::Negotiation, verb_, c, {}, data.size()});
            state_ = State::Data;
            break;
        case State::Sb:
            if (c == IAC) {
                state_ = State::SbIac;
            } else if (!sbHaveOption_) {
                sbOption_ = c;
                sbHaveOption_ = true;
            } else if (sb_.size() < kMaxSubnegotiation) {
                // At the limit further bytes are dropped but the state stays Sb, so the closing
                // IAC SE is still found and ends the command.
                sb_.append(char(c));
            }
            break;
        case State::SbIac:
            if (c == SE) {
                // IAC SB IAC SE names no option, so it ends without an event.
                if (sbHaveOption_)
                    events.push_back({Event::Subnegotiation, 0, sbOption_, sb_, data.size()});
                sb_.clear();
                state_ = State::Data;
            } else if (c == IAC) {
                // The option byte is escaped like the payload, so option 255 arrives as two bytes
                // and ends up here.
                if (!sbHaveOption_) {
                    sbOption_ = c;
                    sbHaveOption_ = true;
                } else if (sb_.size() < kMaxSubnegotiation) {
                    sb_.append(char(c));
                }
                state_ = State::Sb;
            } else {
                // IAC <other> inside a sub-negotiation: a broken peer. End the
                // sub-negotiation there and read on as a command.
                sb_.clear();
                state_ = State::Iac;
                // The loop's ++i brings the same byte round again, now in state Iac: in IAC SB 44
                // IAC WILL 1 the WILL opens a negotiation for option 1.
                --i;
            }
            break;
        }
    }
}

} // namespace glint::telnet
